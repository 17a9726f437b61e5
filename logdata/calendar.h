// Calendar dates without a time zone library: dates as "YYYY-MM-DD", days counted
// from 1970-01-01, the local date and time a saved file's name holds, and instants
// and their UTC offsets by the system's time zone data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace logdata {

// A calendar date.
struct Date {
  int year = 0;
  int month = 0;
  int day = 0;
};
// Days since 1970-01-01 of a proleptic Gregorian date, and back.
long DaysFromCivil(int year, int month, int day);
Date CivilFromDays(long days);

// "YYYY-MM-DD"; nullopt when it is not a real date.
std::optional<Date> ParseDate(const std::string& text);
Date AddDays(const Date& date, long days);
std::string FormatDate(const Date& date);

// The local date and time of a saved file's name as Save proposes it
// ("YYYY-MM-DD-HH-MM-SS.txt", any folder), or nullopt.
struct LocalTime {
  Date date;
  int hour = 0;
  int minute = 0;
  int second = 0;
};
std::optional<LocalTime> SaveTimeOfName(const std::string& path);

// Instants are seconds since 1970-01-01 00:00:00 UTC.
// The UTC offset (seconds east of UTC) that the system's time zone (TZ) has in force
// at an instant.
long UtcOffsetAt(std::int64_t instant);
// The instant at which the local clock shows secondOfDay (0 to 86399) on date. A time
// that the clock shows twice (the hour when daylight saving ends) is the first of the
// two; a time the clock skips (the hour when it begins) is read with the offset in
// force before the change.
std::int64_t LocalInstant(const Date& date, long secondOfDay);
// An offset as "+01:00" (always six characters and a terminator).
void OffsetText(long offset, char out[8]);

// The offsets of instants that mostly follow one another, each stretch of one offset
// looked up once: a look-up finds how long its offset lasts (to the second, up to six
// hours ahead), and the instants within that need none.
class LocalOffsets {
 public:
  long At(std::int64_t instant) {
    if (instant < m_from || instant > m_to) Find(instant);
    return m_offset;
  }

 private:
  void Find(std::int64_t instant);
  std::int64_t m_from = 1;
  std::int64_t m_to = 0;
  long m_offset = 0;
};

}  // namespace logdata
