// Finding a download's shift against a stretch of stored samples.
#include "archive/alignment.h"

#include <algorithm>

namespace archive {
namespace {

Instant FloorMod(Instant a, Instant m) {
  const Instant r = a % m;
  return r < 0 ? r + m : r;
}

bool AllOneValue(std::span<const Values> d, IndexRange range) {
  for (std::uint32_t i = range.begin + 1; i < range.end; ++i)
    if (!(d[i] == d[range.begin])) return false;
  return true;
}

}  // namespace

IndexRange OverlapAt(std::size_t n, Instant p0, Instant shift, const Stretch& s) {
  const Instant offset = p0 + shift - s.first;  // where record 0 lands, from the stretch's start
  if (FloorMod(offset, kPeriodSeconds) != 0 || s.values.empty() || n == 0) return {};
  const Instant c = offset / kPeriodSeconds;  // record i lands on stored sample c + i
  const Instant begin = std::max<Instant>(0, -c);
  const Instant end = std::min<Instant>(static_cast<Instant>(n), static_cast<Instant>(s.values.size()) - c);
  if (begin >= end) return {};
  return {static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end)};
}

bool EqualAt(std::span<const Values> d, Instant p0, Instant shift, const Stretch& s, IndexRange range) {
  if (range.size() == 0) return true;
  const Instant c = (p0 + shift - s.first) / kPeriodSeconds;
  const Values* stored = s.values.data() + (static_cast<Instant>(range.begin) + c);
  return std::equal(d.begin() + range.begin, d.begin() + range.end, stored);
}

StretchFit FitStretch(std::span<const Values> d, Instant p0, const Stretch& s, const AlignOptions& options) {
  // The shifts that keep the records on the stretch's grid: the one nearest the clock,
  // and every period either side of it within the window.
  const Instant r = FloorMod(s.first - p0, kPeriodSeconds);
  const Instant nearest = r <= kPeriodSeconds / 2 ? r : r - kPeriodSeconds;
  std::uint32_t equalShifts = 0;
  StretchFit content{Fit::kContent, 0, 0};
  bool varied = false;
  for (Instant shift = nearest - (options.window + nearest) / kPeriodSeconds * kPeriodSeconds; shift <= options.window;
       shift += kPeriodSeconds) {
    if (shift < -options.window) continue;
    const IndexRange range = OverlapAt(d.size(), p0, shift, s);
    if (range.size() < options.minOverlap || !EqualAt(d, p0, shift, s, range)) continue;
    ++equalShifts;
    content.shift = shift;
    content.overlap = range.size();
    varied = !AllOneValue(d, range);
  }
  if (equalShifts == 1 && varied) return content;
  const IndexRange atClock = OverlapAt(d.size(), p0, nearest, s);
  if (atClock.size() == 0) return {Fit::kApart, nearest, 0};
  if (EqualAt(d, p0, nearest, s, atClock)) return {Fit::kClock, nearest, atClock.size()};
  return {Fit::kConflict, nearest, atClock.size()};
}

}  // namespace archive
