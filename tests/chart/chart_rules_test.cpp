// The chart's arithmetic on its own: value-to-row rules, the column-to-sample mapping
// of traces and detail, the detail's time and its four lines.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "chart/chart_rules.h"

using namespace chart;

struct RowCase {
  std::uint32_t scale;
  std::int32_t value;
  int row;
};

TEST(ChartRows, Co2RisesFromRow405AndOverflowsToRow0) {
  const RowCase cases[] = {
      {25, 400, 325},  {10, 1000, 325}, {5, 2000, 325},     {10, 5000, 5},      // the first grid line and the top
      {1, 0, 405},     {1, 1, 404},     {1, 125, 404},      {1, 126, 403},      // truncation moves fractions up a row
      {25, 2000, 5},   {25, 2016, 1},   {25, 2020, 1},      {25, 2021, 0},      // beyond the band: the canvas's top row
      {5, 4350, 231},                                                           // scale times value first, then 0.008
      {1, INT_MAX, 0}, {1, -1, 405},    {25, -100000, 405}, {1, INT_MIN, 405},  // negative: the band's bottom row
  };
  for (const RowCase& c : cases) EXPECT_EQ(Co2Row(c.scale, c.value), c.row) << c.scale << " x " << c.value;
}

TEST(ChartRows, TemperatureIsHeldToRows410To510) {
  const RowCase cases[] = {
      {1, 820, 460},  {2, 820, 460},     {4, 820, 460},  // 82.0 F on the middle row at every scale
      {1, 720, 470},  {4, 720, 500},     {2, 700, 484},
      {4, 696, 509},  {4, 695, 510},   // the bottom limit
      {1, 1320, 410}, {1, 1321, 410},  // the top limit and above it
      {1, 320, 510},  {1, 319, 510},     {1, -1, 510},
      {4, -400, 510}, {1, INT_MIN, 510},  // below 0 F: the bottom row, not the top
  };
  for (const RowCase& c : cases) EXPECT_EQ(TemperatureRow(c.scale, c.value), c.row) << c.scale << " x " << c.value;
}

TEST(ChartRows, HumidityIsHeldToRows515To615) {
  const RowCase cases[] = {
      {1, 500, 565}, {2, 400, 585}, {2, 455, 574}, {1, 1000, 515}, {1, 1001, 515},    {1, INT_MAX, 515},
      {1, 0, 615},   {4, 375, 615}, {4, 376, 614}, {4, -5, 615},   {1, INT_MIN, 615},
  };
  for (const RowCase& c : cases) EXPECT_EQ(HumidityRow(c.scale, c.value), c.row) << c.scale << " x " << c.value;
}

struct StepCase {
  const char* name;
  std::uint32_t page, startMinute, stored;
  int i;
  bool drawn;
  std::int64_t k;
  int x;
};

TEST(ChartTraceSteps, PageZeroShiftsByTheStartMinuteLaterPagesStartAtTheAxis) {
  const StepCase cases[] = {
      {"page 0 first step", 0, 0, 1000, 1, true, 1, 91},
      {"page 0 last step", 0, 0, 1000, 719, true, 719, 809},
      {"page 0 shifted 30 min", 0, 30, 1000, 1, true, 1, 151},
      {"page 0 shifted, last column", 0, 30, 1000, 659, true, 659, 809},
      {"page 0 shifted, off the axis", 0, 30, 1000, 660, false, 0, 0},
      {"page 0 last stored sample", 0, 0, 100, 99, true, 99, 189},
      {"page 0 past the samples", 0, 0, 100, 100, false, 100, 190},
      {"no samples", 0, 0, 0, 1, false, 1, 91},
      {"page 2 first step", 2, 0, 1000, 1, true, 721, 91},
      {"page 2 last sample", 2, 0, 1000, 279, true, 999, 369},
      {"page 2 past the samples", 2, 0, 1000, 280, false, 1000, 370},
      {"page 1 shifted 30 min", 1, 30, 1000, 1, true, 301, 91},
      {"page 1, file start minute 200: sample 0 has no predecessor", 1, 200, 1000, 40, false, 0, 130},
      {"page 1, file start minute 200: below sample 0", 1, 200, 1000, 1, false, -39, 91},
      {"page 1, file start minute 200: first drawn", 1, 200, 1000, 41, true, 1, 131},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TraceStep step = TraceStepAt(c.page, 2, c.startMinute, c.stored, c.i);
    EXPECT_EQ(step.drawn, c.drawn);
    if (c.drawn || c.k != 0) {
      EXPECT_EQ(step.k, c.k);
      EXPECT_EQ(step.x, c.x);
    }
  }
}

TEST(ChartTraceSteps, LastPageFollowsTheStoredSamples) {
  EXPECT_EQ(LastPage(0, 2), 0u);
  EXPECT_EQ(LastPage(359, 2), 0u);
  EXPECT_EQ(LastPage(360, 2), 1u);
  EXPECT_EQ(LastPage(1000, 2), 2u);
  EXPECT_EQ(LastPage(65520, 2), 182u);
}

struct DetailCase {
  const char* name;
  std::int64_t col;
  std::uint32_t page, startMinute, stored;
  std::int64_t k;
};

TEST(ChartDetail, SampleUnderTheColumnWithBothClamps) {
  const DetailCase cases[] = {
      {"page 0 plain", 75, 0, 0, 76, 75},
      {"page 0 left of the first sample", 10, 0, 20, 1000, 0},
      {"page 0 at the shift", 40, 0, 20, 1000, 0},
      {"page 0 after the shift", 41, 0, 20, 1000, 1},
      {"page 0 right of the last sample", 300, 0, 0, 100, 99},
      {"page 0 right axis", 720, 0, 0, 1000, 720},
      {"page 1 left axis", 0, 1, 0, 1000, 360},
      {"page 1 shifted", 0, 1, 10, 1000, 340},
      {"page 1 right of the last sample", 100, 1, 0, 400, 399},
      {"page 1, file start minute 200: clamped to sample 0", 10, 1, 200, 1000, 0},
      {"page 0, one sample", 500, 0, 0, 1, 0},
      {"no samples: nothing to list", 75, 0, 0, 0, -1},
      {"no samples on a later page", 0, 3, 0, 0, -1},
  };
  for (const DetailCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DetailSampleIndex(c.col, c.page, 2, c.startMinute, c.stored), c.k);
  }
}

TEST(ChartDetail, TimeOfTheColumnWithoutLeadingZeros) {
  const ClockTime t1 = DetailTimeAt(75, 0, 2, 14);
  EXPECT_EQ(t1.hour, 14u);
  EXPECT_EQ(t1.minute, 37u);
  EXPECT_EQ(t1.second, 30u);
  const ClockTime t2 = DetailTimeAt(0, 1, 2, 14);
  EXPECT_EQ(DetailLinesFor(0, 0, 0, true, t2).time, CString("Time: 17:0:0"));
  // Past midnight the hour wraps.
  const ClockTime t3 = DetailTimeAt(720, 1, 2, 20);
  EXPECT_EQ(DetailLinesFor(0, 0, 0, true, t3).time, CString("Time: 5:0:0"));
}

TEST(ChartDetail, FourLinesInBothUnitsWithSignedValues) {
  const ClockTime t = DetailTimeAt(75, 0, 2, 14);
  const DetailLines f = DetailLinesFor(415, 720, 455, true, t);
  EXPECT_EQ(std::string(f.co2), "CO2= 415 PPM");
  EXPECT_EQ(std::string(f.temperature), "Temperature=72.0 F");
  EXPECT_EQ(std::string(f.humidity), "RH=45.5 %");
  EXPECT_EQ(std::string(f.time), "Time: 14:37:30");

  struct {
    std::int32_t t;
    bool fahrenheit;
    const char* line;
  } temps[] = {
      {720, false, "Temperature=22.2 C"},
      {300, false, "Temperature=-1.1 C"},
      {-400, false, "Temperature=-40.0 C"},
      {-40, true, "Temperature=-4.0 F"},
  };
  for (const auto& c : temps) EXPECT_EQ(std::string(DetailLinesFor(0, c.t, 0, c.fahrenheit, t).temperature), c.line);
  EXPECT_EQ(std::string(DetailLinesFor(-5, 0, 0, true, t).co2), "CO2= -5 PPM");
  EXPECT_EQ(std::string(DetailLinesFor(0, 0, -10, true, t).humidity), "RH=-1.0 %");
}
