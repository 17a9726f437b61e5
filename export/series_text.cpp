// Meter names checked and escaped for the time-series formats.
#include "export/series_text.h"

namespace exports {

namespace {

// The length of the UTF-8 sequence at s[i] (shortest form, no surrogate, at most
// U+10FFFF), or 0 when it is none.
std::size_t Utf8Length(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return 1;
  std::size_t n;
  unsigned min;
  unsigned cp;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2, min = 0x80, cp = c & 0x1Fu;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, min = 0x800, cp = c & 0x0Fu;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, min = 0x10000, cp = c & 0x07u;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (b & 0x3Fu);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

std::string MeterNameProblem(std::string_view text) {
  if (text.empty()) return "it is empty";
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return "it holds a control character (such as a line break or a tab)";
    if (c == '\\') return "it holds a backslash";
    const std::size_t n = Utf8Length(text, i);
    if (n == 0) return "it is not UTF-8 text";
    i += n;
  }
  return "";
}

void AppendLineProtocolTag(std::string& out, std::string_view value) {
  for (const char c : value) {
    if (c == ' ' || c == ',' || c == '=') out += '\\';
    out += c;
  }
}

void AppendOpenMetricsLabel(std::string& out, std::string_view value) {
  for (const char c : value) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '"')
      out += "\\\"";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
}

}  // namespace exports
