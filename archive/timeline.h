// What readers see of a meter's pieces: where pieces overlap, the later download's
// piece hides the other over its span; the visible parts, and the runs they form.
#pragma once

#include <cstdint>
#include <vector>

#include "archive/archive.h"

namespace archive {

struct Piece {
  std::int64_t id = 0;
  std::int64_t download = 0;
  Instant downloadInstant = 0;   // with download, which of two overlapping pieces shows
  std::uint32_t firstIndex = 0;  // the download's record index of its first sample
  Instant first = 0;
  std::uint32_t count = 0;
  Instant last() const { return first + kPeriodSeconds * (static_cast<Instant>(count) - 1); }
};

// A visible part of pieces[piece]: its samples from first to last.
struct Segment {
  std::size_t piece = 0;
  Instant first = 0;
  Instant last = 0;
  std::uint64_t count() const { return static_cast<std::uint64_t>((last - first) / kPeriodSeconds) + 1; }
};

// Whether piece a shows over piece b: the later download instant, then the later add.
bool ShowsOver(const Piece& a, const Piece& b);

// The visible parts of the pieces, in time order. A piece hides the samples of every
// piece it shows over that lie within its span or less than a period beyond either
// end, so the samples readers see are always at least a period apart.
std::vector<Segment> VisibleSegments(const std::vector<Piece>& pieces);

// The segments joined into runs: a segment continues a run when its first sample is
// exactly a period after the run's last.
std::vector<Run> RunsOf(const std::vector<Segment>& segments);

// The segments, cut to the instants in [from, to] (those wholly outside dropped).
std::vector<Segment> ClipSegments(const std::vector<Segment>& segments, const std::vector<Piece>& pieces, Instant from,
                                  Instant to);

}  // namespace archive
