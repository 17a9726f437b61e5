// Instants as the outputs write them: the local date and time in ISO 8601 with the
// UTC offset in force at that instant ("2026-03-29T03:00:00+02:00"), by the system's
// time zone data; and the local day an instant falls on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "logdata/number_text.h"

namespace exports {

// The offsets are looked up once per UTC day whose offset is the same at its first and
// last second, else once per quarter hour (the clocks change on a quarter hour of UTC,
// and never twice within one), and the date written once per local day.
class CInstantTimeWriter {
 public:
  static constexpr std::size_t kMaxTimeText = 48;
  // Writes the time of instant t at p (at most kMaxTimeText bytes); returns the end.
  char* Put(char* p, std::int64_t t) {
    if (t < m_spanFirst || t > m_spanLast) [[unlikely]]
      FindOffset(t);
    const std::int64_t local = t + m_offset;
    const std::int64_t day = DayOf(local);
    if (day != m_day) [[unlikely]]
      SetDay(day);
    std::memcpy(p, m_datePrefix, sizeof m_datePrefix);
    p += m_datePrefixLength;
    const auto second = static_cast<std::uint32_t>(local - day * 86400);
    p = logdata::PutTwoDigits(p, second / 3600);
    *p++ = ':';
    p = logdata::PutTwoDigits(p, second / 60 % 60);
    *p++ = ':';
    p = logdata::PutTwoDigits(p, second % 60);
    std::memcpy(p, m_offsetText, 6);
    return p + 6;
  }
  std::string Text(std::int64_t t) {
    char buffer[kMaxTimeText];
    return std::string(buffer, static_cast<std::size_t>(Put(buffer, t) - buffer));
  }
  // The local day of t, in days since 1970-01-01.
  std::int64_t LocalDay(std::int64_t t) {
    if (t < m_spanFirst || t > m_spanLast) [[unlikely]]
      FindOffset(t);
    return DayOf(t + m_offset);
  }
  // "2026-12-17" of a local day.
  static std::string DayText(std::int64_t day);

 private:
  static std::int64_t DayOf(std::int64_t local) { return local >= 0 ? local / 86400 : -((-local + 86399) / 86400); }
  void FindOffset(std::int64_t t);
  void SetDay(std::int64_t day);

  // The instants of one offset: [m_spanFirst, m_spanLast].
  std::int64_t m_spanFirst = 1;
  std::int64_t m_spanLast = 0;
  long m_offset = 0;
  char m_offsetText[8] = "+00:00";
  std::int64_t m_day = INT64_MIN;
  char m_datePrefix[24] = {};  // "YYYY-MM-DDT"
  std::size_t m_datePrefixLength = 0;
};

}  // namespace exports
