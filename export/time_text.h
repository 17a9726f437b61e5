// The time of a record as the outputs write it: ISO 8601 with the local UTC offset
// when the log's first day is known, else the day and time as the data file writes
// them ("D1 14:4:39"); and the calendar day of a record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "logdata/number_text.h"
#include "logdata/record_log.h"

namespace exports {

// Writes the times of a log's records, appending to one buffer, with the offsets
// looked up once per day, or per half hour on a day whose offset changes.
class TimeWriter {
 public:
  explicit TimeWriter(const logdata::RecordLog& log) : m_log(log) {}
  // The longest text Put writes ("D4294967295 4294967295:…" or a date of five-digit
  // year with its offset).
  static constexpr std::size_t kMaxTimeText = 48;
  void Append(std::string& out, const logdata::Record& record);
  // Writes the time at p (at most kMaxTimeText bytes); returns the end. Inline for
  // export's rows: a day with one offset throughout, as nearly every day is, has its
  // date and offset written already, and only the clock is added.
  char* Put(char* p, const logdata::Record& record) {
    if (m_log.firstDay && record.day == m_dateDay && m_dayUniform) {
      std::memcpy(p, m_datePrefix, sizeof m_datePrefix);
      return PutClock(p + m_datePrefixLength, record, m_dayOffset);
    }
    return PutOther(p, record);
  }
  std::string Text(const logdata::Record& record) {
    std::string s;
    Append(s, record);
    return s;
  }

 private:
  // A stretch of the log whose offset was looked up once: a whole day, or one half
  // hour of a day (offsets change on the hour or the half hour).
  struct OffsetSpan {
    static constexpr int kWholeDay = -1;
    std::int64_t day = -1;
    int halfHour = kWholeDay;  // 0 … 47, or kWholeDay
    bool operator==(const OffsetSpan&) const = default;
  };

  // Put for the other records: an unknown date, a new day, a day of a change.
  char* PutOther(char* p, const logdata::Record& record);
  // "HH:MM:SS" and the offset (always "+HH:MM").
  static char* PutClock(char* p, const logdata::Record& r, const char* offset) {
    p = logdata::PutLastTwoDigits(p, r.hour);
    *p++ = ':';
    p = logdata::PutLastTwoDigits(p, r.minute);
    *p++ = ':';
    p = logdata::PutLastTwoDigits(p, r.second);
    std::memcpy(p, offset, 6);
    return p + 6;
  }
  const logdata::RecordLog& m_log;
  std::int64_t m_dayOffsetDay = -1;  // the day of m_dayOffset
  bool m_dayUniform = false;
  char m_dayOffset[8] = {};
  OffsetSpan m_span;  // the stretch of m_offset
  bool m_spanUniform = false;
  char m_offset[8] = {};
  // The date of the day whose offsets are cached.
  std::int64_t m_dateDay = -1;
  logdata::Date m_date;
  char m_datePrefix[24] = {};  // "YYYY-MM-DDT" of m_date
  std::size_t m_datePrefixLength = 0;
};

// The calendar day of a record ("2026-12-17"), or its day number ("D1").
std::string RecordDay(const logdata::RecordLog& log, const logdata::Record& record);

}  // namespace exports
