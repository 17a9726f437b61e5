// One chart page drawn as the dialog draws it, or an overview page, encoded as PNG: the
// work of the plot module, and of the benchmarks that time it in the same process.
#pragma once

#include <cstdint>
#include <string>

#include "chart/chart_page.h"
#include "chart/overview_page.h"
#include "chart/plot_canvas.h"
#include "logdata/sample_store.h"

namespace cli {

// Draws the page of settings on canvas (a surface of the chart's size) and puts its
// PNG bytes into png. held marks the gaps of a range of the archive (or is null), as
// DrawPage takes it. False when the surface cannot be copied or encoded.
bool PlotPage(CPlotCanvas& canvas, const chart::PageSettings& settings, const TimeBase& timeBase,
              const logdata::Samples& samples, std::uint32_t stored, const std::uint8_t* held, std::string& png);

// Draws the overview page on a surface of its own and puts its PNG bytes into png: a
// PlotStatus (cli/plot/plot_module.h), kPlotDone, kPlotNoSurface or kPlotNoEncoding.
// Drawing must be set up (AfxInitOffscreenDrawing).
int PlotOverviewPage(const chart::Overview& overview, const chart::OverviewPageSettings& settings, std::string& png);

}  // namespace cli
