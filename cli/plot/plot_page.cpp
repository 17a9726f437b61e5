// One chart page, drawn and encoded as PNG.
#include "cli/plot/plot_page.h"

#include <utility>

#include "cli/plot/plot_module.h"
#include "platform/image.h"

namespace cli {

bool PlotPage(CPlotCanvas& canvas, const chart::PageSettings& settings, const TimeBase& timeBase,
              const logdata::Samples& samples, std::uint32_t stored, const std::uint8_t* held, std::string& png) {
  chart::DrawPage(canvas, settings, timeBase, samples, stored, held);
  CImage image;
  CString bytes;
  if (!image.CreateFromDC(canvas.GetSurfaceDC(), chart::kCanvasWidth, chart::kCanvasHeight) ||
      !image.Save(bytes, ImageFormatPNG))
    return false;
  png = std::move(bytes.str());
  return true;
}

int PlotOverviewPage(const chart::Overview& overview, const chart::OverviewPageSettings& settings, std::string& png) {
  CPlotCanvas canvas;
  if (!canvas.CreateSurface(chart::kOverviewWidth, chart::kOverviewHeight)) return kPlotNoSurface;
  chart::DrawOverviewPage(canvas, overview, settings);
  CImage image;
  CString bytes;
  if (!image.CreateFromDC(canvas.GetSurfaceDC(), chart::kOverviewWidth, chart::kOverviewHeight) ||
      !image.Save(bytes, ImageFormatPNG))
    return kPlotNoEncoding;
  png = std::move(bytes.str());
  return kPlotDone;
}

}  // namespace cli
