// JSON strings from any bytes: the one writer every JSON output uses.
#pragma once

#include <string>
#include <string_view>

namespace exports {

// Appends bytes as a JSON string, quotes included. The quote, the backslash and every
// control character are escaped; bytes that are not UTF-8 (a file name may hold any)
// become U+FFFD, so the output is valid JSON whatever the input.
void AppendJsonString(std::string& out, std::string_view bytes);

}  // namespace exports
