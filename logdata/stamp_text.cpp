// The reading of a record line's time stamp.
#include "logdata/stamp_text.h"

#include "logdata/record_rule.h"

namespace logdata {

bool ParseStamp(const char* line, std::size_t length, Stamp& r) {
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
    value = ReadNumberAt(p, end);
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

}  // namespace logdata
