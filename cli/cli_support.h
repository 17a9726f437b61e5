// What the subcommands of tamberlin-log share: failures with their exit codes, the
// outputs written complete or not at all, and a data file read for export, plot
// and stats with the times of its records.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "logdata/log_file.h"
#include "logdata/log_store.h"
#include "platform/cstring.h"

namespace cli {

inline constexpr int kExitFailure = 1;  // a file, a meter or an output failed
inline constexpr int kExitUsage = 2;    // the command line is wrong

// Ends the command with a message on standard error and the exit code.
struct Failure {
  int code;
  std::string message;
};
[[noreturn]] void Fail(const std::string& message);
[[noreturn]] void UsageFail(const std::string& message);

// Writes outputs all or none: every file is first written completely beside its
// target, and only when all are there are they renamed into place. An output that
// exists is refused unless replace is set. Failing, nothing is left behind.
void WriteOutputs(const std::vector<std::pair<std::string, std::string>>& pathsAndBytes, bool replace);
// Refuses early, before any work, an output that exists.
void CheckOutputFree(const std::string& path, bool replace);

// A calendar date.
struct Date {
  int year = 0;
  int month = 0;
  int day = 0;
};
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

// One record of a data file, decoded by the Open rules, with its time stamp. Kept
// small (24 bytes), as a log holds tens of thousands; the clock's parts are 16-bit,
// not bytes, whose stores the compiler must assume may change anything.
struct Record {
  std::int32_t co2 = 0;
  std::int32_t temperatureC10 = 0;
  std::int32_t rh10 = 0;
  std::uint32_t day = 1;  // the stamp's day, 1 = the log's first day
  std::uint16_t hour = 0;
  std::uint16_t minute = 0;
  std::uint16_t second = 0;
};

// A data file read for the commands: its bytes, what the Open rules found, its
// records (those counted by its header and present in it) and the date of its first
// day when known.
struct LogFile {
  std::string path;
  std::string bytes;
  logdata::OpenedFile opened;
  // The store after an Open of the file (kSampleCapacity entries each).
  std::unique_ptr<std::int32_t[]> co2, tempF10, rh10;
  TimeBase timeBase;
  std::vector<Record> records;
  std::optional<Date> firstDay;
};
// Reads path; fails (exit 1) when it cannot be read or is not a data file. The first
// day comes from date when given, else from the file's name when Save proposed it.
// withStore also fills the store (plot draws from it). ReadLogInto reuses the
// buffers of a log read before, as a program reading file after file would.
LogFile ReadLog(const std::string& path, const std::optional<Date>& date, bool withStore = false);
void ReadLogInto(LogFile& log, const std::string& path, const std::optional<Date>& date, bool withStore = false);

// The last two digits of v, at p; returns the end.
inline char* PutLastTwoDigits(char* p, std::uint32_t v) { return logdata::PutTwoDigits(p, v < 100 ? v : v % 100); }

// The time of a record: ISO 8601 with the local UTC offset when the first day is
// known, else the day and time as the data file writes them ("D1 14:4:39").
// Appending to one buffer, the offsets looked up once per half hour of the log.
class TimeWriter {
 public:
  explicit TimeWriter(const LogFile& log) : m_log(log) {}
  // The longest text Put writes ("D4294967295 4294967295:…" or a date of five-digit
  // year with its offset).
  static constexpr std::size_t kMaxTimeText = 48;
  void Append(std::string& out, const Record& record);
  // Writes the time at p (at most kMaxTimeText bytes); returns the end. Inline for
  // export's rows: a day with one offset throughout, as nearly every day is, has its
  // date and offset written already, and only the clock is added.
  char* Put(char* p, const Record& record) {
    if (m_log.firstDay && static_cast<long>(record.day) == m_dateDay && m_dayUniform) {
      std::memcpy(p, m_datePrefix, sizeof m_datePrefix);
      return PutClock(p + m_datePrefixLength, record, m_dayOffset);
    }
    return PutOther(p, record);
  }
  std::string Text(const Record& record) {
    std::string s;
    Append(s, record);
    return s;
  }

 private:
  // Put for the other records: an unknown date, a new day, a day of a change.
  char* PutOther(char* p, const Record& record);
  // "HH:MM:SS" and the offset (always "+HH:MM").
  static char* PutClock(char* p, const Record& r, const char* offset) {
    p = PutLastTwoDigits(p, r.hour);
    *p++ = ':';
    p = PutLastTwoDigits(p, r.minute);
    *p++ = ':';
    p = PutLastTwoDigits(p, r.second);
    std::memcpy(p, offset, 6);
    return p + 6;
  }
  const LogFile& m_log;
  long m_dayKey = -1;  // the day of m_dayOffset
  bool m_dayUniform = false;
  char m_dayOffset[8] = {};
  long m_blockKey = -1;  // the day and half hour of m_offset
  bool m_blockUniform = false;
  char m_offset[8] = {};
  // The date of the day whose offsets are cached.
  long m_dateDay = -1;
  Date m_date;
  char m_datePrefix[24] = {};  // "YYYY-MM-DDT" of m_date
  std::size_t m_datePrefixLength = 0;
};
// The calendar day of a record ("2026-12-17"), or its day number ("D1").
std::string RecordDay(const LogFile& log, const Record& record);

// Says on standard error that the date of the log is unknown, so that what (times,
// days) are the data file's day numbers.
void NoteUnknownDate(const LogFile& log, const char* what);

// Tenths as a decimal with one digit after the point ("-0.5", "23.5"), at p (returns
// the end) or as a string.
// Inline, as export writes two a row.
inline char* PutTenths(char* p, std::int32_t tenths) {
  const long long v = tenths;
  const auto a = static_cast<std::uint64_t>(v < 0 ? -v : v);
  if (v < 0) *p++ = '-';
  p = logdata::PutDecimal(p, static_cast<std::uint32_t>(a / 10));
  *p++ = '.';
  *p++ = static_cast<char>('0' + a % 10);
  return p;
}
std::string Tenths(std::int32_t tenths);

}  // namespace cli
