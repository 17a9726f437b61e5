// The drawing of one chart page onto a canvas, without the dialog: the frame with its
// labels for the page's settings, then the three traces of the page's samples. The
// dialog's redraw and the command line's plot both draw a page through DrawPage, so a
// new chart element is added in one place.
#pragma once

#include <cstdint>

#include "chart/plot_canvas.h"
#include "logdata/sample_store.h"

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
// With held (stored entries), a sample whose entry is 0 is a gap (a range of the
// archive): the segments on either side of it are not drawn.
void DrawTraces(CPlotCanvas& canvas, const PageSettings& settings, const TimeBase& timeBase,
                const logdata::Samples& samples, std::uint32_t stored, const std::uint8_t* held = nullptr);

// A whole page: the frame, then the traces.
inline void DrawPage(CPlotCanvas& canvas, const PageSettings& settings, const TimeBase& timeBase,
                     const logdata::Samples& samples, std::uint32_t stored, const std::uint8_t* held = nullptr) {
  DrawFrame(canvas, settings, timeBase);
  DrawTraces(canvas, settings, timeBase, samples, stored, held);
}

// The canvas's size on the dialog: the chart area less its sunken edge.
inline constexpr int kCanvasWidth = 836;
inline constexpr int kCanvasHeight = 701;

}  // namespace chart
