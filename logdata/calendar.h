// Calendar dates without a time zone library: dates as "YYYY-MM-DD", days counted
// from 1970-01-01, the local date and time a saved file's name holds, and the UTC
// offset the system's time zone data gives a local wall time.
#pragma once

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

// The UTC offset of a local wall time, as "+01:00" (always six characters and a
// terminator). A time that the clock shows twice (the hour when daylight saving ends)
// takes the first of the two; a time the clock skips (the hour when it begins) takes
// the offset in force before the change.
void UtcOffsetText(const Date& date, unsigned hour, unsigned minute, unsigned second, char out[8]);

}  // namespace logdata
