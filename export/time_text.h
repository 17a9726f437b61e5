// The time of a record as the outputs write it: ISO 8601 with the UTC offset in force
// at the record's instant when the log's date is known, else the day and time as the
// data file writes them ("D1 14:4:39"); and the calendar day of a record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "logdata/calendar.h"
#include "logdata/number_text.h"
#include "logdata/record_log.h"

namespace exports {

// The meter samples every 30 s of real time, so a record's instant is the download's
// instant moved by the record stamp's distance from the download clock, counted in
// seconds as the data file counts them: records 30 s apart are 30 s apart as instants,
// also across a change of the clocks. Each instant is shown in local time with the
// offset in force then.
//
// Times are appended to one buffer, the offsets looked up once per stretch of one
// offset, the date written once per day.
class TimeWriter {
 public:
  explicit TimeWriter(const logdata::RecordLog& log);
  // The longest text Put writes ("D4294967295 4294967295:…" or a date of a far year
  // with its offset).
  static constexpr std::size_t kMaxTimeText = 48;
  void Append(std::string& out, const logdata::Record& record);
  // Writes the time at p (at most kMaxTimeText bytes); returns the end. Inline for
  // export's rows: within a day of one offset only the clock is written.
  char* Put(char* p, const logdata::Record& record) {
    if (!m_known) return PutFileStamp(p, record);
    const std::int64_t t = Instant(record);
    const long offset = m_offsets.At(t);
    if (offset != m_offset) SetOffset(offset);
    const std::int64_t local = t + offset;
    if (static_cast<std::uint64_t>(local - m_dayStart) >= 86400) SetDay(local);
    const auto second = static_cast<std::uint32_t>(local - m_dayStart);
    std::memcpy(p, m_datePrefix, sizeof m_datePrefix);
    p += m_datePrefixLength;
    p = logdata::PutTwoDigits(p, second / 3600);
    *p++ = ':';
    p = logdata::PutTwoDigits(p, second / 60 % 60);
    *p++ = ':';
    p = logdata::PutTwoDigits(p, second % 60);
    std::memcpy(p, m_offsetText, 6);
    return p + 6;
  }
  std::string Text(const logdata::Record& record) {
    std::string s;
    Append(s, record);
    return s;
  }
  // The calendar day of a record: its local date (days since 1970-01-01) when the
  // date is known, else its day number in the data file.
  std::int64_t DayKey(const logdata::Record& record);
  // That day as text: "2026-12-17", or "D1".
  std::string DayText(const logdata::Record& record);

 private:
  std::int64_t Instant(const logdata::Record& r) const {
    return m_base + static_cast<std::int64_t>(r.day) * 86400 + static_cast<std::int64_t>(r.hour) * 3600 +
           static_cast<std::int64_t>(r.minute) * 60 + static_cast<std::int64_t>(r.second);
  }
  // "D%u %u:%u:%u", as the data file's stamp.
  static char* PutFileStamp(char* p, const logdata::Record& r);
  void SetOffset(long offset);
  // The local day holding the local time (seconds since 1970 as if UTC).
  void SetDay(std::int64_t local);

  bool m_known = false;
  std::int64_t m_base = 0;  // the instant of day 0, 0:0:0 as the data file counts
  logdata::LocalOffsets m_offsets;
  long m_offset = 0;
  char m_offsetText[8] = "+00:00";
  std::int64_t m_dayStart = 0;  // the local day of m_datePrefix, at its midnight
  char m_datePrefix[24] = {};   // "YYYY-MM-DDT"
  std::size_t m_datePrefixLength = 0;
};

}  // namespace exports
