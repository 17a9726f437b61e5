// A download's or data file's bytes read for the archive by the data file rules: the
// header's clock and count, the records' three values, and the bytes' hash.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"

namespace archive {

struct ParsedDownload {
  int hour = 0;
  int minute = 0;
  int second = 0;
  std::uint32_t recordCount = 0;  // the header's count
  std::uint32_t recordLines = 0;  // complete record lines present
  // The records in order, as many as the header counts and the bytes hold; record i
  // was taken (recordCount - 1 - i) periods before the last.
  std::vector<Values> values;
};

// Reads bytes by the data file rules: cut into lines by the line rule, the header's
// fields 1 to 3 the clock (plain numbers within a day), field 4 skipped, the number of
// the rest the count; each record line's first three fields by the field rule. False,
// with reason saying what is wrong, when the bytes are not a data file.
bool ParseDownload(std::string_view bytes, ParsedDownload& out, std::string& reason);

// The hash that finds bytes added before (a 64-bit XXH3; equal bytes are then compared).
std::int64_t ContentHash(std::string_view bytes);

}  // namespace archive
