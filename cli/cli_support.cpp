// The shared pieces of tamberlin-log.
#include "cli/cli_support.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "logdata/line_rule.h"
#include "platform/file.h"

namespace cli {

void Fail(const std::string& message) { throw Failure{kExitFailure, message}; }
void UsageFail(const std::string& message) { throw Failure{kExitUsage, message}; }

void CheckOutputFree(const std::string& path, bool replace) {
  if (!replace && logdata::PathTaken(CString(path))) Fail(path + ": the file exists; --force replaces it");
}

void WriteOutputs(const std::vector<std::pair<std::string, std::string>>& outputs, bool replace) {
  for (const auto& [path, bytes] : outputs) CheckOutputFree(path, replace);
  std::vector<CString> temps;
  const auto removeTemps = [&temps] {
    for (const CString& t : temps) CFile::Remove(t);
  };
  for (const auto& [path, bytes] : outputs) {
    CString temp, reason;
    if (!logdata::WriteTemporary(CString(path), bytes, temp, reason)) {
      removeTemps();
      Fail(path + ": cannot be written: " + reason.str());
    }
    temps.push_back(temp);
  }
  // Every output is complete beside its target; now they go into place.
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    CString reason;
    if (!logdata::CommitTemporary(temps[i], CString(outputs[i].first), replace, reason)) {
      // The ones already in place stay (they are complete); the rest are removed.
      for (std::size_t j = i + 1; j < temps.size(); ++j) CFile::Remove(temps[j]);
      Fail(outputs[i].first + ": cannot be written: " + reason.str());
    }
  }
}

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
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

// The UTC offset of a local wall time, as "+01:00". A time that the clock shows twice
// (the hour when daylight saving ends) takes the first of the two; a time the clock
// skips (the hour when it begins) takes the offset in force before the change.
void OffsetAt(const Date& date, unsigned hour, unsigned minute, unsigned second, char out[8]) {
  // The wall time read as if it were UTC; the instant is that less the offset.
  const long long label =
      DaysFromCivil(date.year, date.month, date.day) * 86400LL + hour * 3600LL + minute * 60LL + second;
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
  const char sign = offset < 0 ? '-' : '+';
  if (offset < 0) offset = -offset;
  char* p = out;
  *p++ = sign;
  p = PutLastTwoDigits(p, static_cast<unsigned>(offset / 3600));
  *p++ = ':';
  p = PutLastTwoDigits(p, static_cast<unsigned>(offset / 60 % 60));
  *p = '\0';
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

namespace {

// The stamp at the end of a data file's record line ("  D%d %d:%d:%d"); false when
// the line has none.
bool ParseStamp(const char* line, std::size_t length, Record& r) {
  // The stamp is the last "  D" of the line; the meter's fields hold no blanks.
  const char* end = line + length;
  const char* at = nullptr;
  for (const char* p = end - 1; p >= line + 2 && p + 1 < end + 1; --p) {
    if (p[0] == 'D' && p[-1] == ' ' && p[-2] == ' ') {
      at = p + 1;
      break;
    }
    if (end - p > 24) break;  // a stamp is at most "  D65535 23:59:59" long
  }
  if (!at) return false;
  const char* p = at;
  // Each number has digits and is followed by its separator (the last by the end).
  const auto number = [&p, end](char separator, int& value) {
    const char* digits = p;
    value = logdata::ReadNumberAt(p, end);
    if (p == digits) return false;
    if (separator == '\0') return p == end;
    if (p >= end || *p != separator) return false;
    ++p;
    return true;
  };
  int day = 0, hour = 0, minute = 0, second = 0;
  if (!number(' ', day) || !number(':', hour) || !number(':', minute) || !number('\0', second)) return false;
  if (day < 1 || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return false;
  r.day = static_cast<std::uint32_t>(day);
  r.hour = static_cast<std::uint16_t>(hour);
  r.minute = static_cast<std::uint16_t>(minute);
  r.second = static_cast<std::uint16_t>(second);
  return true;
}

// The running stamps of a log, record after record, as AdvanceStamp moves them from
// the log's start, and whether a line ends in the one now due as Save writes it
// ("  D%u %u:%u:%u"). Such a line has this stamp: it is the last "  D" of the line, and
// its numbers are those of the stamp.
//
// A stamp moves on by 30 s, so a log's stamps take at most the 2880 clock times of a
// day that share its start's second within the half minute. Their texts are made once,
// and "  D%u " once a day; a record then steps to the next clock and compares the
// line's last sixteen bytes, as two words, with words made ready for it.
class RunningStamps {
 public:
  static constexpr std::uint32_t kPerDay = 86400 / kSamplePeriodSeconds;

  // From the start of tb (a clock time within a day) on; false, with no stamps, for
  // any other, which no data file has.
  bool Start(const TimeBase& tb) {
    if (tb.startHour >= 24 || tb.startMinute >= 60 || tb.startSecond >= 60) return false;
    const std::uint32_t phase = tb.startSecond % kSamplePeriodSeconds;
    for (std::uint32_t k = 0; k < kPerDay; ++k) {
      const std::uint32_t second = phase + k * kSamplePeriodSeconds;
      Clock& c = m_clocks[k];
      c.hour = static_cast<std::uint8_t>(second / 3600);
      c.minute = static_cast<std::uint8_t>(second / 60 % 60);
      c.second = static_cast<std::uint8_t>(second % 60);
      // The clock part of Save's stamp ("%u:%u:%u", after "  D1 "), 5 to 8 bytes, at
      // the top of a word: the last bytes of the line.
      char text[logdata::kMaxStampText];
      const char* clock = text + 5;
      c.length = static_cast<std::uint8_t>(logdata::PutStamp(text, 1, c.hour, c.minute, c.second) - clock);
      std::uint64_t word = 0;
      std::memcpy(&word, clock, c.length);
      c.top = word << (8 * (8 - c.length));
    }
    m_k = (tb.startHour * 3600 + tb.startMinute * 60 + tb.startSecond) / kSamplePeriodSeconds;
    SetDay(tb.stampDay);
    return true;
  }
  // The next record's stamp.
  void Next() {
    if (++m_k == kPerDay) {
      m_k = 0;
      SetDay(m_day + 1);
    }
  }
  std::uint32_t Day() const { return m_day; }
  std::uint16_t Hour() const { return m_clocks[m_k].hour; }
  std::uint16_t Minute() const { return m_clocks[m_k].minute; }
  std::uint16_t Second() const { return m_clocks[m_k].second; }

  // Whether the line ends in the text of the stamp now due.
  bool Ends(const char* line, std::size_t length) const {
    if (m_dayLength == 0 || length < 16) return SlowEnds(line, length);
    const Clock& c = m_clocks[m_k];
    const std::uint64_t last = Word(line + length - 8);
    const std::uint64_t before = Word(line + length - 16);
    return ((last ^ (c.top | m_dayEnd[c.length])) | ((before & m_dayMask[c.length]) ^ m_dayStart[c.length])) == 0;
  }

 private:
  struct Clock {
    std::uint64_t top;  // the text, first byte lowest, ending at the word's top byte
    std::uint8_t length;
    std::uint8_t hour, minute, second;
  };

  static std::uint64_t Word(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
  }
  // The day's text "  D%u " (5 to 8 bytes) and, for each length of the clock text
  // after it, what of it falls in the line's last word (its end) and in the word
  // before (its start, at that word's top, with the mask of those bytes).
  void SetDay(std::uint32_t day) {
    m_day = day;
    // The day part of Save's stamp: all of it but the clock "0:0:0".
    char text[logdata::kMaxStampText];
    const unsigned n = static_cast<unsigned>(logdata::PutStamp(text, day, 0, 0, 0) - text) - 5;
    // Days of more than four digits are compared a byte at a time.
    m_dayLength = n <= 8 ? n : 0;
    if (m_dayLength == 0) return;
    std::uint64_t word = 0;
    std::memcpy(&word, text, n);
    for (unsigned clock = 5; clock <= 8; ++clock) {
      const unsigned inLast = 8 - clock;  // the day's last bytes in the last word
      const unsigned inBefore = n - inLast;
      m_dayEnd[clock] = inLast == 0 ? 0 : word >> (8 * inBefore);
      const std::uint64_t startBytes = inBefore == 8 ? word : word & ((std::uint64_t{1} << (8 * inBefore)) - 1);
      m_dayStart[clock] = startBytes << (8 * (8 - inBefore));
      m_dayMask[clock] = ~std::uint64_t{0} << (8 * (8 - inBefore));
    }
  }
  // The same comparison a byte at a time, for lines shorter than sixteen bytes and
  // days too long for a word.
  bool SlowEnds(const char* line, std::size_t length) const {
    char text[logdata::kMaxStampText];
    const std::size_t n = static_cast<std::size_t>(logdata::PutStamp(text, m_day, Hour(), Minute(), Second()) - text);
    return length >= n && std::memcmp(line + length - n, text, n) == 0;
  }

  std::uint32_t m_k = 0;  // the clock of the stamp now due
  std::uint32_t m_day = 1;
  unsigned m_dayLength = 0;
  std::uint64_t m_dayEnd[9] = {};
  std::uint64_t m_dayStart[9] = {};
  std::uint64_t m_dayMask[9] = {};
  Clock m_clocks[kPerDay] = {};
};

}  // namespace

LogFile ReadLog(const std::string& path, const std::optional<Date>& date, bool withStore) {
  LogFile log;
  ReadLogInto(log, path, date, withStore);
  return log;
}

void ReadLogInto(LogFile& log, const std::string& path, const std::optional<Date>& date, bool withStore) {
  log.path = path;
  log.records.clear();
  log.firstDay.reset();
  CString problem, reason;
  if (!logdata::ReadWholeFile(CString(path), log.bytes, problem, &reason)) Fail(path + ": " + reason.str());

  // One pass by the Open rules: the records counted by the header and present in the
  // file, each with its stamp, and (for plot) the store as Open leaves it.
  if (withStore && !log.co2) {
    log.co2.reset(new std::int32_t[kSampleCapacity]);
    log.tempF10.reset(new std::int32_t[kSampleCapacity]);
    log.rh10.reset(new std::int32_t[kSampleCapacity]);
  }
  if (withStore) {
    logdata::ClearSamples(logdata::Samples{log.co2.get(), log.tempF10.get(), log.rh10.get()});
  }
  // Each record line the header counts ends, as Save writes it, in the running stamp;
  // only a line that does not has its stamp read from its text, and keeps the running
  // one when it has none that can be read.
  struct Reader {
    LogFile& log;
    logdata::Samples store;
    bool withStore;
    logdata::RecordDecoder decoder;
    RunningStamps& stamps;
    bool stamped = false;

    void onHeader(const logdata::OpenedFile& r) {
      stamped = stamps.Start(logdata::ComputeTimeBase(r.recordCount, 2, r.hour, r.minute, r.second));
      log.records.reserve(std::min<std::size_t>(r.recordCount, log.bytes.size() / 8 + 1));
    }
    void onRecord(const logdata::OpenedFile& r, const char* line, std::size_t length) {
      const logdata::RecordFields f = decoder.Decode(line, length);
      if (withStore) logdata::StoreFields(store, r.writeIndex, f);
      // Without a clock time in its header it is no data file, and is refused.
      if (r.recordLines > r.recordCount || !stamped) return;
      stamps.Next();
      log.records.push_back(
          Record{f.co2, f.temperatureC10, f.rh10, stamps.Day(), stamps.Hour(), stamps.Minute(), stamps.Second()});
      if (!stamps.Ends(line, length)) [[unlikely]]
        ParseStamp(line, length, log.records.back());
    }
  };
  // The clock texts take 46 KB, more than a stack frame should.
  const auto stamps = std::make_unique<RunningStamps>();
  Reader reader{log, logdata::Samples{log.co2.get(), log.tempF10.get(), log.rh10.get()}, withStore, {}, *stamps};
  log.opened = logdata::ScanDataFileFor(log.bytes, reader);
  const logdata::OpenedFile& opened = log.opened;
  CString notData;
  if (!logdata::IsDataFile(log.bytes, opened, notData)) Fail(path + ": not a data file: " + notData.str());

  log.timeBase = logdata::ComputeTimeBase(opened.recordCount, 2, opened.hour, opened.minute, opened.second);
  if (date) {
    log.firstDay = date;
  } else if (const auto saved = SaveTimeOfName(path)) {
    // The download ended at the latest moment not after the save whose clock is the
    // header's time; the first day lies the span's days before it.
    const long savedSecond = saved->hour * 3600L + saved->minute * 60L + saved->second;
    const long headerSecond = opened.hour * 3600L + opened.minute * 60L + opened.second;
    const Date downloadDay = headerSecond <= savedSecond ? saved->date : AddDays(saved->date, -1);
    log.firstDay = AddDays(downloadDay, -static_cast<long>(log.timeBase.spanDays));
  }
}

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
  if (static_cast<long>(r.day) != m_dateDay) {
    m_dateDay = static_cast<long>(r.day);
    m_date = AddDays(*m_log.firstDay, m_dateDay - 1);
    // "YYYY-MM-DDT", written once per day.
    char* d = logdata::PutDecimal(m_datePrefix, static_cast<std::uint32_t>(m_date.year));
    *d++ = '-';
    d = PutLastTwoDigits(d, static_cast<unsigned>(m_date.month));
    *d++ = '-';
    d = PutLastTwoDigits(d, static_cast<unsigned>(m_date.day));
    *d++ = 'T';
    m_datePrefixLength = static_cast<std::size_t>(d - m_datePrefix);
  }
  const Date& date = m_date;
  // One look-up for a day whose offset is the same at its first and last second;
  // a day of a change is looked up per half hour (offsets change on the hour or the
  // half hour), and a half hour of a change per record.
  const long dayKey = static_cast<long>(r.day) * 49;
  if (dayKey != m_dayKey) {
    m_dayKey = dayKey;
    char first[8], last[8];
    OffsetAt(date, 0, 0, 0, first);
    OffsetAt(date, 23, 59, 59, last);
    m_dayUniform = std::strcmp(first, last) == 0;
    std::memcpy(m_dayOffset, first, sizeof first);
    m_blockKey = -1;
  }
  const long key = m_dayUniform ? dayKey : dayKey + 1 + static_cast<long>(r.hour * 2 + r.minute / 30);
  if (key != m_blockKey) {
    m_blockKey = key;
    if (m_dayUniform) {
      m_blockUniform = true;
      std::memcpy(m_offset, m_dayOffset, sizeof m_offset);
    } else {
      const unsigned blockMinute = r.minute / 30 * 30;
      char first[8], last[8];
      OffsetAt(date, r.hour, blockMinute, 0, first);
      OffsetAt(date, r.hour, blockMinute + 29, 59, last);
      m_blockUniform = std::strcmp(first, last) == 0;
      std::memcpy(m_offset, first, sizeof first);
    }
  }
  char offset[8];
  if (m_blockUniform)
    std::memcpy(offset, m_offset, sizeof offset);
  else
    OffsetAt(date, r.hour, r.minute, r.second, offset);

  std::memcpy(p, m_datePrefix, sizeof m_datePrefix);
  p += m_datePrefixLength;
  return PutClock(p, r, offset);
}

std::string RecordDay(const LogFile& log, const Record& r) {
  if (log.firstDay) return FormatDate(AddDays(*log.firstDay, static_cast<long>(r.day) - 1));
  std::string day = "D";  // appended, not "D" + …, which GCC 12 warns of falsely (-Wrestrict)
  day += std::to_string(r.day);
  return day;
}

void NoteUnknownDate(const LogFile& log, const char* what) {
  if (log.firstDay) return;
  std::fprintf(stderr,
               "tamberlin-log: the date of %s is unknown (its name is not one Save proposes); %s are its day "
               "numbers; --date YYYY-MM-DD gives the first day\n",
               log.path.c_str(), what);
}

std::string Tenths(std::int32_t tenths) {
  char buffer[24];
  return std::string(buffer, static_cast<std::size_t>(PutTenths(buffer, tenths) - buffer));
}

}  // namespace cli
