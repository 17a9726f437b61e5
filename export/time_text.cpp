// The times of records as text.
#include "export/time_text.h"

namespace exports {

using logdata::Record;

void TimeWriter::Append(std::string& out, const Record& r) {
  char buffer[kMaxTimeText];
  out.append(buffer, static_cast<std::size_t>(Put(buffer, r) - buffer));
}

char* TimeWriter::PutOther(char* p, const Record& r) {
  if (!m_log.firstDay) {
    *p++ = 'D';
    p = logdata::PutDecimal(p, r.day);
    *p++ = ' ';
    p = logdata::PutDecimal(p, r.hour);
    *p++ = ':';
    p = logdata::PutDecimal(p, r.minute);
    *p++ = ':';
    return logdata::PutDecimal(p, r.second);
  }
  if (r.day != m_dateDay) {
    m_dateDay = r.day;
    m_date = logdata::AddDays(*m_log.firstDay, static_cast<long>(m_dateDay) - 1);
    // "YYYY-MM-DDT", written once per day.
    char* d = logdata::PutDecimal(m_datePrefix, static_cast<std::uint32_t>(m_date.year));
    *d++ = '-';
    d = logdata::PutLastTwoDigits(d, static_cast<unsigned>(m_date.month));
    *d++ = '-';
    d = logdata::PutLastTwoDigits(d, static_cast<unsigned>(m_date.day));
    *d++ = 'T';
    m_datePrefixLength = static_cast<std::size_t>(d - m_datePrefix);
  }
  const logdata::Date& date = m_date;
  // One look-up for a day whose offset is the same at its first and last second;
  // a day of a change is looked up per half hour, and a half hour of a change per
  // record.
  if (r.day != m_dayOffsetDay) {
    m_dayOffsetDay = r.day;
    char first[8], last[8];
    logdata::UtcOffsetText(date, 0, 0, 0, first);
    logdata::UtcOffsetText(date, 23, 59, 59, last);
    m_dayUniform = std::strcmp(first, last) == 0;
    std::memcpy(m_dayOffset, first, sizeof first);
    m_span = OffsetSpan{};
  }
  const OffsetSpan span{r.day, m_dayUniform ? OffsetSpan::kWholeDay : r.hour * 2 + r.minute / 30};
  if (!(span == m_span)) {
    m_span = span;
    if (m_dayUniform) {
      m_spanUniform = true;
      std::memcpy(m_offset, m_dayOffset, sizeof m_offset);
    } else {
      const unsigned blockMinute = r.minute / 30 * 30;
      char first[8], last[8];
      logdata::UtcOffsetText(date, r.hour, blockMinute, 0, first);
      logdata::UtcOffsetText(date, r.hour, blockMinute + 29, 59, last);
      m_spanUniform = std::strcmp(first, last) == 0;
      std::memcpy(m_offset, first, sizeof first);
    }
  }
  char offset[8];
  if (m_spanUniform)
    std::memcpy(offset, m_offset, sizeof offset);
  else
    logdata::UtcOffsetText(date, r.hour, r.minute, r.second, offset);

  std::memcpy(p, m_datePrefix, sizeof m_datePrefix);
  p += m_datePrefixLength;
  return PutClock(p, r, offset);
}

std::string RecordDay(const logdata::RecordLog& log, const Record& r) {
  if (log.firstDay) return logdata::FormatDate(logdata::AddDays(*log.firstDay, static_cast<long>(r.day) - 1));
  std::string day = "D";  // appended, not "D" + …, which GCC 12 warns of falsely (-Wrestrict)
  day += std::to_string(r.day);
  return day;
}

}  // namespace exports
