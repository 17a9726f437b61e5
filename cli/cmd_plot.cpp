// plot: the chart of a page as the dialog draws it at the given settings, as PNG.
#include <string>
#include <utility>
#include <vector>

#include "chart/chart_page.h"
#include "chart/chart_rules.h"
#include "chart/plot_canvas.h"
#include "cli/commands.h"
#include "platform/image.h"

namespace cli {

namespace {

// OUT.png → OUT-3.png
std::string PagePath(const std::string& output, std::uint32_t page) {
  std::string stem = output;
  const std::size_t slash = stem.rfind('/');
  const std::size_t dot = stem.rfind('.');
  std::string extension;
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) {
    extension = stem.substr(dot);
    stem.resize(dot);
  }
  return stem + "-" + std::to_string(page) + (extension.empty() ? ".png" : extension);
}

}  // namespace

std::string PlotPage(const logdata::RecordLog& log, const chart::PageSettings& settings, CPlotCanvas& canvas) {
  chart::DrawPage(canvas, settings, log.timeBase, log.samples(), log.storedCount());
  CImage image;
  CString png;
  if (!image.CreateFromDC(canvas.GetSurfaceDC(), chart::kCanvasWidth, chart::kCanvasHeight) ||
      !image.Save(png, ImageFormatPNG))
    Fail("the chart cannot be encoded as PNG");
  return std::move(png.str());
}

int RunPlot(const PlotOptions& options) {
  if (options.all && options.output == "-")
    UsageFail("--all writes a file for each page; -o - (standard output) takes one page");
  const logdata::RecordLog log = ReadLog(options.file, std::nullopt, true);
  const std::uint32_t last = chart::LastPage(log.storedCount(), kSamplesPerMinute);
  if (options.page && *options.page > last)
    UsageFail("--page " + std::to_string(*options.page) + ": " + options.file + " has pages 0 to " +
              std::to_string(last));

  std::vector<std::uint32_t> pages;
  if (options.all)
    for (std::uint32_t p = 0; p <= last; ++p) pages.push_back(p);
  else
    pages.push_back(options.page.value_or(0));
  std::vector<std::pair<std::string, std::string>> outputs;
  std::vector<std::string> paths;
  for (std::uint32_t p : pages) {
    paths.push_back(options.all ? PagePath(options.output, p) : options.output);
    outputs.emplace_back(paths.back(), std::string());
  }
  // Every target is looked at before any drawing: one in the way refuses them all.
  CheckOutputs(paths, options.force);

  if (!AfxInitOffscreenDrawing()) Fail("drawing cannot be set up");
  CPlotCanvas canvas;
  if (!canvas.CreateSurface(chart::kCanvasWidth, chart::kCanvasHeight)) Fail("the chart surface cannot be made");
  chart::PageSettings settings;
  settings.co2Scale = options.co2Scale;
  settings.rhtScale = options.rhtScale;
  settings.fahrenheit = !options.celsius;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    settings.page = pages[i];
    outputs[i].second = PlotPage(log, settings, canvas);
  }
  WriteOutputs(outputs, options.force);
  return 0;
}

}  // namespace cli
