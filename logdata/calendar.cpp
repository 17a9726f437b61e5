// Calendar dates, the date and time in a saved file's name, and UTC offsets by the
// system's time zone data.
#include "logdata/calendar.h"

#include <cstdio>
#include <ctime>

#include "logdata/number_text.h"

namespace logdata {

long DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

Date CivilFromDays(long z) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  Date out;
  out.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  out.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  out.year = static_cast<int>(yoe + era * 400 + (out.month <= 2));
  return out;
}

namespace {

bool Digits(const std::string& s, std::size_t at, std::size_t n, int& value) {
  value = 0;
  if (at + n > s.size()) return false;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    value = value * 10 + (s[i] - '0');
  }
  return true;
}

bool RealDate(int y, int m, int d) {
  if (y < 1900 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31) return false;
  const Date back = CivilFromDays(DaysFromCivil(y, m, d));
  return back.year == y && back.month == m && back.day == d;
}

// The UTC offset in force at an instant, by the system's time zone data.
long long OffsetOfInstant(long long t) {
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm local{};
  if (!localtime_r(&tt, &local)) return 0;
  return local.tm_gmtoff;
}

}  // namespace

std::optional<Date> ParseDate(const std::string& text) {
  int y, m, d;
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !Digits(text, 0, 4, y) || !Digits(text, 5, 2, m) ||
      !Digits(text, 8, 2, d) || !RealDate(y, m, d))
    return std::nullopt;
  return Date{y, m, d};
}

Date AddDays(const Date& date, long days) {
  return CivilFromDays(DaysFromCivil(date.year, date.month, date.day) + days);
}

std::string FormatDate(const Date& date) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", date.year, date.month, date.day);
  return buffer;
}

std::optional<LocalTime> SaveTimeOfName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // "YYYY-MM-DD-HH-MM-SS.txt"
  if (name.size() != 23 || name.compare(19, 4, ".txt") != 0) return std::nullopt;
  LocalTime t;
  const auto d = ParseDate(name.substr(0, 10));
  if (!d || name[10] != '-' || name[13] != '-' || name[16] != '-' || !Digits(name, 11, 2, t.hour) ||
      !Digits(name, 14, 2, t.minute) || !Digits(name, 17, 2, t.second) || t.hour > 23 || t.minute > 59 || t.second > 59)
    return std::nullopt;
  t.date = *d;
  return t;
}

long UtcOffsetAt(std::int64_t instant) { return static_cast<long>(OffsetOfInstant(instant)); }

std::int64_t LocalInstant(const Date& date, long secondOfDay) {
  // The wall time read as if it were UTC; the instant is that less the offset.
  const long long label = DaysFromCivil(date.year, date.month, date.day) * 86400LL + secondOfDay;
  // Offsets a day either side: no zone changes its offset twice within two days.
  const long long before = OffsetOfInstant(label - 86400);
  const long long after = OffsetOfInstant(label + 86400);
  long long offset = before;
  bool found = false;
  for (long long candidate : {before, after}) {
    // Valid when the clock shows this wall time at that instant; of two, the earlier
    // instant (the larger offset) comes first.
    if (OffsetOfInstant(label - candidate) != candidate) continue;
    if (!found || candidate > offset) offset = candidate;
    found = true;
  }
  return label - offset;
}

void OffsetText(long offset, char out[8]) {
  const char sign = offset < 0 ? '-' : '+';
  if (offset < 0) offset = -offset;
  char* p = out;
  *p++ = sign;
  p = PutTwoDigits(p, static_cast<unsigned>(offset / 3600 % 100));
  *p++ = ':';
  p = PutTwoDigits(p, static_cast<unsigned>(offset / 60 % 60));
  *p = '\0';
}

void LocalOffsets::Find(std::int64_t instant) {
  // No zone changes its offset twice within six hours: when the offset six hours on
  // is this one, it holds throughout; otherwise the change lies between, and is found
  // to the second.
  constexpr std::int64_t kAhead = 6 * 3600;
  m_offset = UtcOffsetAt(instant);
  m_from = instant;
  std::int64_t same = instant;
  std::int64_t other = instant + kAhead;
  if (UtcOffsetAt(other) == m_offset) {
    m_to = other;
    return;
  }
  while (other - same > 1) {
    const std::int64_t mid = same + (other - same) / 2;
    (UtcOffsetAt(mid) == m_offset ? same : other) = mid;
  }
  m_to = same;
}

}  // namespace logdata
