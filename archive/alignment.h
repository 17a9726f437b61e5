// Where a download's records belong against the samples an archive shows: the shift
// of its clock's prediction, found by content or taken from the clock.
#pragma once

#include <cstdint>
#include <span>

#include "archive/archive.h"

namespace archive {

// Stored samples each a period after the one before, from first on.
struct Stretch {
  Instant first = 0;
  std::span<const Values> values;
  Instant last() const { return first + kPeriodSeconds * (static_cast<Instant>(values.size()) - 1); }
};

struct AlignOptions {
  Instant window = kAlignWindowSeconds;
  std::uint32_t minOverlap = kMinOverlapSamples;
};

enum class Fit {
  kApart,     // no overlap at the clock's prediction, and no unique one by content
  kContent,   // the one shift in the window where a long, varied overlap is all equal
  kClock,     // at the clock's prediction (snapped to the grid) the overlap is all equal
  kConflict,  // at the clock's prediction the overlap differs
};

struct StretchFit {
  Fit fit = Fit::kApart;
  Instant shift = 0;          // seconds added to the clock's prediction
  std::uint32_t overlap = 0;  // records overlapping at that shift
};

// The download's records d, predicted at p0, p0 + 30, …, against one stretch.
StretchFit FitStretch(std::span<const Values> d, Instant p0, const Stretch& s, const AlignOptions& options = {});

// The records of d that land on the stretch at the given shift: [begin, end); empty
// when the shift is off the stretch's grid or nothing overlaps.
struct IndexRange {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
  std::uint32_t size() const { return end - begin; }
};
IndexRange OverlapAt(std::size_t n, Instant p0, Instant shift, const Stretch& s);
// Whether every record in range equals the stored sample it lands on.
bool EqualAt(std::span<const Values> d, Instant p0, Instant shift, const Stretch& s, IndexRange range);

}  // namespace archive
