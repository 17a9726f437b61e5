// plot: the chart of a page as the dialog draws it at the given settings, as PNG.
#include <string>
#include <utility>
#include <vector>

#include <ctime>

#include "chart/chart_page.h"
#include "chart/overview_page.h"
#include "chart/chart_rules.h"
#include "chart/plot_canvas.h"
#include "cli/commands.h"
#include "platform/image.h"
#include "web/file_source.h"

namespace cli {

namespace {

// The digits of a page's number in the names --all gives: as many as the last page of
// a full store has, so that the names of any log's pages sort in page order.
std::size_t PageDigits() { return std::to_string(chart::LastPage(kSampleCapacity, 2)).size(); }

// OUT.png → OUT-003.png
std::string PagePath(const std::string& output, std::uint32_t page) {
  std::string stem = output;
  const std::size_t slash = stem.rfind('/');
  const std::size_t dot = stem.rfind('.');
  std::string extension;
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) {
    extension = stem.substr(dot);
    stem.resize(dot);
  }
  std::string number = std::to_string(page);
  number.insert(0, PageDigits() > number.size() ? PageDigits() - number.size() : 0, '0');
  return stem + "-" + number + (extension.empty() ? ".png" : extension);
}

// "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM", local time, as an instant.
chart::Instant LocalInstant(const std::string& option, const std::string& text) {
  const auto date = logdata::ParseDate(text.substr(0, 10));
  int hour = 0, minute = 0;
  const bool timed = text.size() == 16 && text[10] == 'T' && std::sscanf(text.c_str() + 11, "%2d:%2d", &hour, &minute) == 2 &&
                     text[13] == ':' && hour < 24 && minute < 60;
  if (!date || (text.size() != 10 && !timed))
    UsageFail(option + ": \"" + text + "\" is not a date YYYY-MM-DD or a time YYYY-MM-DDTHH:MM");
  std::tm local{};
  local.tm_year = date->year - 1900;
  local.tm_mon = date->month - 1;
  local.tm_mday = date->day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_isdst = -1;
  return static_cast<chart::Instant>(std::mktime(&local));
}

// The overview of a span of the log, as PNG.
int PlotOverview(const PlotOptions& options) {
  if (options.from.empty() || options.to.empty()) UsageFail("--from and --to go together");
  const chart::Instant from = LocalInstant("--from", options.from);
  const chart::Instant to = LocalInstant("--to", options.to);
  if (to <= from) UsageFail("--to must be later than --from");
  CheckOutputFree(options.output, options.force);
  web::CFileSource source;
  std::string reason;
  if (!source.Load({options.file}, options.date, reason)) Fail(reason);
  chart::COverviewBuilder builder(from, to, chart::kOverviewColumns);
  source.Samples("1", from, to, [&](std::span<const chart::OverviewSample> b) { builder.Add(b); });
  chart::OverviewPageSettings settings;
  settings.fahrenheit = options.fahrenheit;
  settings.title = source.Meters().front().name + ", " + options.from + " to " + options.to + " (" +
                   std::to_string(builder.Result().samples) + " samples)";

  if (!AfxInitOffscreenDrawing()) Fail("drawing cannot be set up");
  CPlotCanvas canvas;
  if (!canvas.CreateSurface(chart::kOverviewWidth, chart::kOverviewHeight)) Fail("the chart surface cannot be made");
  chart::DrawOverviewPage(canvas, builder.Result(), settings);
  CImage image;
  CString png;
  if (!image.CreateFromDC(canvas.GetSurfaceDC(), chart::kOverviewWidth, chart::kOverviewHeight) ||
      !image.Save(png, ImageFormatPNG))
    Fail("the chart cannot be encoded as PNG");
  WriteOutputs({{options.output, std::move(png.str())}}, options.force);
  return 0;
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
  if (!options.from.empty() || !options.to.empty()) return PlotOverview(options);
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
  for (std::uint32_t p : pages)
    outputs.emplace_back(options.all ? PagePath(options.output, p) : options.output, std::string());
  // Refused before any drawing when an output is in the way.
  for (const auto& [path, bytes] : outputs) CheckOutputFree(path, options.force);

  if (!AfxInitOffscreenDrawing()) Fail("drawing cannot be set up");
  CPlotCanvas canvas;
  if (!canvas.CreateSurface(chart::kCanvasWidth, chart::kCanvasHeight)) Fail("the chart surface cannot be made");
  chart::PageSettings settings;
  settings.co2Scale = options.co2Scale;
  settings.rhtScale = options.rhtScale;
  settings.fahrenheit = options.fahrenheit;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    settings.page = pages[i];
    outputs[i].second = PlotPage(log, settings, canvas);
  }
  WriteOutputs(outputs, options.force);
  return 0;
}

}  // namespace cli
