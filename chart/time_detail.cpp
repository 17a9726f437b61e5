// The time stamp detail without the dialog: the sample under a chart column, its time and the four lines listed.
#include <algorithm>
#include <cstdint>

#include "chart/chart_rules.h"

namespace chart {

std::int64_t DetailSampleIndex(std::int64_t col, std::uint32_t page, std::uint32_t samplesPerMinute,
                               std::uint32_t startMinute, std::uint32_t stored) {
  if (stored == 0) return -1;
  const std::int64_t n = stored;
  const std::int64_t shift = static_cast<std::int64_t>(startMinute) * samplesPerMinute;
  std::int64_t k;
  if (page == 0) {
    // Left of the first sample: sample 0; right of the last: the last.
    if (col < shift)
      k = 0;
    else if (col < n + shift)
      k = col - shift;
    else
      k = n - 1;
  } else {
    const std::int64_t base = static_cast<std::int64_t>(page) * samplesPerMinute * kPageMinutes;
    k = col < n - base + shift ? base - shift + col : n - 1;
  }
  // A file's start minute above 59 can put a later page's column before sample 0.
  return std::clamp<std::int64_t>(k, 0, n - 1);
}

ClockTime DetailTimeAt(std::uint32_t col, std::uint32_t page, std::uint32_t samplesPerMinute, std::uint32_t startHour) {
  ClockTime t;
  if (samplesPerMinute == 0) return t;
  const std::uint32_t a = col + page * samplesPerMinute * kPageMinutes;
  const std::uint32_t hourColumns = 60 * samplesPerMinute;
  t.hour = (startHour + a / hourColumns) % 24;
  t.minute = (a % hourColumns) / samplesPerMinute;
  t.second = ((a % hourColumns) % samplesPerMinute) * 30;
  return t;
}

DetailLines DetailLinesFor(std::int32_t co2, std::int32_t tempF10, std::int32_t rh10, bool fahrenheit,
                           const ClockTime& time) {
  DetailLines lines;
  lines.co2.Format("CO2= %d PPM", co2);
  if (fahrenheit)
    lines.temperature.Format("Temperature=%.1f F", static_cast<double>(tempF10) * 0.1);
  else
    lines.temperature.Format("Temperature=%.1f C", (static_cast<double>(tempF10) - 320) * 0.05555555555555555);
  // The blank before "%" and none after "=" in the other lines are the list's own
  // texts, kept as users and their notes know them.
  lines.humidity.Format("RH=%.1f ", static_cast<double>(rh10) * 0.1);
  lines.humidity += "%";
  lines.time.Format("Time: %d:%d:%d", static_cast<int>(time.hour), static_cast<int>(time.minute),
                    static_cast<int>(time.second));
  return lines;
}

}  // namespace chart
