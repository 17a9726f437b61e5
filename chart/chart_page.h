// The drawing of one chart page onto a canvas, without the dialog: the frame with its
// labels for the page's settings, then the three traces of the page's samples. The
// dialog's DrawChartFrame and RedrawChart and the command line's plot draw through these.
#pragma once

#include <cstdint>

#include "chart/plot_canvas.h"
#include "logdata/log_store.h"

namespace chart {

// What a page shows: the settings and the time base of the log.
struct PageSettings {
  std::uint32_t samplesPerMinute = 2;
  std::uint32_t co2Scale = 1;
  std::uint32_t rhtScale = 1;
  bool fahrenheit = true;
  std::uint32_t page = 0;
};

// Clears the canvas and draws the bands, ticks, grid, scale numbers, names, units,
// hour labels and day label.
void DrawFrame(CPlotCanvas& canvas, const PageSettings& settings, const TimeBase& timeBase);

// The labels under the left axis: the page's first full hour ("14:00") and how many
// days before the download's day it lies ("(1 day ago)").
struct FirstHourLabels {
  CString hour;
  CString day;
};
FirstHourLabels FirstHourOfPage(std::uint32_t page, const TimeBase& timeBase);

// Draws the traces of the page over the frame; stored is the number of samples held.
void DrawTraces(CPlotCanvas& canvas, const PageSettings& settings, const TimeBase& timeBase, const std::int32_t* co2,
                const std::int32_t* tempF10, const std::int32_t* rh10, std::uint32_t stored);

// The canvas's size on the dialog: the chart area less its sunken edge.
inline constexpr int kCanvasWidth = 836;
inline constexpr int kCanvasHeight = 701;

}  // namespace chart
