// One chart page drawn as the dialog draws it and encoded as PNG: the work of the plot
// module, and of the benchmark that times it in the same process.
#pragma once

#include <cstdint>
#include <string>

#include "chart/chart_page.h"
#include "chart/plot_canvas.h"
#include "logdata/sample_store.h"

namespace cli {

// Draws the page of settings on canvas (a surface of the chart's size) and puts its
// PNG bytes into png. held marks the gaps of a range of the archive (or is null), as
// DrawPage takes it. False when the surface cannot be copied or encoded.
bool PlotPage(CPlotCanvas& canvas, const chart::PageSettings& settings, const TimeBase& timeBase,
              const logdata::Samples& samples, std::uint32_t stored, const std::uint8_t* held, std::string& png);

}  // namespace cli
