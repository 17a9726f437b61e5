// The times of records as text.
#include "export/time_text.h"

namespace exports {

using logdata::Record;

namespace {

// The day number (since 1970-01-01) of a local time counted in seconds.
std::int64_t DayOf(std::int64_t local) { return local >= 0 ? local / 86400 : -((-local + 86399) / 86400); }

}  // namespace

TimeWriter::TimeWriter(const logdata::RecordLog& log) {
  if (!log.downloadInstant) return;
  m_known = true;
  // The download clock, on the download's day (day 1 + spanDays), is the download's
  // instant.
  const logdata::OpenedFile& o = log.opened;
  const std::int64_t clock = o.hour * 3600LL + o.minute * 60LL + o.second;
  m_base = *log.downloadInstant - (1 + static_cast<std::int64_t>(log.timeBase.spanDays)) * 86400 - clock;
  m_offset = m_offsets.At(*log.downloadInstant);
  SetOffset(m_offset);
  SetDay(*log.downloadInstant + m_offset);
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

void TimeWriter::SetOffset(long offset) {
  m_offset = offset;
  logdata::OffsetText(offset, m_offsetText);
}

void TimeWriter::SetDay(std::int64_t local) {
  const std::int64_t day = DayOf(local);
  m_dayStart = day * 86400;
  const logdata::Date date = logdata::CivilFromDays(static_cast<long>(day));
  // "YYYY-MM-DDT", written once per day.
  char* d = logdata::PutDecimal(m_datePrefix, static_cast<std::uint32_t>(date.year));
  *d++ = '-';
  d = logdata::PutLastTwoDigits(d, static_cast<unsigned>(date.month));
  *d++ = '-';
  d = logdata::PutLastTwoDigits(d, static_cast<unsigned>(date.day));
  *d++ = 'T';
  m_datePrefixLength = static_cast<std::size_t>(d - m_datePrefix);
}

std::int64_t TimeWriter::DayKey(const Record& r) {
  if (!m_known) return r.day;
  const std::int64_t t = Instant(r);
  return DayOf(t + m_offsets.At(t));
}

std::string TimeWriter::DayText(const Record& r) {
  if (m_known) return logdata::FormatDate(logdata::CivilFromDays(static_cast<long>(DayKey(r))));
  std::string day = "D";  // appended, not "D" + …, which GCC 12 warns of falsely (-Wrestrict)
  day += std::to_string(r.day);
  return day;
}

}  // namespace exports
