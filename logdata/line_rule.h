// The line rule over plain byte ranges, shared by the download, the save text and the
// data file: where a line ends and which lines are dropped. It needs no dialog and
// allocates nothing, so a whole file can be cut without copying a line; it is inline
// because Open runs it once per line of files of tens of thousands of lines.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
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

}  // namespace logdata
