// The overview page on a surface: a short spike drawn to the band's top at its column,
// nothing drawn across a gap, the CO2 limits as rows.
#include <gtest/gtest.h>

#include "chart/overview_page.h"
#include "platform/image.h"

using namespace chart;

namespace {

// The rows of column x within [top, bottom] that have colour c.
int RowsOf(CPlotCanvas& canvas, int x, int top, int bottom, COLORREF c) {
  int n = 0;
  for (int y = top; y <= bottom; ++y) n += canvas.GetSurfacePixel(x, y) == c;
  return n;
}

}  // namespace

TEST(OverviewPage, ASpikeReachesTheTopAndAGapStaysEmpty) {
  ASSERT_TRUE(AfxInitOffscreenDrawing());
  // Two days at 30 s: a flat 500 ppm, one 10-minute spike of 3000 ppm at noon of day 1,
  // and no samples from 06:00 to 18:00 of day 2.
  const Instant from = 1'795'651'200;  // 2026-11-24T00:00:00Z
  COverviewBuilder b(from, from + 2 * 86400, kOverviewColumns);
  for (Instant t = from; t < from + 2 * 86400; t += kSamplePeriod) {
    if (t >= from + 86400 + 6 * 3600 && t < from + 86400 + 18 * 3600) continue;
    const bool spike = t >= from + 12 * 3600 && t < from + 12 * 3600 + 600;
    b.Add(OverviewSample{t, spike ? 3000 : 500, 210, 450});
  }
  CPlotCanvas canvas;
  ASSERT_TRUE(canvas.CreateSurface(kOverviewWidth, kOverviewHeight));
  DrawOverviewPage(canvas, b.Result(), OverviewPageSettings{});
  const auto column = [&](Instant t) {
    return kOverviewLeft + static_cast<int>((t - from) / double(2 * 86400) * (kOverviewRight - kOverviewLeft));
  };
  const COLORREF co2 = 0x00FF00;
  // The spike's column rises to near the band's top (the scale ends at 3000).
  const int spikeX = column(from + 12 * 3600);
  int topmost = 10000;
  for (int x = spikeX - 1; x <= spikeX + 1; ++x)
    for (int y = 30; y <= 330; ++y)
      if (canvas.GetSurfacePixel(x, y) == co2) topmost = std::min(topmost, y);
  EXPECT_LE(topmost, 40);
  // Elsewhere on day 1 the trace keeps low; in the gap of day 2 there is none.
  EXPECT_GT(RowsOf(canvas, column(from + 3 * 3600), 200, 330, co2), 0);
  EXPECT_EQ(RowsOf(canvas, column(from + 3 * 3600), 30, 200, co2), 0);
  for (Instant t = from + 86400 + 7 * 3600; t < from + 86400 + 17 * 3600; t += 1800)
    EXPECT_EQ(RowsOf(canvas, column(t), 30, 330, co2), 0) << (t - from) / 3600;
  EXPECT_GT(RowsOf(canvas, column(from + 86400 + 20 * 3600), 30, 330, co2), 0);
}
