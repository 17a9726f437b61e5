// The log a simulated meter answers the download request with: generated or from a file.
#include "drivers/sim/sim_log.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace sim {
namespace {

struct Knot {
  double hour;
  double value;
};

// Piecewise-linear daily schedule, wrapping at midnight.
template <std::size_t N>
double Schedule(const Knot (&knots)[N], double hour) {
  for (std::size_t i = 0; i + 1 < N; ++i) {
    if (hour >= knots[i].hour && hour <= knots[i + 1].hour) {
      const double span = knots[i + 1].hour - knots[i].hour;
      const double f = span > 0 ? (hour - knots[i].hour) / span : 0.0;
      return knots[i].value + f * (knots[i + 1].value - knots[i].value);
    }
  }
  return knots[N - 1].value;
}

// People in the room: two asleep at night, breakfast, an empty working day with a
// short lunch visit, an evening with a guest.
double Occupants(double hour) {
  if (hour < 6.5) return 2;
  if (hour < 8.5) return 3;
  if (hour < 12.0) return 0;
  if (hour < 13.0) return 2;
  if (hour < 17.5) return 0;
  if (hour < 19.0) return 3;
  if (hour < 22.5) return 4;
  return 2;
}

// Air changes per hour: windows open while the flat is empty and for airing.
double AirChanges(double hour) {
  if (hour >= 8.5 && hour < 12.0) return 2.0;
  if (hour >= 13.0 && hour < 17.5) return 2.0;
  if (hour >= 22.5 && hour < 22.75) return 4.0;
  if (hour >= 6.5 && hour < 8.5) return 0.8;
  if (hour >= 17.5 && hour < 22.5) return 0.6;
  return 0.45;
}

const Knot kTemperature[] = {{0, 200},    {5.5, 193},  {7.0, 212},  {9.0, 208}, {13.0, 220},
                             {16.0, 226}, {19.0, 222}, {22.5, 218}, {24.0, 200}};
const Knot kHumidity[] = {{0, 470},    {6.5, 500},  {7.5, 540},  {9.0, 430}, {14.0, 380},
                          {17.5, 400}, {18.5, 560}, {20.0, 500}, {24.0, 470}};

}  // namespace

std::string GenerateLog(const std::string& header, long records, int meterIndex) {
  if (records < 0) records = 0;
  std::string out;
  out.reserve(static_cast<std::size_t>(records) * 16 + header.size() + 16);
  char line[64];
  std::snprintf(line, sizeof line, ",%ld\r\n", records);
  out += header;
  out += line;

  std::uint32_t seed = 0x2545F491u + static_cast<std::uint32_t>(meterIndex) * 7919u;
  auto noise = [&seed](int amplitude) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 16) % static_cast<std::uint32_t>(2 * amplitude + 1)) - amplitude;
  };

  const double outdoor = 420.0;
  const double perPersonPpmPerHour = 160.0;  // ~ 0.3 L/min of CO2 per person in a 40 m3 room
  const double dtHours = 30.0 / 3600.0;
  double co2 = 650.0;  // the night has already begun
  for (long i = 0; i < records; ++i) {
    const double hour = std::fmod(static_cast<double>(i) * dtHours, 24.0);
    const double people = Occupants(hour);
    co2 += (people * perPersonPpmPerHour - AirChanges(hour) * (co2 - outdoor)) * dtHours;
    const int c = std::clamp(static_cast<int>(std::lround(co2)) + noise(4), 400, 1500);
    const int t =
        std::clamp(static_cast<int>(std::lround(Schedule(kTemperature, hour) + people * 2.0)) + noise(1), 190, 240);
    const int h =
        std::clamp(static_cast<int>(std::lround(Schedule(kHumidity, hour) + people * 6.0)) + noise(3), 350, 600);
    std::snprintf(line, sizeof line, "%d,%d,%d,\r\n", c, t, h);
    out += line;
  }
  return out;
}

}  // namespace sim
