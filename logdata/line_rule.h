// The line, number and record rules over plain byte ranges, shared by the sample
// store, the download and the data file. They need no dialog and allocate nothing,
// so a whole file can be cut and decoded without copying a line.
#pragma once

#include <cstddef>
#include <cstdint>

namespace logdata {

// One application of the line rule to data[pos, size) as if those bytes had been
// appended one by one to an empty line buffer: a CR LF completes a line when at least
// one byte comes before it; a CR LF at the very start of the buffer (an empty line)
// is dropped and the buffer starts afresh after it. Returns true with the line's text
// as [begin, begin + length) and pos moved past its CR LF. Returns false when no
// further line is complete; pos is then the start of the unfinished rest (the bytes
// that would still be in the line buffer).
bool NextLine(const char* data, std::size_t size, std::size_t& pos, std::size_t& begin, std::size_t& length);

// The number rule over [p, end): white space skipped, optional sign, decimal digits;
// 0 without digits; saturates at the 32-bit signed limits.
int ReadNumber(const char* p, const char* end);

struct RecordFields {
  int co2 = 0;
  int temperatureC10 = 0;
  int rh10 = 0;
};

// The first three fields of a record line: CO2 read from the line's start, then
// temperature and humidity by the field rule (a field counts only when a comma
// follows it).
RecordFields DecodeRecord(const char* p, const char* end);

}  // namespace logdata
