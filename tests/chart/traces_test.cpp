// Traces on the canvas: the column of every sample on page 0 and later pages with and
// without a start-minute shift, the stored range, signed values; the scale, unit and
// Time handlers with their limits, and nothing while a download runs.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "chart/chart_rules.h"
#include "tests/chart/chart_fixture.h"

using namespace charttest;

namespace {

constexpr COLORREF kCo2 = 0x32A000;
constexpr COLORREF kTemp = 0x323CBE;
constexpr COLORREF kRh = 0x96A01E;
constexpr COLORREF kMarker = 0x0000FE;

struct TracesTest : ::testing::Test {
  ChartDialog chart;
  CLoggerDlg& dlg = *chart.dlg;
  const CPlotCanvas& canvas = chart.dlg->m_canvas;

  // N samples: CO2 25000 ppm (row 205 at scale 1), 72.0 F (row 470), 40 % (row 575).
  // The download clock gives the time base.
  void Fill(std::uint32_t n, int dlHour, int dlMinute) {
    dlg.m_recordCount = n;
    dlg.m_dlHour = dlHour;
    dlg.m_dlMinute = dlMinute;
    for (std::uint32_t k = 0; k < n && k < kSampleCapacity; ++k) {
      dlg.m_co2[k] = 25000;
      dlg.m_tempF10[k] = 720;
      dlg.m_rh10[k] = 400;
    }
  }
  // Columns where the colour appears in the row.
  std::set<int> ColumnsInRow(COLORREF color, int y) const {
    std::set<int> xs;
    for (const Pixel& p : PixelsOfColor(canvas, color, 0, y, canvas.GetSurfaceSize().cx, y + 1)) xs.insert(p.first);
    return xs;
  }
  std::set<int> Range(int from, int to) const {
    std::set<int> xs;
    for (int x = from; x <= to; ++x) xs.insert(x);
    return xs;
  }
  // A pixel that only a redraw removes.
  void Mark() { chart.dlg->m_canvas.PixelLine(0, 1, 690, 690, kMarker); }
  bool Redrawn() const { return canvas.GetSurfacePixel(1, 690) != kMarker; }
};

struct ColumnCase {
  const char* name;
  std::uint32_t page;
  int dlMinute;  // with 1000 samples (8 h 20 min) the start minute is dlMinute − 20
  std::uint32_t spike;
  std::set<int> columns;
};

}  // namespace

TEST_F(TracesTest, EachSampleEndsItsSegmentInTheColumnOfItsPage) {
  const ColumnCase cases[] = {
      {"page 0, start on the hour", 0, 20, 75, {165, 166}},
      {"page 0, start minute 30", 0, 50, 75, {225, 226}},
      {"page 0, start minute 30, last column", 0, 50, 659, {809}},
      {"page 2, start on the hour", 2, 20, 800, {170, 171}},
      {"page 1, start minute 30", 1, 50, 400, {190, 191}},
      {"page 1, file start minute 200", 1, 220, 5, {135, 136}},
  };
  for (const ColumnCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fill(1000, 14, c.dlMinute);
    dlg.m_co2[c.spike] = 37500;  // row 105
    dlg.m_page = c.page;
    dlg.RedrawChart();
    EXPECT_EQ(ColumnsInRow(kCo2, 150), c.columns);
  }
}

TEST_F(TracesTest, PageZeroDrawsStoredSamplesOnlyAndNeverTheAxes) {
  Fill(100, 0, 50);  // 50 minutes of samples: start 0:00
  dlg.RedrawChart();
  EXPECT_EQ(ColumnsInRow(kCo2, 205), Range(91, 189));
  EXPECT_EQ(ColumnsInRow(kTemp, 470), Range(91, 189));
  EXPECT_EQ(ColumnsInRow(kRh, 575), Range(91, 189));

  Fill(1000, 14, 20);
  dlg.RedrawChart();
  EXPECT_EQ(ColumnsInRow(kCo2, 205), Range(91, 809));
  EXPECT_EQ(canvas.GetSurfacePixel(90, 205), kWhite);
  EXPECT_EQ(canvas.GetSurfacePixel(810, 205), kWhite);
}

TEST_F(TracesTest, LaterPageWithAFileStartMinuteBeyondTheHourReadsNoSampleBelowZero) {
  Fill(1000, 14, 220);   // start minute 200: page 1 begins 40 columns before sample 0
  dlg.m_co2[0] = 37500;  // sample 0 only ever shows as the start of the first segment
  dlg.m_page = 1;
  dlg.RedrawChart();
  EXPECT_EQ(ColumnsInRow(kCo2, 205), Range(131, 809));
  EXPECT_EQ(ColumnsInRow(kCo2, 150), std::set<int>{131});
}

TEST_F(TracesTest, NoSamplesDrawOnlyTheFrame) {
  dlg.RedrawChart();
  const SIZE size = canvas.GetSurfaceSize();
  for (COLORREF color : {kCo2, kTemp, kRh}) EXPECT_TRUE(PixelsOfColor(canvas, color, 0, 0, size.cx, size.cy).empty());
}

TEST_F(TracesTest, NegativeValuesLieOnTheBottomRowOfTheirBand) {
  Fill(100, 0, 50);
  for (int k = 0; k < 100; ++k) {
    dlg.m_co2[k] = -5;
    dlg.m_tempF10[k] = -400;  // −40.0 F
    dlg.m_rh10[k] = -1;
  }
  dlg.RedrawChart();
  EXPECT_EQ(ColumnsInRow(kCo2, 405), Range(91, 189));
  EXPECT_EQ(ColumnsInRow(kTemp, 510), Range(91, 189));
  EXPECT_EQ(ColumnsInRow(kRh, 615), Range(91, 189));
  EXPECT_TRUE(ColumnsInRow(kTemp, 410).empty());
  EXPECT_TRUE(ColumnsInRow(kCo2, 0).empty());
}

TEST_F(TracesTest, MagnificationMovesTheTraceRows) {
  Fill(100, 0, 50);
  dlg.m_co2Scale = 10;  // 25000 ppm × 10 is beyond the band: row 0
  dlg.m_rhtScale = 4;   // 72.0 F: row 500; 40 %: row 605
  dlg.RedrawChart();
  EXPECT_EQ(ColumnsInRow(kCo2, 0), Range(91, 189));
  EXPECT_EQ(ColumnsInRow(kTemp, 500), Range(91, 189));
  EXPECT_EQ(ColumnsInRow(kRh, 605), Range(91, 189));
}

TEST_F(TracesTest, TimeSpinPagesWithinTheStoredSamplesAndIgnoresOtherDeltas) {
  Fill(1000, 14, 20);  // last page 1000 / 2 / 180 = 2
  struct Step {
    int delta;
    std::uint32_t page;
    bool redrawn;
  } steps[] = {
      {+1, 0, true},  {-1, 1, true},  {-1, 2, true}, {-1, 2, true},  // held at the last page, still redrawn
      {+2, 2, false}, {-5, 2, false},                                // accelerated deltas change nothing
      {+1, 1, true},  {+1, 0, true},  {+1, 0, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE("delta " + std::to_string(s.delta) + " to page " + std::to_string(s.page));
    Mark();
    NMUPDOWN nm;
    nm.hdr.code = UDN_DELTAPOS;
    nm.hdr.idFrom = IDC_TIME_SPIN;
    nm.iDelta = s.delta;
    LRESULT result = 99;
    dlg.OnTimeSpinDelta(&nm.hdr, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(dlg.m_page, s.page);
    EXPECT_EQ(Redrawn(), s.redrawn);
  }
}

TEST_F(TracesTest, TimeSpinLimitIsTheStoredCount) {
  Fill(359, 14, 20);
  NMUPDOWN nm;
  nm.iDelta = -1;
  LRESULT result = 99;
  Mark();
  dlg.OnTimeSpinDelta(&nm.hdr, &result);
  EXPECT_EQ(dlg.m_page, 0u);
  EXPECT_TRUE(Redrawn());

  // More records received than the arrays hold: paging stops at the stored samples.
  Fill(kSampleCapacity, 14, 20);
  dlg.m_recordCount = kSampleCapacity + 720;
  dlg.m_page = chart::LastPage(kSampleCapacity, 2);
  dlg.OnTimeSpinDelta(&nm.hdr, &result);
  EXPECT_EQ(dlg.m_page, 182u);
}

TEST_F(TracesTest, ScaleHandlersStepThroughTheirListsAndRedrawEveryTime) {
  using Handler = void (*)(CLoggerDlg&);
  const Handler co2Up = [](CLoggerDlg& d) { d.OnCo2ScaleUp(); };
  const Handler co2Down = [](CLoggerDlg& d) { d.OnCo2ScaleDown(); };
  const Handler rhtUp = [](CLoggerDlg& d) { d.OnRhtScaleUp(); };
  const Handler rhtDown = [](CLoggerDlg& d) { d.OnRhtScaleDown(); };
  struct Step {
    Handler handler;
    std::uint32_t co2, rht;
  } steps[] = {
      {co2Up, 5, 1},   {co2Up, 10, 1},  {co2Up, 25, 1},  {co2Up, 25, 1},  {co2Down, 10, 1},
      {co2Down, 5, 1}, {co2Down, 1, 1}, {co2Down, 1, 1}, {rhtUp, 1, 2},   {rhtUp, 1, 4},
      {rhtUp, 1, 4},   {rhtDown, 1, 2}, {rhtDown, 1, 1}, {rhtDown, 1, 1},
  };
  int n = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE("step " + std::to_string(n++));
    Mark();
    s.handler(dlg);
    EXPECT_EQ(dlg.m_co2Scale, s.co2);
    EXPECT_EQ(dlg.m_rhtScale, s.rht);
    EXPECT_TRUE(Redrawn());
  }
  // A value outside the list stays.
  dlg.m_co2Scale = 3;
  dlg.OnCo2ScaleUp();
  EXPECT_EQ(dlg.m_co2Scale, 3u);
}

TEST_F(TracesTest, HandlersDoNothingWhileDownloading) {
  dlg.m_downloading = true;
  using Handler = void (*)(CLoggerDlg&);
  const Handler handlers[] = {
      [](CLoggerDlg& d) { d.OnCo2ScaleUp(); }, [](CLoggerDlg& d) { d.OnCo2ScaleDown(); },
      [](CLoggerDlg& d) { d.OnRhtScaleUp(); }, [](CLoggerDlg& d) { d.OnRhtScaleDown(); },
      [](CLoggerDlg& d) { d.OnCelsius(); },
  };
  for (Handler handler : handlers) {
    Mark();
    handler(dlg);
    EXPECT_FALSE(Redrawn());
  }
  EXPECT_EQ(dlg.m_co2Scale, 1u);
  EXPECT_EQ(dlg.m_rhtScale, 1u);
  EXPECT_TRUE(dlg.m_fahrenheit);

  Fill(1000, 14, 20);
  dlg.m_page = 1;
  NMUPDOWN nm;
  nm.iDelta = -1;
  LRESULT result = 99;
  Mark();
  dlg.OnTimeSpinDelta(&nm.hdr, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(dlg.m_page, 1u);
  EXPECT_FALSE(Redrawn());

  dlg.m_downloading = false;
  dlg.OnCelsius();
  EXPECT_FALSE(dlg.m_fahrenheit);
  dlg.m_downloading = true;
  dlg.OnFahrenheit();
  EXPECT_FALSE(dlg.m_fahrenheit);
}
