// The line, number and record rules over plain byte ranges, shared by the sample
// store, the download and the data file. They need no dialog and allocate nothing,
// so a whole file can be cut and decoded without copying a line; they are inline
// because Open runs them once per line of files of tens of thousands of lines.
#pragma once

#include <algorithm>
#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#if defined(__SSE2__)
// Only on x86, which holds a word's lowest byte first, as RecordDecoder reads them.
#include <emmintrin.h>
#endif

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

// The line rule over all of data[pos, size) at once: onLine(line, length) for each line
// NextLine would give, in order; returns where NextLine would leave pos at the end.
//
// Every CR LF whose LF is not the first byte of the line it is in ends that line (or
// drops it, when empty), and the next line starts right after it. The first byte of a
// line follows the LF that ended the line before, so only at pos can a CR LF's LF be a
// line's first byte; everywhere else the CR LFs alone mark the lines. They are found
// 64 bytes at a time, so no line waits for the reading of the one before it.
template <class OnLine>
std::size_t ForEachLine(const char* data, std::size_t size, std::size_t pos, OnLine&& onLine) {
  std::size_t start = pos;
  // The LF at index lf, with a CR before it.
  const auto lineEnd = [&](std::size_t lf) {
    if (lf <= start) return;  // the LF at pos itself, which ends nothing
    if (lf - 1 > start) onLine(data + start, lf - 1 - start);
    start = lf + 1;
  };
  std::size_t i = pos;
#if defined(__SSE2__)
  // Bit k of a block's mask: data[i + k] is an LF and data[i + k - 1] a CR.
  if (i + 64 <= size) {
    bool crBefore = i > 0 && data[i - 1] == '\r';
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    for (; i + 64 <= size; i += 64) {
      std::uint64_t lfs = 0, crs = 0;
      for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 16 * k));
        lfs |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)))) << (16 * k);
        crs |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)))) << (16 * k);
      }
      for (std::uint64_t ends = lfs & ((crs << 1) | static_cast<std::uint64_t>(crBefore)); ends != 0; ends &= ends - 1)
        lineEnd(i + static_cast<std::size_t>(std::countr_zero(ends)));
      crBefore = (crs >> 63) != 0;
    }
  }
#endif
  // The rest (or all, without SSE2) an LF at a time.
  for (i = std::max(i, pos + 1); i < size; ++i) {
    const void* hit = std::memchr(data + i, '\n', size - i);
    if (!hit) break;
    i = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
    if (data[i - 1] == '\r') lineEnd(i);
  }
  return start;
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

// DecodeRecord for line after line, faster for the lines a meter writes. Their three
// fields are one to four digits each, and from one line to the next mostly keep their
// places; the places of the line before are tried first, with one comparison of the
// line's digits and commas against them, and each field is then read without a loop.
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
      const unsigned key = digits | commas << 16;
      if ((key & m_mask) == m_key || Learn(digits, commas)) {
        RecordFields out;
        out.co2 = Field(p, 0);
        out.temperatureC10 = Field(p, 1);
        out.rh10 = Field(p, 2);
        return out;
      }
    }
#endif
    return DecodeRecord(line, line + length);
  }

 private:
#if defined(__SSE2__)
  // Takes the places of the fields from bits 0 to 15 of digits and commas (the bytes
  // after the line's LF that are digits and commas): up to the third comma, digits
  // and commas only, one to four digits a field, and each field's four bytes from
  // its start within the sixteen. False, with the places kept, for any other line.
  bool Learn(unsigned digits, unsigned commas) {
    const unsigned second = commas & (commas - 1);
    const unsigned third = second & (second - 1);
    if (third == 0) return false;
    const unsigned at[3] = {static_cast<unsigned>(std::countr_zero(commas)),
                            static_cast<unsigned>(std::countr_zero(second)),
                            static_cast<unsigned>(std::countr_zero(third))};
    const unsigned upToThird = (2u << at[2]) - 1;
    const unsigned threeCommas = (1u << at[0]) | (1u << at[1]) | (1u << at[2]);
    if (((digits | threeCommas) & upToThird) != upToThird) return false;
    unsigned start = 0;
    for (int f = 0; f < 3; ++f) {
      const unsigned n = at[f] - start;
      if (n < 1 || n > 4 || start + 4 > 16) return false;
      start = at[f] + 1;
    }
    start = 0;
    for (int f = 0; f < 3; ++f) {
      const unsigned shift = 8 * (4 - (at[f] - start));
      m_start[f] = start;
      m_shift[f] = shift;
      m_zeros[f] = 0x30303030u << shift;
      start = at[f] + 1;
    }
    m_mask = upToThird | upToThird << 16;
    m_key = (digits & upToThird) | threeCommas << 16;
    return true;
  }

  // Field f's digits: the four bytes from its start moved up so that its last digit
  // is the highest byte (the first the lowest, as memory holds them), then two digits
  // at a time into a number.
  int Field(const char* p, int f) const {
    std::uint32_t w;
    std::memcpy(&w, p + m_start[f], 4);
    std::uint32_t x = (w << m_shift[f]) - m_zeros[f];
    x = x * 10 + (x >> 8);                        // bytes 0 and 2: the two pairs
    const std::uint64_t pairs = x & 0x00FF00FFu;  // first pair + second pair << 16
    // Bits 16 to 31 of pairs * (1 + 100 << 16): second pair + 100 * first pair.
    return static_cast<int>((pairs * ((100u << 16) + 1)) >> 16 & 0xFFFFu);
  }

  // A digit and a comma at byte 0 at once: no line matches before Learn.
  unsigned m_mask = 0x00010001u;
  unsigned m_key = 0x00010001u;
  unsigned m_start[3] = {};
  unsigned m_shift[3] = {};
  std::uint32_t m_zeros[3] = {};
#endif
};

// Tenths of a degree Celsius to tenths of a degree Fahrenheit (times 1.8, plus 320),
// truncated toward zero; a result outside 32 bits gives the lowest value rather than
// an undefined conversion. Worked in whole numbers, which gives what the product in
// double gives for every 32-bit input (checked over all of them once) at a fraction
// of its cost: every record read converts one.
inline int ToFahrenheit10(int celsius10) {
  const long long f = (18LL * celsius10 + 3200) / 10;  // C++ divides toward zero
  if (f < INT_MIN || f > INT_MAX) return INT_MIN;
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
