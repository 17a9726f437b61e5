// The times of records as text.
#include "export/time_text.h"

#include <climits>

#include "logdata/record_instant.h"

namespace exports {

using logdata::Record;

TimeWriter::TimeWriter(const logdata::RecordLog& log) {
  if (!log.downloadInstant || !log.firstDay) return;
  m_known = true;
  // The download clock, on the download's day (day 1 + spanDays), is the download's
  // instant.
  const logdata::OpenedFile& o = log.opened;
  const std::int64_t clock = o.hour * 3600LL + o.minute * 60LL + o.second;
  m_base = *log.downloadInstant - (1 + static_cast<std::int64_t>(log.timeBase.spanDays)) * 86400 - clock;
  // The last record the header counts is stamped the start plus its count of periods;
  // it was taken at the download's instant.
  const TimeBase& tb = log.timeBase;
  const std::int64_t lastStamp = 86400 + tb.startHour * 3600LL + tb.startMinute * 60LL + tb.startSecond +
                                 static_cast<std::int64_t>(o.recordCount) * logdata::kRecordPeriodSeconds;
  if (o.recordCount != 0) m_stampShift = m_base + lastStamp - *log.downloadInstant;
  m_base -= m_stampShift;
  m_firstDay = logdata::DaysFromCivil(log.firstDay->year, log.firstDay->month, log.firstDay->day);
  m_downloadOffset = m_offsets.At(*log.downloadInstant);
  logdata::OffsetText(m_downloadOffset, m_downloadOffsetText);
  // A header clock that the clock skipped (read with the offset before the change)
  // does not show at its instant: no stamp is then its own local time.
  const std::int64_t label = (m_firstDay + static_cast<std::int64_t>(log.timeBase.spanDays)) * 86400 + clock;
  if (*log.downloadInstant + m_downloadOffset != label) m_downloadOffset = LONG_MIN;
}

void TimeWriter::Append(std::string& out, const Record& r) {
  char buffer[kMaxTimeText];
  out.append(buffer, static_cast<std::size_t>(Put(buffer, r) - buffer));
}

char* TimeWriter::PutFileStamp(char* p, const Record& r) {
  *p++ = 'D';
  p = logdata::PutDecimal(p, r.day);
  *p++ = ' ';
  p = logdata::PutDecimal(p, r.hour);
  *p++ = ':';
  p = logdata::PutDecimal(p, r.minute);
  *p++ = ':';
  return logdata::PutDecimal(p, r.second);
}

std::size_t TimeWriter::PutDatePrefix(char* out, std::int64_t day) {
  const logdata::Date date = logdata::CivilFromDays(static_cast<long>(day));
  char* d = logdata::PutDecimal(out, static_cast<std::uint32_t>(date.year));
  *d++ = '-';
  d = logdata::PutLastTwoDigits(d, static_cast<unsigned>(date.month));
  *d++ = '-';
  d = logdata::PutLastTwoDigits(d, static_cast<unsigned>(date.day));
  *d++ = 'T';
  return static_cast<std::size_t>(d - out);
}

void TimeWriter::SetStampDay(std::uint32_t day) {
  m_stampDay = day;
  m_stampDatePrefixLength = PutDatePrefix(m_stampDatePrefix, m_firstDay + day - 1);
}

char* TimeWriter::PutShifted(char* p, std::int64_t local, long offset) {
  const std::int64_t day = DayOf(local);
  if (day != m_shiftedDay) {
    m_shiftedDay = day;
    m_shiftedDatePrefixLength = PutDatePrefix(m_shiftedDatePrefix, day);
  }
  const auto second = static_cast<std::uint32_t>(local - day * 86400);
  std::memcpy(p, m_shiftedDatePrefix, sizeof m_shiftedDatePrefix);
  p += m_shiftedDatePrefixLength;
  p = logdata::PutTwoDigits(p, second / 3600);
  *p++ = ':';
  p = logdata::PutTwoDigits(p, second / 60 % 60);
  *p++ = ':';
  p = logdata::PutTwoDigits(p, second % 60);
  char text[8];
  logdata::OffsetText(offset, text);
  std::memcpy(p, text, 6);
  return p + 6;
}

std::string TimeWriter::DayText(const Record& r) {
  if (m_known) return logdata::FormatDate(logdata::CivilFromDays(static_cast<long>(DayKey(r))));
  std::string day = "D";  // appended, not "D" + …, which GCC 12 warns of falsely (-Wrestrict)
  day += std::to_string(r.day);
  return day;
}

}  // namespace exports
