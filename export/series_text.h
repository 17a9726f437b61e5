// What the time-series formats (influx, openmetrics) share: the check of a meter's
// name, the texts of its tags escaped for each format, and an instant's digits.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace exports {

// Why text cannot name a meter in a time-series database, in a few words; "" when it
// can. Refused: an empty name, control characters (a line break would end a line of
// either format), a backslash (line protocol has no unambiguous way to carry one
// before a blank, a comma or an equals sign), and bytes that are not UTF-8.
std::string MeterNameProblem(std::string_view text);

// A tag value of line protocol: blank, comma and equals sign escaped with a backslash.
void AppendLineProtocolTag(std::string& out, std::string_view value);
// An OpenMetrics label value, without its quotes: backslash, quote and line feed escaped.
void AppendOpenMetricsLabel(std::string& out, std::string_view value);

// Writes the decimal digits of a signed instant at p (at most 20 bytes); returns the end.
inline char* PutInstant(char* p, std::int64_t seconds) { return std::to_chars(p, p + 20, seconds).ptr; }

}  // namespace exports
