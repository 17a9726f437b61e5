// The number and record rules over plain byte ranges: a number as the meter and the
// data file write it, a record's three fields, and the temperature in °F. Inline, as
// every record read runs them.
#pragma once

#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
// Only on x86, which holds a word's lowest byte first, as RecordDecoder reads them.
#include <emmintrin.h>
#endif

namespace logdata {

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

// The field rule: the text before the next comma of [p, end), p moved past the comma;
// false (p unchanged) when no comma is left.
inline bool NextField(const char*& p, const char* end, const char*& field, const char*& fieldEnd) {
  const void* comma = std::memchr(p, ',', static_cast<std::size_t>(end - p));
  if (!comma) return false;
  field = p;
  fieldEnd = static_cast<const char*>(comma);
  p = fieldEnd + 1;
  return true;
}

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

// The number of a field of one to four digits held in the four bytes from its start
// (as memory holds them: the first digit lowest; bytes past the digits are ignored).
// The digits are moved to the top of the word, then combined two at a time.
inline int ReadFourDigits(std::uint32_t word, unsigned digits) {
  const unsigned shift = 8 * (4 - digits);
  std::uint32_t x = (word << shift) - (0x30303030u << shift);
  x = x * 10 + (x >> 8);                        // bytes 0 and 2: the two pairs
  const std::uint64_t pairs = x & 0x00FF00FFu;  // first pair + second pair << 16
  // Bits 16 to 31 of pairs * (1 + 100 << 16): second pair + 100 * first pair.
  return static_cast<int>((pairs * ((100u << 16) + 1)) >> 16 & 0xFFFFu);
}

#if defined(__SSE2__)
// Where the three fields of a meter's usual record lie in the sixteen bytes after the
// line's LF, learned from one line: the bit masks of those bytes that are digits and
// commas (bit k for byte k) that a line of the same layout has, and each field's start
// and digit count.
struct FieldLayout {
  unsigned mask = 0;  // the bits of the digit mask (0–15) and comma mask (16–31) that count
  unsigned key = 0;   // their values for this layout
  unsigned start[3] = {};
  unsigned digits[3] = {};

  // Digits and commas only up to the third comma, one to four digits a field, and each
  // field's four bytes within the sixteen; false for any other line.
  static bool Learn(unsigned digitBits, unsigned commaBits, FieldLayout& out) {
    const unsigned second = commaBits & (commaBits - 1);
    const unsigned third = second & (second - 1);
    if (third == 0) return false;
    const unsigned at[3] = {static_cast<unsigned>(std::countr_zero(commaBits)),
                            static_cast<unsigned>(std::countr_zero(second)),
                            static_cast<unsigned>(std::countr_zero(third))};
    const unsigned upToThird = (2u << at[2]) - 1;
    const unsigned threeCommas = (1u << at[0]) | (1u << at[1]) | (1u << at[2]);
    if (((digitBits | threeCommas) & upToThird) != upToThird) return false;
    FieldLayout layout;
    unsigned start = 0;
    for (int f = 0; f < 3; ++f) {
      const unsigned n = at[f] - start;
      if (n < 1 || n > 4 || start + 4 > 16) return false;
      layout.start[f] = start;
      layout.digits[f] = n;
      start = at[f] + 1;
    }
    layout.mask = upToThird | upToThird << 16;
    layout.key = (digitBits & upToThird) | threeCommas << 16;
    out = layout;
    return true;
  }
  bool Matches(unsigned digitBits, unsigned commaBits) const { return ((digitBits | commaBits << 16) & mask) == key; }
  int Field(const char* p, int f) const {
    std::uint32_t word;
    std::memcpy(&word, p + start[f], 4);
    return ReadFourDigits(word, digits[f]);
  }
};
#endif

// DecodeRecord for line after line, faster for the lines a meter writes. Their three
// fields are one to four digits each, and from one line to the next mostly keep their
// places; the layout of the line before is tried first, with one comparison of the
// line's digits and commas against it, and each field is then read without a loop.
// Any other line is read by DecodeRecord itself, so the values are always its values.
class RecordDecoder {
 public:
  RecordFields Decode(const char* line, std::size_t length) {
#if defined(__SSE2__)
    // The usual line: its LF, then sixteen bytes of the line holding the fields.
    if (length >= 17 && line[0] == '\n') {
      const char* p = line + 1;
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i d = _mm_sub_epi8(v, _mm_set1_epi8('0'));
      const unsigned digits =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d)));
      const unsigned commas = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(','))));
      if (m_layout.Matches(digits, commas) || FieldLayout::Learn(digits, commas, m_layout)) {
        RecordFields out;
        out.co2 = m_layout.Field(p, 0);
        out.temperatureC10 = m_layout.Field(p, 1);
        out.rh10 = m_layout.Field(p, 2);
        return out;
      }
    }
#endif
    return DecodeRecord(line, line + length);
  }

 private:
#if defined(__SSE2__)
  // No line matches before the first Learn: it asks for a digit and a comma at byte 0.
  FieldLayout m_layout{0x00010001u, 0x00010001u, {}, {}};
#endif
};

// Tenths of a degree Celsius to tenths of a degree Fahrenheit (times 1.8, plus 320),
// truncated toward zero; a result outside 32 bits saturates at the nearer end (a huge
// heat stays the highest value, a huge cold the lowest) rather than an undefined
// conversion. Worked in whole numbers, which gives what the product in double gives
// for every 32-bit input inside the range (checked over all of them once) at a
// fraction of its cost: every record read converts one.
inline int ToFahrenheit10(int celsius10) {
  const long long f = (18LL * celsius10 + 3200) / 10;  // C++ divides toward zero
  if (f > INT_MAX) return INT_MAX;
  if (f < INT_MIN) return INT_MIN;
  return static_cast<int>(f);
}

}  // namespace logdata
