// What tamberlin-log hands the module that draws its pages and overviews (lib/tamberlin/
// libtamberlin-plot.so beside the program), and what it gets back. Only plot draws,
// and drawing needs Qt: in the module, the other commands load none of it. The module
// has a C++ runtime of its own: the requests hold plain data only, and nothing
// allocated on one side is freed on the other.
#pragma once

#include <cstddef>
#include <cstdint>

#include "chart/chart_page.h"
#include "chart/overview.h"
#include "logdata/sample_store.h"

namespace cli {

// The module's file name and its entry points.
inline constexpr char kPlotModuleName[] = "libtamberlin-plot.so";
inline constexpr char kPlotModuleEntry[] = "TamberlinPlotPages";
inline constexpr char kPlotOverviewEntry[] = "TamberlinPlotOverview";
// Raised whenever PlotRequest or OverviewRequest changes: a module of another build
// refuses the request.
inline constexpr std::uint32_t kPlotModuleVersion = 3;

// The pages of a log to draw, as the dialog draws them at the settings given.
struct PlotRequest {
  std::uint32_t version = kPlotModuleVersion;
  chart::PageSettings settings;  // its page is ignored: pages lists them
  TimeBase timeBase;
  logdata::Samples samples{};
  std::uint32_t stored = 0;
  const std::uint8_t* held = nullptr;  // stored entries, 0 for a gap (a range of the archive), or none
  const std::uint32_t* pages = nullptr;
  std::uint32_t pageCount = 0;
  // Called with the PNG bytes of pages[index], in the order of pages; it must not throw.
  void (*takePage)(void* context, std::uint32_t index, const char* png, std::size_t size) = nullptr;
  void* context = nullptr;
};

// An overview (chart/overview.h) to draw as the overview page (chart/overview_page.h).
struct OverviewRequest {
  std::uint32_t version = kPlotModuleVersion;
  chart::OverviewView overview;
  bool fahrenheit = false;
  const std::uint32_t* limits = nullptr;  // CO2 limits in ppm
  std::uint32_t limitCount = 0;
  const char* title = "";
  // Called once with the PNG bytes; it must not throw.
  void (*takePng)(void* context, const char* png, std::size_t size) = nullptr;
  void* context = nullptr;
};

// How drawing the pages or the overview ended.
enum PlotStatus : int {
  kPlotDone = 0,
  kPlotOtherVersion,  // the module is of another build than the program
  kPlotNoDrawing,     // drawing cannot be set up
  kPlotNoSurface,     // no surface of the chart's size
  kPlotNoEncoding,    // a page cannot be encoded as PNG
  kPlotFailed,        // drawing failed otherwise (out of memory)
};

using PlotPagesEntry = int (*)(const PlotRequest* request);
using PlotOverviewEntry = int (*)(const OverviewRequest* request);

}  // namespace cli
