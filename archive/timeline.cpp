// The visible parts of overlapping pieces, and the runs they form.
#include "archive/timeline.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <numeric>

namespace archive {
namespace {

// The first instant of a piece's grid at or after t, and the last at or before t.
Instant GridUp(const Piece& p, Instant t) {
  if (t <= p.first) return p.first;
  return p.first + (t - p.first + kPeriodSeconds - 1) / kPeriodSeconds * kPeriodSeconds;
}
Instant GridDown(const Piece& p, Instant t) { return p.first + (t - p.first) / kPeriodSeconds * kPeriodSeconds; }

}  // namespace

bool ShowsOver(const Piece& a, const Piece& b) {
  if (a.downloadInstant != b.downloadInstant) return a.downloadInstant > b.downloadInstant;
  if (a.download != b.download) return a.download > b.download;
  return a.id > b.id;
}

std::vector<Segment> VisibleSegments(const std::vector<Piece>& pieces) {
  std::vector<std::size_t> order(pieces.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return ShowsOver(pieces[a], pieces[b]); });
  // The instants hidden so far, as disjoint closed intervals: start -> end.
  std::map<Instant, Instant> hidden;
  std::vector<Segment> out;
  for (std::size_t index : order) {
    const Piece& p = pieces[index];
    if (p.count == 0) continue;
    const Instant last = p.last();
    // The parts of [first, last] outside every hidden interval.
    Instant from = p.first;
    auto it = hidden.upper_bound(from);
    if (it != hidden.begin() && std::prev(it)->second >= from) --it;
    for (; it != hidden.end() && it->first <= last && from <= last; ++it) {
      if (it->first > from) {
        const Instant a = GridUp(p, from), b = GridDown(p, it->first - 1);
        if (a <= b) out.push_back({index, a, b});
      }
      from = std::max(from, it->second + 1);
    }
    if (from <= last) {
      const Instant a = GridUp(p, from);
      if (a <= last) out.push_back({index, a, last});
    }
    // This piece's span, widened by a period less a second on either side, is hidden
    // from here on; merged with the intervals it touches.
    Instant start = p.first - (kPeriodSeconds - 1), end = last + (kPeriodSeconds - 1);
    auto at = hidden.upper_bound(start);
    if (at != hidden.begin() && std::prev(at)->second >= start - 1) --at;
    while (at != hidden.end() && at->first <= end + 1) {
      start = std::min(start, at->first);
      end = std::max(end, at->second);
      at = hidden.erase(at);
    }
    hidden.emplace(start, end);
  }
  std::sort(out.begin(), out.end(), [](const Segment& a, const Segment& b) { return a.first < b.first; });
  return out;
}

std::vector<Run> RunsOf(const std::vector<Segment>& segments) {
  std::vector<Run> runs;
  for (const Segment& s : segments) {
    if (!runs.empty() && s.first == runs.back().last + kPeriodSeconds) {
      runs.back().last = s.last;
      runs.back().samples += s.count();
    } else {
      runs.push_back({s.first, s.last, s.count()});
    }
  }
  return runs;
}

std::vector<Segment> ClipSegments(const std::vector<Segment>& segments, const std::vector<Piece>& pieces, Instant from,
                                  Instant to) {
  std::vector<Segment> out;
  for (const Segment& s : segments) {
    if (s.last < from || s.first > to) continue;
    const Piece& p = pieces[s.piece];
    Segment c = s;
    if (c.first < from) c.first = GridUp(p, from);
    if (c.last > to) c.last = GridDown(p, to);
    if (c.first <= c.last) out.push_back(c);
  }
  return out;
}

}  // namespace archive
