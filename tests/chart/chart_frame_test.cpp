// The chart frame: every line pixel of the three bands, and every label cell with its
// text, position, colour and font for each scale and unit, the hour and day labels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/chart/chart_fixture.h"

using namespace charttest;

namespace {

constexpr COLORREF kGreen = 0x00FF00;
constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kRhBlue = 0xDCA000;

void AddRow(PixelSet& set, int y, int a, int b) {
  for (int x = a; x <= b; ++x) set.insert({x, y});
}

// The frame's lines as the chart's coordinates give them, built independently of the
// drawing code.
PixelSet ExpectedFrameLines() {
  PixelSet s;
  const int hours[] = {210, 330, 450, 570, 690, 810};
  const int halves[] = {150, 270, 390, 510, 630, 750};
  // CO2 band.
  AddRow(s, 405, 91, 810);
  AddRow(s, 5, 91, 810);
  for (int x : hours) AddColumn(s, x, 397, 405);
  for (int x : halves) AddColumn(s, x, 401, 405);
  AddColumn(s, 90, 5, 405);
  AddColumn(s, 810, 5, 405);
  for (int y = 397; y >= 5; y -= 8) AddRow(s, y, 87, 90);
  for (int y = 395; y >= 5; y -= 10) AddRow(s, y, 807, 810);
  for (int y : {325, 245, 165, 85, 5}) {
    AddRow(s, y, 83, 90);
    AddRow(s, y, 803, 810);
    for (int j = 0; j <= 720; ++j)
      if (j == 0 || (j - 1) % 16 >= 8) s.insert({810 - j, y});
  }
  // Temperature and RH bands.
  for (auto [top, bottom] : {std::pair{410, 510}, std::pair{515, 615}}) {
    AddRow(s, bottom, 91, 810);
    AddRow(s, top, 91, 810);
    for (int x : hours) {
      AddColumn(s, x, bottom - 8, bottom);
      AddColumn(s, x, top, top + 8);
    }
    for (int x : halves) {
      AddColumn(s, x, bottom - 4, bottom);
      AddColumn(s, x, top, top + 4);
    }
    AddColumn(s, 90, top, bottom);
    AddColumn(s, 810, top, bottom);
    for (int j = 1; j <= 10; ++j) {
      AddRow(s, bottom + 5 - 10 * j, 87, 90);
      AddRow(s, bottom + 5 - 10 * j, 807, 810);
      AddRow(s, bottom - 10 * j, 83, 90);
      AddRow(s, bottom - 10 * j, 803, 810);
    }
  }
  return s;
}

// The lines lie right of x 82 and above row 620; labels lie left of it or below.
bool InLineArea(int x, int y) { return x >= 82 && y < 620; }

struct Label {
  int x, y;
  std::string text;
  COLORREF color;
  int tenths;
};

std::vector<Label> Co2Labels(std::uint32_t scale) {
  const int rows[] = {5, 79, 159, 239, 319};
  std::vector<std::pair<int, const char*>> numbers;
  int unitX = 5;
  const char* unit = "PPM";
  switch (scale) {
    case 1:
      numbers = {{60, "5%"}, {60, "4%"}, {60, "3%"}, {60, "2%"}, {60, "1%"}};
      unitX = 14;
      unit = "%";
      break;
    case 5:
      numbers = {{60, "1%"}, {50, "8000"}, {50, "6000"}, {50, "4000"}, {50, "2000"}};
      break;
    case 10:
      numbers = {{50, "5000"}, {50, "4000"}, {50, "3000"}, {50, "2000"}, {50, "1000"}};
      break;
    case 25:
      numbers = {{50, "2000"}, {50, "1600"}, {50, "1200"}, {50, "800"}, {50, "400"}};
      break;
    default:
      return {};
  }
  std::vector<Label> out;
  for (int r = 0; r < 5; ++r) out.push_back({numbers[r].first, rows[r], numbers[r].second, kWhite, 100});
  out.push_back({5, 155, "CO2", kGreen, 120});
  out.push_back({unitX, 175, unit, kGreen, 120});
  return out;
}

std::vector<Label> TempLabels(std::uint32_t scale, bool fahrenheit) {
  std::vector<std::pair<int, const char*>> n;
  if (scale == 1)
    n = fahrenheit ? decltype(n){{54, "132"}, {60, "82"}, {60, "32"}} : decltype(n){{60, "56"}, {60, "28"}, {64, "0"}};
  if (scale == 2)
    n = fahrenheit ? decltype(n){{54, "107"}, {60, "82"}, {60, "57"}} : decltype(n){{60, "42"}, {60, "28"}, {60, "14"}};
  if (scale == 4)
    n = fahrenheit ? decltype(n){{60, "95"}, {60, "82"}, {60, "69"}} : decltype(n){{60, "35"}, {60, "28"}, {60, "21"}};
  const int rows[] = {407, 452, 502};
  std::vector<Label> out;
  for (size_t r = 0; r < n.size(); ++r) out.push_back({n[r].first, rows[r], n[r].second, kWhite, 100});
  out.push_back({5, 450, "Temp", kRed, 120});
  out.push_back({15, 470, fahrenheit ? "F" : "C", kRed, 120});
  return out;
}

std::vector<Label> RhLabels(std::uint32_t scale) {
  std::vector<std::pair<int, const char*>> n;
  if (scale == 1) n = {{47, "100%"}, {51, "50%"}, {60, "0%"}};
  if (scale == 2) n = {{51, "75%"}, {51, "50%"}, {51, "25%"}};
  if (scale == 4) n = {{43, "62.5%"}, {51, "50%"}, {43, "37.5%"}};
  const int rows[] = {515, 557, 607};
  std::vector<Label> out;
  for (size_t r = 0; r < n.size(); ++r) out.push_back({n[r].first, rows[r], n[r].second, kWhite, 100});
  out.push_back({15, 545, "RH", kRhBlue, 120});
  out.push_back({15, 565, "%", kRhBlue, 120});
  return out;
}

std::vector<Label> TimeLabels(const std::vector<std::string>& hours, const std::string& day) {
  const int xs[] = {74, 194, 314, 434, 554, 674, 793};
  std::vector<Label> out;
  for (size_t k = 0; k < hours.size(); ++k) out.push_back({xs[k], 622, hours[k], kWhite, 100});
  out.push_back({111, 622, day, kWhite, 100});
  return out;
}

// Each label matches the same text drawn alone at its x, y in its colour and font,
// pixel for pixel; its glyphs begin at or just right of and below x, y; and no text
// pixel lies outside the expected cells.
void ExpectLabels(const CPlotCanvas& canvas, const std::vector<Label>& labels) {
  const SIZE size = canvas.GetSurfaceSize();
  std::vector<CRect> cells;
  for (const Label& l : labels) {
    SCOPED_TRACE("label \"" + l.text + "\" at " + std::to_string(l.x) + "," + std::to_string(l.y));
    ReferenceText reference(size.cx, size.cy);
    const CRect cell = reference.Draw(l.x, l.y, l.text.c_str(), l.color, l.tenths);
    cells.push_back(cell);
    int mismatches = 0, glyphs = 0;
    int minX = 1 << 20, minY = 1 << 20;
    for (int y = cell.top; y < cell.bottom; ++y)
      for (int x = cell.left; x < cell.right; ++x) {
        const COLORREF got = canvas.GetSurfacePixel(x, y);
        if (got != reference.Pixel(x, y)) ++mismatches;
        if (got == l.color) {
          ++glyphs;
          minX = std::min(minX, x);
          minY = std::min(minY, y);
        }
      }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(glyphs, 4);
    EXPECT_GE(minX, l.x);
    EXPECT_LE(minX, l.x + 3);
    EXPECT_GE(minY, l.y);
    EXPECT_LE(minY, l.y + 7);
  }
  int stray = 0;
  for (int y = 0; y < size.cy; ++y)
    for (int x = 0; x < size.cx; ++x) {
      if (InLineArea(x, y) || canvas.GetSurfacePixel(x, y) == kBlack) continue;
      bool inside = false;
      for (const CRect& c : cells) inside = inside || c.PtInRect(CPoint(x, y));
      if (!inside) ++stray;
    }
  EXPECT_EQ(stray, 0) << "text pixels outside every expected label cell";
}

std::vector<Label> Concat(std::initializer_list<std::vector<Label>> parts) {
  std::vector<Label> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const std::vector<std::string> kStartHours = {"0:00", "1:00", "2:00", "3:00", "4:00", "5:00", "6:00"};

struct FrameTest : ::testing::Test {
  ChartDialog chart;
  CLoggerDlg& dlg = *chart.dlg;
  const CPlotCanvas& canvas = chart.dlg->m_canvas;
};

}  // namespace

TEST_F(FrameTest, EveryLinePixelOfTheThreeBands) {
  dlg.DrawChartFrame();
  const PixelSet expected = ExpectedFrameLines();
  PixelSet got;
  for (const Pixel& p : PaintedPixels(canvas))
    if (InLineArea(p.first, p.second)) got.insert(p);
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);
  for (const Pixel& p : got) ASSERT_EQ(canvas.GetSurfacePixel(p.first, p.second), kWhite);
}

TEST_F(FrameTest, GridRowsAreDashedWithTheRightTicksDrawnOverThem) {
  dlg.DrawChartFrame();
  for (int y : {325, 245, 165, 85}) {
    // The long tick 803 … 810 over the dash gap, 802 clear, then the dash 801 … 794.
    for (int x = 803; x <= 810; ++x) EXPECT_EQ(canvas.GetSurfacePixel(x, y), kWhite) << x << "," << y;
    EXPECT_EQ(canvas.GetSurfacePixel(802, y), kBlack) << y;
    for (int x = 794; x <= 801; ++x) EXPECT_EQ(canvas.GetSurfacePixel(x, y), kWhite) << x << "," << y;
    for (int x = 786; x <= 793; ++x) EXPECT_EQ(canvas.GetSurfacePixel(x, y), kBlack) << x << "," << y;
  }
  // Down to 97 … 90 set (with the left ticks), 98 clear; no grid row next to one.
  for (int x = 90; x <= 97; ++x) EXPECT_EQ(canvas.GetSurfacePixel(x, 85), kWhite) << x;
  EXPECT_EQ(canvas.GetSurfacePixel(98, 85), kBlack);
  EXPECT_EQ(canvas.GetSurfacePixel(84, 86), kBlack);
}

TEST_F(FrameTest, StartUpFrameLabels) {
  dlg.DrawChartFrame();
  ExpectLabels(canvas,
               Concat({Co2Labels(1), TempLabels(1, true), RhLabels(1), TimeLabels(kStartHours, "(First day)")}));
}

TEST_F(FrameTest, Co2LabelsForEveryScale) {
  for (std::uint32_t scale : {1u, 5u, 10u, 25u}) {
    SCOPED_TRACE("CO2 scale " + std::to_string(scale));
    dlg.m_co2Scale = scale;
    dlg.DrawChartFrame();
    ExpectLabels(canvas,
                 Concat({Co2Labels(scale), TempLabels(1, true), RhLabels(1), TimeLabels(kStartHours, "(First day)")}));
  }
}

TEST_F(FrameTest, TemperatureAndRhLabelsForEveryScaleAndUnit) {
  for (std::uint32_t scale : {1u, 2u, 4u})
    for (bool fahrenheit : {true, false}) {
      SCOPED_TRACE("RH+T scale " + std::to_string(scale) + (fahrenheit ? " F" : " C"));
      dlg.m_rhtScale = scale;
      dlg.m_fahrenheit = fahrenheit;
      dlg.DrawChartFrame();
      ExpectLabels(canvas, Concat({Co2Labels(1), TempLabels(scale, fahrenheit), RhLabels(scale),
                                   TimeLabels(kStartHours, "(First day)")}));
    }
}

TEST_F(FrameTest, ScaleOutsideItsListLeavesThatBandsNumbersOut) {
  dlg.m_co2Scale = 3;
  dlg.m_rhtScale = 3;
  dlg.DrawChartFrame();
  // Temperature keeps no name or unit either; RH keeps its name and unit.
  ExpectLabels(canvas, Concat({RhLabels(3), TimeLabels(kStartHours, "(First day)")}));
}

struct DayCase {
  const char* name;
  std::uint32_t records;
  int dlHour;
  std::uint32_t page;
  std::vector<std::string> hours;
  std::string day;
};

TEST_F(FrameTest, HourAndDayLabelsFollowTheTimeBaseAndThePage) {
  const DayCase cases[] = {
      {"start 22:00", 0, 22, 0, {"22:00", "23:00", "0:00", "1:00", "2:00", "3:00", "4:00"}, "(First day)"},
      {"one day, start 4:00", 2880, 4, 0, {"4:00", "5:00", "6:00", "7:00", "8:00", "9:00", "10:00"}, "(1 day ago)"},
      {"one day, page 7", 2880, 4, 7, {"1:00", "2:00", "3:00", "4:00", "5:00", "6:00", "7:00"}, "(First day)"},
      {"three days", 8640, 10, 0, {"10:00", "11:00", "12:00", "13:00", "14:00", "15:00", "16:00"}, "(3 days ago)"},
  };
  for (const DayCase& c : cases) {
    SCOPED_TRACE(c.name);
    dlg.m_recordCount = c.records;
    dlg.m_dlHour = c.dlHour;
    dlg.m_page = c.page;
    dlg.DrawChartFrame();
    ExpectLabels(canvas, Concat({Co2Labels(1), TempLabels(1, true), RhLabels(1), TimeLabels(c.hours, c.day)}));
  }
}

TEST_F(FrameTest, SwitchingTheUnitChangesOnlyTheTemperatureLabels) {
  dlg.DrawChartFrame();
  std::vector<COLORREF> before;  // the bottom temperature number reaches into row 519
  const SIZE size = canvas.GetSurfaceSize();
  for (int y = 0; y < size.cy; ++y)
    for (int x = 0; x < size.cx; ++x) before.push_back(canvas.GetSurfacePixel(x, y));
  dlg.OnCelsius();
  EXPECT_FALSE(dlg.m_fahrenheit);
  int changed = 0;
  for (int y = 0; y < size.cy; ++y)
    for (int x = 0; x < size.cx; ++x)
      if (canvas.GetSurfacePixel(x, y) != before[static_cast<size_t>(y) * size.cx + x]) {
        ++changed;
        ASSERT_TRUE(x < 82 && y >= 407 && y < 520) << x << "," << y;
      }
  EXPECT_GT(changed, 0);
}
