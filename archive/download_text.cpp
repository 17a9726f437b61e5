// Reading a download's bytes for the archive, by the data file's line, field and record
// rules of the core.
#include "archive/download_text.h"

#include <xxhash.h>

#include <cstring>

#include "logdata/line_rule.h"
#include "logdata/record_rule.h"

namespace archive {
namespace {

using logdata::NextField;

// A clock field as this tool writes it: digits only, at most limit.
bool ClockField(const char*& p, const char* end, int limit, int& value) {
  const char* field = nullptr;
  const char* fieldEnd = nullptr;
  if (!NextField(p, end, field, fieldEnd) || field == fieldEnd) return false;
  value = 0;
  for (const char* c = field; c < fieldEnd; ++c) {
    if (*c < '0' || *c > '9' || value > limit) return false;
    value = value * 10 + (*c - '0');
  }
  return value <= limit;
}

}  // namespace

bool ParseDownload(std::string_view bytes, ParsedDownload& out, std::string& reason) {
  out = ParsedDownload{};
  bool header = false;
  bool headerOk = false;
  logdata::RecordDecoder decoder;
  logdata::ForEachLine(bytes.data(), bytes.size(), 0, [&](const char* line, std::size_t length) {
    if (!header) {
      header = true;
      const char* p = line;
      const char* end = line + length;
      if (!ClockField(p, end, 23, out.hour) || !ClockField(p, end, 59, out.minute) ||
          !ClockField(p, end, 59, out.second))
        return;
      const char* field = nullptr;
      const char* fieldEnd = nullptr;
      NextField(p, end, field, fieldEnd);  // the meter's header field
      out.recordCount = static_cast<std::uint32_t>(logdata::ReadNumber(p, end));
      headerOk = out.recordCount <= kMaxRecords;
      if (headerOk) out.values.reserve(out.recordCount);
      return;
    }
    ++out.recordLines;
    if (!headerOk || out.values.size() >= out.recordCount) return;
    const logdata::RecordFields f = decoder.Decode(line, length);
    out.values.push_back(Values{f.co2, f.temperatureC10, f.rh10});
  });
  if (!header) {
    reason = bytes.empty() ? "it is empty" : "it has no complete header line";
    return false;
  }
  if (out.recordCount > kMaxRecords) {
    reason = "its header announces " + std::to_string(out.recordCount) + " records, more than a meter holds";
    return false;
  }
  if (!headerOk) {
    reason = "its first line is not a data file header";
    return false;
  }
  return true;
}

std::int64_t ContentHash(std::string_view bytes) {
  return static_cast<std::int64_t>(XXH3_64bits(bytes.data(), bytes.size()));
}

}  // namespace archive
