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

// The meter samples every 30 s of real time, and its last record was taken at the
// download's instant, so a record's instant is the download's instant moved by the
// record stamp's distance from the last record's stamp, counted in seconds as the data
// file counts them: records 30 s apart are 30 s apart as instants, also across a
// change of the clocks. Each instant is shown in local time with the offset in force
// then. (The data file stamps a log of an odd count whose clock's seconds are below 30
// a minute late; its instants are those of the same records in the archive.)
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
  // export's rows. While the offset is the one in force at the download, as it is for
  // nearly every record, the local time is the record's stamp itself, on the date of
  // its day; only across a change of the clocks is it worked out from the instant.
  char* Put(char* p, const logdata::Record& record) {
    if (!m_known) return PutFileStamp(p, record);
    const std::int64_t t = Instant(record);
    const long offset = m_offsets.At(t);
    if (offset != m_downloadOffset || m_stampShift != 0) [[unlikely]]
      return PutShifted(p, t + offset, offset);
    if (record.day != m_stampDay) SetStampDay(record.day);
    std::memcpy(p, m_stampDatePrefix, sizeof m_stampDatePrefix);
    p += m_stampDatePrefixLength;
    p = logdata::PutTwoDigits(p, record.hour);
    *p++ = ':';
    p = logdata::PutTwoDigits(p, record.minute);
    *p++ = ':';
    p = logdata::PutTwoDigits(p, record.second);
    std::memcpy(p, m_downloadOffsetText, 6);
    return p + 6;
  }
  std::string Text(const logdata::Record& record) {
    std::string s;
    Append(s, record);
    return s;
  }
  // The calendar day of a record: its local date (days since 1970-01-01) when the
  // date is known, else its day number in the data file.
  std::int64_t DayKey(const logdata::Record& record) {
    if (!m_known) return record.day;
    const std::int64_t t = Instant(record);
    const long offset = m_offsets.At(t);
    if (offset == m_downloadOffset && m_stampShift == 0) [[likely]]
      return m_firstDay + record.day - 1;
    return DayOf(t + offset);
  }
  // That day as text: "2026-12-17", or "D1".
  std::string DayText(const logdata::Record& record);

 private:
  std::int64_t Instant(const logdata::Record& r) const {
    return m_base + static_cast<std::int64_t>(r.day) * 86400 + static_cast<std::int64_t>(r.hour) * 3600 +
           static_cast<std::int64_t>(r.minute) * 60 + static_cast<std::int64_t>(r.second);
  }
  // "D%u %u:%u:%u", as the data file's stamp.
  static char* PutFileStamp(char* p, const logdata::Record& r);
  // The day (since 1970-01-01) of a local time counted in seconds.
  static std::int64_t DayOf(std::int64_t local) { return local >= 0 ? local / 86400 : -((-local + 86399) / 86400); }
  // "YYYY-MM-DDT" of a day since 1970-01-01, at out; returns its length.
  static std::size_t PutDatePrefix(char* out, std::int64_t day);
  // The time of a record whose offset is not the download's: from its local time
  // (the instant plus the offset, counted as if UTC).
  char* PutShifted(char* p, std::int64_t local, long offset);
  void SetStampDay(std::uint32_t day);

  bool m_known = false;
  std::int64_t m_base = 0;      // the instant of day 0, 0:0:0 as the data file counts
  // How far the stamps lie after the instants they show (the local times): 0 but for
  // the late stamps of an odd count.
  std::int64_t m_stampShift = 0;
  std::int64_t m_firstDay = 0;  // the date of the data file's day 1, in days since 1970-01-01
  logdata::LocalOffsets m_offsets;
  long m_downloadOffset = 0;  // in force at the download
  char m_downloadOffsetText[8] = "+00:00";
  // The date of the data file's day m_stampDay, for records at the download's offset.
  std::uint32_t m_stampDay = 0;
  char m_stampDatePrefix[24] = {};
  std::size_t m_stampDatePrefixLength = 0;
  // The date of the local day m_shiftedDay, for the others.
  std::int64_t m_shiftedDay = INT64_MIN;
  char m_shiftedDatePrefix[24] = {};
  std::size_t m_shiftedDatePrefixLength = 0;
};

}  // namespace exports
