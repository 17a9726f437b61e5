// The plot module's entries: the pages of a request drawn on one surface, each handed
// back as PNG; an overview drawn and handed back as PNG.
#include <string>
#include <utility>

#include "cli/plot/plot_module.h"
#include "cli/plot/plot_page.h"
#include "platform/image.h"

namespace {

int PlotPages(const cli::PlotRequest& request) {
  if (!AfxInitOffscreenDrawing()) return cli::kPlotNoDrawing;
  CPlotCanvas canvas;
  if (!canvas.CreateSurface(chart::kCanvasWidth, chart::kCanvasHeight)) return cli::kPlotNoSurface;
  chart::PageSettings settings = request.settings;
  std::string png;
  for (std::uint32_t i = 0; i < request.pageCount; ++i) {
    settings.page = request.pages[i];
    if (!cli::PlotPage(canvas, settings, request.timeBase, request.samples, request.stored, request.held, png))
      return cli::kPlotNoEncoding;
    request.takePage(request.context, i, png.data(), png.size());
  }
  return cli::kPlotDone;
}

int PlotOverview(const cli::OverviewRequest& request) {
  const chart::Overview overview = chart::OverviewOf(request.overview);
  chart::OverviewPageSettings settings;
  settings.fahrenheit = request.fahrenheit;
  settings.limits.assign(request.limits, request.limits + request.limitCount);
  settings.title = request.title ? request.title : "";
  if (!AfxInitOffscreenDrawing()) return cli::kPlotNoDrawing;
  std::string png;
  switch (cli::PlotOverviewPage(overview, settings, png)) {
    case cli::kPlotDone:
      break;
    case cli::kPlotNoSurface:
      return cli::kPlotNoSurface;
    default:
      return cli::kPlotNoEncoding;
  }
  request.takePng(request.context, png.data(), png.size());
  return cli::kPlotDone;
}

}  // namespace

// No exception leaves the module: the program has a C++ runtime of its own.
extern "C" __attribute__((visibility("default"))) int TamberlinPlotPages(const cli::PlotRequest* request) noexcept {
  if (!request || request->version != cli::kPlotModuleVersion) return cli::kPlotOtherVersion;
  try {
    return PlotPages(*request);
  } catch (...) {
    return cli::kPlotFailed;
  }
}

extern "C" __attribute__((visibility("default"))) int TamberlinPlotOverview(
    const cli::OverviewRequest* request) noexcept {
  if (!request || request->version != cli::kPlotModuleVersion) return cli::kPlotOtherVersion;
  try {
    return PlotOverview(*request);
  } catch (...) {
    return cli::kPlotFailed;
  }
}
