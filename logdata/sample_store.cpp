// The time base and the store's arrays.
#include "logdata/sample_store.h"

#include <algorithm>

#include "logdata/record_rule.h"

namespace logdata {

TimeBase ComputeTimeBase(std::uint32_t recordCount, std::uint32_t samplesPerMinute, int hour, int minute, int second) {
  const std::uint32_t n = recordCount;
  const std::uint32_t p = samplesPerMinute;
  const std::uint32_t h0 = static_cast<std::uint32_t>(hour);
  const std::uint32_t m0 = static_cast<std::uint32_t>(minute);
  const std::uint32_t s0 = static_cast<std::uint32_t>(second);
  TimeBase tb;

  const std::uint32_t perHour = p * 60u;
  // A zero rate never happens (it is fixed at 2); guard the divisions anyway.
  const std::uint32_t hours = perHour ? n / perHour : 0u;
  tb.spanDays = hours / 24u;
  const std::uint32_t r = hours % 24u;
  const std::uint32_t minutes = p ? (n - hours * perHour) / p : 0u;

  if (r > h0) {
    tb.startHour = h0 - r + 24u;
    tb.spanDays += 1u;
  } else {
    tb.startHour = h0 - r;
  }
  if (minutes > m0) {
    tb.startMinute = m0 - minutes + 60u;
    if (tb.startHour == 0u) {
      tb.startHour = 23u;
      tb.spanDays += 1u;
    } else {
      tb.startHour -= 1u;
    }
  } else {
    tb.startMinute = m0 - minutes;
  }
  tb.startSecond = (n % 2u) ? (s0 + 30u) % 60u : s0;

  tb.stampHour = tb.startHour;
  tb.stampMinute = tb.startMinute;
  tb.stampSecond = tb.startSecond;
  tb.stampDay = 1u;
  return tb;
}

void ClearSamples(const Samples& samples) {
  std::fill(samples.co2, samples.co2 + kSampleCapacity, 0);
  std::fill(samples.tempF10, samples.tempF10 + kSampleCapacity, 0);
  std::fill(samples.rh10, samples.rh10 + kSampleCapacity, 0);
}

void StoreRecord(const Samples& samples, std::uint32_t slot, const char* line, std::size_t length) {
  if (slot >= kSampleCapacity) return;  // not decoded for nothing
  StoreFields(samples, slot, DecodeRecord(line, line + length));
}

}  // namespace logdata
