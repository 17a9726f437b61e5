// One chart page, drawn and encoded as PNG.
#include "cli/plot/plot_page.h"

#include <utility>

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

}  // namespace cli
