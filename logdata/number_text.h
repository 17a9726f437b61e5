// Decimal writers: the digits of a count or a clock part written straight into a
// buffer, for the save text, the stamps and the command line's outputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace logdata {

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

// The last two digits of v, at p; returns the end.
inline char* PutLastTwoDigits(char* p, std::uint32_t v) { return PutTwoDigits(p, v < 100 ? v : v % 100); }

// Tenths as a decimal with one digit after the point ("-0.5", "23.5"), at p (returns
// the end) or as a string.
inline char* PutTenths(char* p, std::int32_t tenths) {
  const long long v = tenths;
  const auto a = static_cast<std::uint64_t>(v < 0 ? -v : v);
  if (v < 0) *p++ = '-';
  p = PutDecimal(p, static_cast<std::uint32_t>(a / 10));
  *p++ = '.';
  *p++ = static_cast<char>('0' + a % 10);
  return p;
}
inline std::string Tenths(std::int32_t tenths) {
  char buffer[24];
  return std::string(buffer, static_cast<std::size_t>(PutTenths(buffer, tenths) - buffer));
}

// A whole number with its sign, at p; returns the end.
inline char* PutInt(char* p, std::int32_t value) {
  const long long v = value;
  if (v < 0) *p++ = '-';
  return PutDecimal(p, static_cast<std::uint32_t>(v < 0 ? -v : v));
}

}  // namespace logdata
