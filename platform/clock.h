// CTime: a local wall-clock time.
#pragma once

#include <ctime>

#include "platform/cstring.h"

class CTime {
 public:
  CTime() = default;
  explicit CTime(std::time_t t) : m_time(t) {}
  // Now (or the time a test set through the layer's clock seam).
  static CTime GetCurrentTime();
  int GetYear() const;
  int GetMonth() const;
  int GetDay() const;
  int GetHour() const;
  int GetMinute() const;
  int GetSecond() const;
  std::time_t GetTime() const { return m_time; }
  // strftime of the local time.
  CString Format(const char* format) const;

 private:
  std::tm local() const;
  std::time_t m_time = 0;
};
