// The line, number and record rules over plain byte ranges, shared by the sample
// store, the download and the data file. They need no dialog and allocate nothing,
// so a whole file can be cut and decoded without copying a line; they are inline
// because Open runs them once per line of files of tens of thousands of lines.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace logdata {

// One application of the line rule to data[pos, size) as if those bytes had been
// appended one by one to an empty line buffer: a CR LF completes a line when at least
// one byte comes before it; a CR LF at the very start of the buffer (an empty line)
// is dropped and the buffer starts afresh after it. Returns true with the line's text
// as [begin, begin + length) and pos moved past its CR LF. Returns false when no
// further line is complete; pos is then the start of the unfinished rest (the bytes
// that would still be in the line buffer).
inline bool NextLine(const char* data, std::size_t size, std::size_t& pos, std::size_t& begin, std::size_t& length) {
  std::size_t start = pos;
  // An LF at the line's first byte ends nothing (a data file's records begin with one),
  // so the search starts one byte later.
  std::size_t search = pos + 1;
  while (search < size) {
    const void* hit = std::memchr(data + search, '\n', size - search);
    if (!hit) break;
    const std::size_t lf = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
    if (lf > start && data[lf - 1] == '\r') {
      if (lf - 1 == start) {
        // An empty line: dropped, so it cannot block the lines after it.
        start = lf + 1;
        search = start + 1;
        continue;
      }
      begin = start;
      length = lf - 1 - start;
      pos = lf + 1;
      return true;
    }
    search = lf + 1;
  }
  pos = start;
  return false;
}

// ' ' and '\t' '\n' '\v' '\f' '\r' (9 to 13).
inline bool IsNumberSpace(char c) { return c == ' ' || static_cast<unsigned char>(c - '\t') <= '\r' - '\t'; }

// The number rule over [p, end): white space skipped, optional sign, decimal digits;
// 0 without digits; saturates at the 32-bit signed limits. p is left after the digits.
inline int ReadNumberAt(const char*& p, const char* end) {
  while (p < end && IsNumberSpace(*p)) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  // Nine digits cannot leave the 32-bit range, so they are read without the limit.
  const char* plain = end - p > 9 ? p + 9 : end;
  std::uint32_t small = 0;
  while (p < plain && static_cast<unsigned char>(*p - '0') <= 9) {
    small = small * 10 + static_cast<std::uint32_t>(*p - '0');
    ++p;
  }
  long long value = small;
  if (p == plain && p < end) {
    // Magnitude in 64 bits, held at the first value past the 32-bit range.
    const long long limit = negative ? 2147483648LL : 2147483647LL;
    while (p < end && static_cast<unsigned char>(*p - '0') <= 9) {
      value = value * 10 + (*p - '0');
      if (value > limit) value = limit;
      ++p;
    }
  }
  return static_cast<int>(negative ? -value : value);
}

inline int ReadNumber(const char* p, const char* end) { return ReadNumberAt(p, end); }

struct RecordFields {
  int co2 = 0;
  int temperatureC10 = 0;
  int rh10 = 0;
};

// Moves p past the next comma of [p, end); false when there is none.
inline bool SkipPastComma(const char*& p, const char* end) {
  while (p < end && *p != ',') ++p;
  if (p == end) return false;
  ++p;
  return true;
}

// A field as the meter writes it: an optional minus, one to four digits, a comma.
// value is then what the number and field rules read from it, and p is moved past
// the comma; anything else returns false with p unchanged.
inline bool PlainField(const char*& p, const char* end, int& value) {
  const char* q = p;
  if (end - q < 6) return false;  // room for a sign, four digits and what follows
  const bool negative = *q == '-';
  q += negative;
  // Up to four digits, unrolled: no loop for the counts a record has.
  std::uint32_t v = 0;
  int n = 0;
  for (; n < 4; ++n) {
    const std::uint32_t d = static_cast<unsigned char>(q[n] - '0');
    if (d > 9) break;
    v = v * 10 + d;
  }
  q += n;
  if (n == 0 || q == end || *q != ',') return false;  // no digits, five or more, or no comma
  value = negative ? -static_cast<int>(v) : static_cast<int>(v);
  p = q + 1;
  return true;
}

// The first three fields of a record line in one pass: CO2 read from the line's
// start, then temperature and humidity by the field rule (a field counts only when a
// comma follows it; a field's number ends at its first non-digit, which the comma is).
inline RecordFields DecodeRecord(const char* p, const char* end) {
  RecordFields out;
  {
    // The usual line first: the LF a data file's record lines begin with, then three
    // plain fields.
    const char* q = p;
    if (q < end && *q == '\n') ++q;
    int co2, temperature, rh;
    if (PlainField(q, end, co2) && PlainField(q, end, temperature) && PlainField(q, end, rh)) {
      out.co2 = co2;
      out.temperatureC10 = temperature;
      out.rh10 = rh;
      return out;
    }
  }
  out.co2 = ReadNumberAt(p, end);
  if (!SkipPastComma(p, end)) return out;
  const int temperature = ReadNumberAt(p, end);
  if (!SkipPastComma(p, end)) return out;
  out.temperatureC10 = temperature;
  const int rh = ReadNumberAt(p, end);
  if (!SkipPastComma(p, end)) return out;
  out.rh10 = rh;
  return out;
}

// Tenths of a degree Celsius to tenths of a degree Fahrenheit, truncated toward zero;
// a result outside 32 bits gives the lowest value rather than an undefined conversion.
inline int ToFahrenheit10(int celsius10) {
  const double f = static_cast<double>(celsius10) * 1.8 + 320.0;
  if (!(f > -2147483649.0 && f < 2147483648.0)) return INT_MIN;
  return static_cast<int>(f);
}

// "00" to "99", two characters a number.
inline constexpr char kDigitPairs[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes value (below 100) as two digits at p; returns the end.
inline char* PutTwoDigits(char* p, std::uint32_t value) {
  std::memcpy(p, kDigitPairs + 2 * value, 2);
  return p + 2;
}

// Writes the decimal digits of value at p (at most 10); returns the end.
inline char* PutDecimal(char* p, std::uint32_t value) {
  // Most numbers here have one to four digits.
  if (value < 10) {
    *p = static_cast<char>('0' + value);
    return p + 1;
  }
  if (value < 100) return PutTwoDigits(p, value);
  if (value < 10000) {
    const std::uint32_t high = value / 100;
    if (high >= 10)
      p = PutTwoDigits(p, high);
    else
      *p++ = static_cast<char>('0' + high);
    return PutTwoDigits(p, value % 100);
  }
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) *p++ = digits[--n];
  return p;
}

inline void AppendDecimal(std::string& out, std::uint32_t value) {
  char digits[10];
  out.append(digits, static_cast<std::size_t>(PutDecimal(digits, value) - digits));
}

}  // namespace logdata
