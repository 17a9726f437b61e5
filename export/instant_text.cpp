// Instants in local time with their offsets.
#include "export/instant_text.h"

#include <ctime>

#include "logdata/calendar.h"

namespace exports {

namespace {

long OffsetAt(std::int64_t t) {
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm local{};
  if (!localtime_r(&tt, &local)) return 0;
  return local.tm_gmtoff;
}

std::int64_t FloorTo(std::int64_t t, std::int64_t step) {
  return t >= 0 ? t / step * step : -((-t + step - 1) / step) * step;
}

}  // namespace

void CInstantTimeWriter::FindOffset(std::int64_t t) {
  constexpr std::int64_t kDay = 86400, kQuarter = 900;
  const std::int64_t day = FloorTo(t, kDay);
  const long first = OffsetAt(day);
  if (first == OffsetAt(day + kDay - 1)) {
    m_spanFirst = day;
    m_spanLast = day + kDay - 1;
    m_offset = first;
  } else {
    const std::int64_t quarter = FloorTo(t, kQuarter);
    m_offset = OffsetAt(t);
    // A quarter hour holds one offset, save the odd zone whose change falls within it.
    const bool uniform = OffsetAt(quarter) == m_offset && OffsetAt(quarter + kQuarter - 1) == m_offset;
    m_spanFirst = uniform ? quarter : t;
    m_spanLast = uniform ? quarter + kQuarter - 1 : t;
  }
  long offset = m_offset;
  char* p = m_offsetText;
  *p++ = offset < 0 ? '-' : '+';
  if (offset < 0) offset = -offset;
  p = logdata::PutTwoDigits(p, static_cast<std::uint32_t>(offset / 3600 % 100));
  *p++ = ':';
  p = logdata::PutTwoDigits(p, static_cast<std::uint32_t>(offset / 60 % 60));
  *p = '\0';
}

void CInstantTimeWriter::SetDay(std::int64_t day) {
  m_day = day;
  const logdata::Date date = logdata::CivilFromDays(static_cast<long>(day));
  char* d = logdata::PutDecimal(m_datePrefix, static_cast<std::uint32_t>(date.year));
  *d++ = '-';
  d = logdata::PutLastTwoDigits(d, static_cast<unsigned>(date.month));
  *d++ = '-';
  d = logdata::PutLastTwoDigits(d, static_cast<unsigned>(date.day));
  *d++ = 'T';
  m_datePrefixLength = static_cast<std::size_t>(d - m_datePrefix);
}

std::string CInstantTimeWriter::DayText(std::int64_t day) {
  return logdata::FormatDate(logdata::CivilFromDays(static_cast<long>(day)));
}

}  // namespace exports
