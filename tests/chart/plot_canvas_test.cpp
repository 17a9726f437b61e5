// The plot canvas: surface set-up, the stepped and dashed lines pixel for pixel, text
// cells, and painting by one block transfer.
#include <gtest/gtest.h>

#include <vector>

#include "chart/plot_canvas.h"
#include "platform/testing/testing.h"
#include "tests/chart/chart_fixture.h"

using namespace charttest;

namespace {

struct CanvasTest : ::testing::Test {
  Host host{WS_POPUP | WS_VISIBLE};
  CPlotCanvas canvas;
  void SetUp() override { ASSERT_TRUE(CreateCanvas(canvas, host.window)); }
};

}  // namespace

TEST_F(CanvasTest, SurfaceIsTheClientAreaInsideTheSunkenEdgeAndStartsBlack) {
  ASSERT_TRUE(canvas.HasSurface());
  const SIZE size = canvas.GetSurfaceSize();
  EXPECT_EQ(size.cx, kFrameWidth - 4);
  EXPECT_EQ(size.cy, kFrameHeight - 4);
  EXPECT_TRUE(PaintedPixels(canvas).empty());
  EXPECT_EQ(canvas.GetSurfacePixel(size.cx, 0), CLR_INVALID);
}

TEST_F(CanvasTest, SurfaceIsMadeOnlyOnce) {
  canvas.PixelLine(9, 10, 3, 3, kWhite);
  EXPECT_FALSE(canvas.InitSurface());
  EXPECT_EQ(canvas.GetSurfacePixel(10, 3), kWhite);  // not cleared by a second set-up
}

struct LineCase {
  const char* name;
  int x1, x2, y1, y2;
  std::vector<std::vector<int>> columns;  // {x, from row, to row}
};

TEST_F(CanvasTest, PixelLinePaintsExactlyItsColumns) {
  const LineCase cases[] = {
      {"vertical axis", 89, 90, 5, 405, {{90, 5, 405}}},
      {"same column paints nothing", 100, 100, 3, 50, {}},
      {"slope 2 left to right", 100, 103, 10, 16, {{101, 10, 12}, {102, 12, 14}, {103, 14, 16}}},
      {"slope 2 walked from the x2 end", 103, 100, 10, 16, {{101, 16, 14}, {102, 14, 12}, {103, 12, 10}}},
      {"falling rows", 100, 102, 20, 10, {{101, 20, 15}, {102, 15, 10}}},
      {"fractional slope truncates", 100, 103, 0, 10, {{101, 0, 3}, {102, 3, 6}, {103, 6, 10}}},
      {"horizontal right", 90, 95, 7, 7, {{91, 7, 7}, {92, 7, 7}, {93, 7, 7}, {94, 7, 7}, {95, 7, 7}}},
      {"horizontal left tick", 90, 86, 7, 7, {{87, 7, 7}, {88, 7, 7}, {89, 7, 7}, {90, 7, 7}}},
      {"one column whatever the rows", 199, 200, 300, 2, {{200, 2, 300}}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    canvas.Clear();
    canvas.PixelLine(c.x1, c.x2, c.y1, c.y2, 0x123456);
    PixelSet expected;
    for (const auto& col : c.columns) AddColumn(expected, col[0], col[1], col[2]);
    EXPECT_EQ(PaintedPixels(canvas), expected);
    for (const Pixel& p : expected) ASSERT_EQ(canvas.GetSurfacePixel(p.first, p.second), 0x123456u);
  }
}

TEST_F(CanvasTest, FullWidthRowPaintsAfterTheLeftEnd) {
  canvas.PixelLine(90, 810, 405, 405, kWhite);
  PixelSet expected;
  for (int x = 91; x <= 810; ++x) expected.insert({x, 405});
  EXPECT_EQ(PaintedPixels(canvas), expected);
}

TEST_F(CanvasTest, PixelsOffTheSurfaceAreDropped) {
  const SIZE size = canvas.GetSurfaceSize();
  canvas.PixelLine(size.cx - 3, size.cx + 50, 3, 3, kWhite);
  canvas.PixelLine(10, 11, size.cy - 2, size.cy + 40, kWhite);
  PixelSet expected{{size.cx - 2, 3}, {size.cx - 1, 3}, {11, size.cy - 2}, {11, size.cy - 1}};
  EXPECT_EQ(PaintedPixels(canvas), expected);
}

// Offsets set by the dash rule: 0, then alternately 8 left out and 8 set.
static bool DashSet(int j) { return j == 0 || (j - 1) % 16 >= 8; }

struct DashCase {
  const char* name;
  int x1, x2, y1, y2, vertical;
  std::vector<Pixel> expected;
};

TEST_F(CanvasTest, DottedLineSetsOffsetZeroThenEightOffEightOn) {
  std::vector<Pixel> leftwards{{20, 5}};
  for (int x = 11; x >= 4; --x) leftwards.push_back({x, 5});
  std::vector<Pixel> rightwards{{0, 5}};
  for (int x = 9; x <= 16; ++x) rightwards.push_back({x, 5});
  std::vector<Pixel> upwards{{7, 20}};
  for (int y = 11; y >= 4; --y) upwards.push_back({7, y});
  std::vector<Pixel> downwards{{7, 0}};
  for (int y = 9; y <= 16; ++y) downwards.push_back({7, y});
  const DashCase cases[] = {
      {"from x2 leftwards, offsets 17 to 20 unset", 0, 20, 5, 5, 0, leftwards},
      {"from x2 rightwards", 20, 0, 5, 5, 0, rightwards},
      {"vertical from y2 upwards", 99, 7, 0, 20, 1, upwards},
      {"vertical from y2 downwards", 99, 7, 20, 0, 1, downwards},
  };
  for (const DashCase& c : cases) {
    SCOPED_TRACE(c.name);
    canvas.Clear();
    canvas.DottedLine(c.x1, c.x2, c.y1, c.y2, c.vertical, 0x00FF00);
    EXPECT_EQ(PaintedPixels(canvas), PixelSet(c.expected.begin(), c.expected.end()));
  }
}

TEST_F(CanvasTest, ChartGridLineIsDashedFromTheRightAxis) {
  canvas.DottedLine(90, 810, 85, 85, 0, kWhite);
  PixelSet expected;
  for (int j = 0; j <= 720; ++j)
    if (DashSet(j)) expected.insert({810 - j, 85});
  EXPECT_EQ(PaintedPixels(canvas), expected);
  EXPECT_EQ(canvas.GetSurfacePixel(810, 85), kWhite);
  EXPECT_EQ(canvas.GetSurfacePixel(809, 85), kBlack);
  EXPECT_EQ(canvas.GetSurfacePixel(802, 85), kBlack);
  EXPECT_EQ(canvas.GetSurfacePixel(801, 85), kWhite);
  EXPECT_EQ(canvas.GetSurfacePixel(90, 85), kWhite);
}

TEST_F(CanvasTest, ClearMakesTheWholeSurfaceBlack) {
  canvas.PixelLine(0, 835, 0, 700, kWhite);
  ASSERT_FALSE(PaintedPixels(canvas).empty());
  canvas.Clear();
  EXPECT_TRUE(PaintedPixels(canvas).empty());
}

TEST_F(CanvasTest, TextCellIsOpaqueBlackAtItsTopLeftAndTheGlyphsHaveTheExactColour) {
  // A white field shows the black cell.
  for (int y = 100; y < 140; ++y) canvas.PixelLine(199, 300, y, y, kWhite);
  ASSERT_TRUE(canvas.SetLabelColor(0x00FF00));
  canvas.SetLabelFont(120);
  canvas.TextAt(210, 110, "Hg");

  ReferenceText reference(canvas.GetSurfaceSize().cx, canvas.GetSurfaceSize().cy);
  const CRect cell = reference.Draw(210, 110, "Hg", 0x00FF00, 120);
  ASSERT_GT(cell.Width(), 0);

  int glyphPixels = 0;
  for (int y = 100; y < 140; ++y) {
    for (int x = 200; x <= 300; ++x) {
      const COLORREF got = canvas.GetSurfacePixel(x, y);
      if (!cell.PtInRect(CPoint(x, y))) {
        ASSERT_EQ(got, kWhite) << x << "," << y;
        continue;
      }
      ASSERT_TRUE(got == kBlack || got == 0x00FF00u) << x << "," << y;  // no blending
      ASSERT_EQ(got, reference.Pixel(x, y)) << x << "," << y;
      if (got == 0x00FF00u) ++glyphPixels;
    }
  }
  EXPECT_GT(glyphPixels, 20);
  EXPECT_EQ(canvas.GetSurfacePixel(210, 110), kBlack);  // the cell starts exactly at x, y
  EXPECT_EQ(canvas.GetSurfacePixel(209, 110), kWhite);
  EXPECT_EQ(canvas.GetSurfacePixel(210, 109), kWhite);
}

TEST_F(CanvasTest, TextUsesWhiteAfterSetUpAndTheFontLastSelected) {
  canvas.SetLabelFont(100);
  canvas.SetLabelFont(120);  // the 10 pt font is released, 12 pt is used
  canvas.TextAt(20, 20, "82");
  ReferenceText reference(canvas.GetSurfaceSize().cx, canvas.GetSurfaceSize().cy);
  const CRect cell = reference.Draw(20, 20, "82", kWhite, 120);
  for (int y = cell.top - 2; y < cell.bottom + 2; ++y)
    for (int x = cell.left - 2; x < cell.right + 2; ++x)
      ASSERT_EQ(canvas.GetSurfacePixel(x, y), reference.Pixel(x, y)) << x << "," << y;
}

TEST(CanvasWithoutSurface, EveryOperationDoesNothing) {
  CPlotCanvas canvas;
  EXPECT_FALSE(canvas.HasSurface());
  EXPECT_FALSE(canvas.InitSurface());
  EXPECT_FALSE(canvas.SetLabelColor(0x00FF00));
  canvas.Clear();
  canvas.PixelLine(0, 10, 0, 10, kWhite);
  canvas.DottedLine(0, 10, 0, 0, 0, kWhite);
  canvas.SetLabelFont(100);
  canvas.TextAt(0, 0, "x");
  EXPECT_FALSE(canvas.HasSurface());
  EXPECT_EQ(canvas.GetSurfacePixel(3, 3), CLR_INVALID);
  EXPECT_EQ(canvas.GetSurfaceSize().cx, 0);
}

TEST_F(CanvasTest, ManyPrimitivesCostOneRepaintThatShowsTheSurface) {
  canvas.UpdateWindow();
  AfxTestProcessEvents();
  const int before = AfxTestPaintCount(&canvas);
  for (int i = 0; i < 2000; ++i) canvas.PixelLine(90 + i % 700, 91 + i % 700, i % 400, 400 - i % 400, 0x0000FF);
  canvas.TextAt(300, 650, "6:00");
  canvas.UpdateWindow();
  EXPECT_EQ(AfxTestPaintCount(&canvas), before + 1);

  int width = 0, height = 0;
  const std::vector<COLORREF> screen = AfxTestGrabClient(&canvas, width, height);
  ASSERT_EQ(width, canvas.GetSurfaceSize().cx);
  ASSERT_EQ(height, canvas.GetSurfaceSize().cy);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      ASSERT_EQ(screen[static_cast<size_t>(y) * width + x], canvas.GetSurfacePixel(x, y)) << x << "," << y;
}
