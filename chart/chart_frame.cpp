// The chart frame: bands, axes, ticks, grid, scale numbers, channel names and units,
// hour labels and the day label.
#include <cstdint>

#include "chart/chart_page.h"
#include "chart/chart_rules.h"
#include "chart/plot_canvas.h"

namespace {

inline constexpr COLORREF kLineColor = 0xFFFFFF;
inline constexpr COLORREF kCo2LabelColor = 0x00FF00;
inline constexpr COLORREF kTempLabelColor = 0x0000FF;
inline constexpr COLORREF kRhLabelColor = 0xDCA000;
inline constexpr int kNumberFont = 100;   // 10 pt: scale numbers and time labels
inline constexpr int kChannelFont = 120;  // 12 pt: channel names and units
inline constexpr int kTimeLabelRow = 622;

struct Label {
  int x;
  const char* text;
};

// CO2 scale numbers at rows 5, 79, 159, 239, 319, then the unit at row 175.
struct Co2Labels {
  std::uint32_t scale;
  Label numbers[5];
  Label unit;
};
inline constexpr int kCo2NumberRows[5] = {5, 79, 159, 239, 319};
inline constexpr Co2Labels kCo2Labels[] = {
    {1, {{60, "5%"}, {60, "4%"}, {60, "3%"}, {60, "2%"}, {60, "1%"}}, {14, "%"}},
    {5, {{60, "1%"}, {50, "8000"}, {50, "6000"}, {50, "4000"}, {50, "2000"}}, {5, "PPM"}},
    {10, {{50, "5000"}, {50, "4000"}, {50, "3000"}, {50, "2000"}, {50, "1000"}}, {5, "PPM"}},
    {25, {{50, "2000"}, {50, "1600"}, {50, "1200"}, {50, "800"}, {50, "400"}}, {5, "PPM"}},
};

// Temperature numbers at the band's top, middle and bottom (rows 407, 452, 502).
struct TempLabels {
  std::uint32_t scale;
  bool fahrenheit;
  Label numbers[3];
};
inline constexpr int kTempNumberRows[3] = {407, 452, 502};
inline constexpr TempLabels kTempLabels[] = {
    {1, true, {{54, "132"}, {60, "82"}, {60, "32"}}}, {1, false, {{60, "56"}, {60, "28"}, {64, "0"}}},
    {2, true, {{54, "107"}, {60, "82"}, {60, "57"}}}, {2, false, {{60, "42"}, {60, "28"}, {60, "14"}}},
    {4, true, {{60, "95"}, {60, "82"}, {60, "69"}}},  {4, false, {{60, "35"}, {60, "28"}, {60, "21"}}},
};

// Relative-humidity numbers at rows 515, 557, 607.
struct RhLabels {
  std::uint32_t scale;
  Label numbers[3];
};
inline constexpr int kRhNumberRows[3] = {515, 557, 607};
inline constexpr RhLabels kRhLabels[] = {
    {1, {{47, "100%"}, {51, "50%"}, {60, "0%"}}},
    {2, {{51, "75%"}, {51, "50%"}, {51, "25%"}}},
    {4, {{43, "62.5%"}, {51, "50%"}, {43, "37.5%"}}},
};

// Drawing helpers in the frame's own terms: a column from row a to row b, a row from
// column a to column b (both inclusive), a dashed grid row.
struct FramePen {
  CPlotCanvas& canvas;
  void column(int x, int a, int b) const { canvas.PixelLine(x - 1, x, a, b, kLineColor); }
  void line(int x1, int x2, int y1, int y2) const { canvas.PixelLine(x1, x2, y1, y2, kLineColor); }
  void dashes(int y) const { canvas.DottedLine(chart::kLeftAxis, chart::kRightAxis, y, y, 0, kLineColor); }
  void numbers() const {
    canvas.SetLabelColor(kLineColor);
    canvas.SetLabelFont(kNumberFont);
  }
};

// Hour ticks (9 pixels) and half-hour ticks (5 pixels) along a horizontal border,
// reaching into the band: downwards for sign +1, upwards for sign -1.
void BorderTicks(const FramePen& pen, std::uint32_t s, int row, int sign) {
  const int n = static_cast<int>(12 / s);
  for (int i = 1; i <= n; ++i) pen.column(chart::kLeftAxis + 60 * static_cast<int>(s) * i, row, row + sign * 8);
  for (int k = 1; k <= n; ++k) pen.column(chart::kLeftAxis + static_cast<int>(s) * (60 * k - 30), row, row + sign * 4);
}

// Short ticks reach 4 pixels into the margin, long ticks 8.
inline constexpr int kShortTick = 4;
inline constexpr int kLongTick = 8;

// The temperature and RH bands share one frame shape: long ticks every 10 rows from
// the bottom, short ticks half-way between them.
void SmallBandFrame(const FramePen& pen, std::uint32_t s, int top, int bottom) {
  using chart::kBandTickStep;
  using chart::kLeftAxis;
  using chart::kRightAxis;
  const int ticks = (bottom - top) / kBandTickStep;
  const int half = kBandTickStep / 2;
  // Both axes carry the same ticks, reaching into the margin left of the axis.
  const auto axisTicks = [&](int axis) {
    for (int j = 1; j <= ticks; ++j) {
      const int y = bottom + half - kBandTickStep * j;
      pen.line(axis, axis - kShortTick, y, y);
    }
    for (int j = 1; j <= ticks; ++j) {
      const int y = bottom - kBandTickStep * j;
      pen.line(axis, axis - kLongTick, y, y);
    }
  };
  pen.line(kLeftAxis, kRightAxis, bottom, bottom);
  BorderTicks(pen, s, bottom, -1);
  pen.line(kLeftAxis - 1, kLeftAxis, top, bottom);
  axisTicks(kLeftAxis);
  pen.line(kLeftAxis, kRightAxis, top, top);
  BorderTicks(pen, s, top, +1);
  pen.line(kRightAxis - 1, kRightAxis, top, bottom);
  axisTicks(kRightAxis);
}

CString HourLabel(std::uint32_t hour) {
  CString text;
  text.Format("%d:00", static_cast<int>(hour % 24));
  return text;
}

}  // namespace

namespace chart {

void DrawFrame(CPlotCanvas& canvas, const PageSettings& settings, const TimeBase& timeBase) {
  const FramePen pen{canvas};
  const std::uint32_t s = settings.samplesPerMinute ? settings.samplesPerMinute : 2;  // never 0 in practice
  const auto gridRow = [](int j) { return kCo2Bottom - kCo2GridStep * j; };

  canvas.Clear();

  // CO2 band: bottom border with its ticks, left axis and left ticks.
  pen.line(kLeftAxis, kRightAxis, kCo2Bottom, kCo2Bottom);
  BorderTicks(pen, s, kCo2Bottom, -1);
  pen.line(kLeftAxis - 1, kLeftAxis, kCo2Top, kCo2Bottom);
  for (int j = 1; j <= (kCo2Bottom - kCo2Top) / kCo2LeftTickStep; ++j) {
    const int y = kCo2Bottom - kCo2LeftTickStep * j;
    pen.line(kLeftAxis, kLeftAxis - kShortTick, y, y);
  }
  for (int j = 1; j <= kCo2GridRows; ++j) pen.line(kLeftAxis, kLeftAxis - kLongTick, gridRow(j), gridRow(j));

  // CO2 scale numbers, name and unit.
  pen.numbers();
  for (const Co2Labels& labels : kCo2Labels) {
    if (labels.scale != settings.co2Scale) continue;
    for (int r = 0; r < 5; ++r) canvas.TextAt(labels.numbers[r].x, kCo2NumberRows[r], labels.numbers[r].text);
    canvas.SetLabelColor(kCo2LabelColor);
    canvas.SetLabelFont(kChannelFont);
    canvas.TextAt(5, 155, "CO2");
    canvas.TextAt(labels.unit.x, 175, labels.unit.text);
  }
  pen.numbers();

  // CO2 band: grid, top border, right axis and right ticks.
  for (int j = 1; j <= kCo2GridRows; ++j) pen.dashes(gridRow(j));
  pen.line(kLeftAxis, kRightAxis, kCo2Top, kCo2Top);
  pen.line(kRightAxis - 1, kRightAxis, kCo2Top, kCo2Bottom);
  // The right ticks come after the grid and set their pixels over its dashes.
  for (int j = 1; j <= (kCo2Bottom - kCo2Top) / kCo2RightTickStep; ++j) {
    const int y = kCo2Bottom - kCo2RightTickStep * j;
    pen.line(kRightAxis, kRightAxis - kShortTick, y, y);
  }
  for (int j = 1; j <= kCo2GridRows; ++j) pen.line(kRightAxis, kRightAxis - kLongTick, gridRow(j), gridRow(j));

  // Temperature band and its labels.
  SmallBandFrame(pen, s, kTempTop, kTempBottom);
  for (const TempLabels& labels : kTempLabels) {
    if (labels.scale != settings.rhtScale || labels.fahrenheit != settings.fahrenheit) continue;
    for (int r = 0; r < 3; ++r) canvas.TextAt(labels.numbers[r].x, kTempNumberRows[r], labels.numbers[r].text);
    canvas.SetLabelColor(kTempLabelColor);
    canvas.SetLabelFont(kChannelFont);
    canvas.TextAt(5, 450, "Temp");
    canvas.TextAt(15, 470, settings.fahrenheit ? "F" : "C");
  }
  pen.numbers();

  // Relative-humidity band and its labels; name and unit for every scale.
  SmallBandFrame(pen, s, kRhTop, kRhBottom);
  for (const RhLabels& labels : kRhLabels) {
    if (labels.scale != settings.rhtScale) continue;
    for (int r = 0; r < 3; ++r) canvas.TextAt(labels.numbers[r].x, kRhNumberRows[r], labels.numbers[r].text);
  }
  canvas.SetLabelColor(kRhLabelColor);
  canvas.SetLabelFont(kChannelFont);
  canvas.TextAt(15, 545, "RH");
  canvas.TextAt(15, 565, "%");
  pen.numbers();

  // Hour labels and the day label of the page's first hour.
  const std::uint32_t base = 3 * settings.page + timeBase.startHour;
  const FirstHourLabels first = FirstHourOfPage(settings.page, timeBase);
  const int hourColumns = 60 * static_cast<int>(s);
  canvas.TextAt(74, kTimeLabelRow, first.hour);
  canvas.TextAt(111, kTimeLabelRow, first.day);
  for (int k = 1; k <= 5; ++k) canvas.TextAt(hourColumns * k + kLeftAxis - 16, kTimeLabelRow, HourLabel(base + k));
  // The last label stands one pixel further left, so that it ends inside the surface.
  canvas.TextAt(hourColumns * 6 + kLeftAxis - 17, kTimeLabelRow, HourLabel(base + 6));
}

FirstHourLabels FirstHourOfPage(std::uint32_t page, const TimeBase& timeBase) {
  const std::uint32_t base = 3 * page + timeBase.startHour;
  const std::uint32_t days = timeBase.spanDays - base / 24;
  FirstHourLabels labels{HourLabel(base), CString()};
  if (days == 0)
    labels.day = "(First day)";
  else if (days == 1)
    labels.day.Format("(%d day ago)", static_cast<int>(days));
  else
    labels.day.Format("(%d days ago)", static_cast<int>(days));
  return labels;
}

}  // namespace chart
