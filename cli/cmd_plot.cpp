// plot: the chart of a page as the dialog draws it at the given settings, as PNG,
// drawn by the plot module that lies beside the program.
#include <string>
#include <utility>
#include <vector>

#include "chart/chart_rules.h"
#include "cli/commands.h"
#include "cli/plot/plot_module.h"
#include "platform/library.h"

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

// The plot module's path: the program's own library folder (<exe dir>/../lib/tamberlin,
// in the build tree as installed), and nowhere else.
std::string PlotModulePath() {
  const CString program = AfxGetModulePath(nullptr);
  const int slash = program.ReverseFind('/');
  if (slash < 0) Fail("drawing cannot be set up: the program's own folder is unknown");
  return program.Left(slash).str() + "/../lib/tamberlin/" + kPlotModuleName;
}

// Loaded once and kept to the end.
PlotPagesEntry LoadPlotModule(const std::string& path) {
  HMODULE module = LoadLibrary(path.c_str());
  if (!module) Fail("drawing cannot be set up: " + path + " is missing or cannot be loaded");
  auto entry = reinterpret_cast<PlotPagesEntry>(GetProcAddress(module, kPlotModuleEntry));
  if (!entry) Fail("drawing cannot be set up: " + path + " is no plot module");
  return entry;
}

// The pages as the module hands them over. Nothing may be thrown back into the module
// (it has a C++ runtime of its own): a page that finds no memory is noted instead.
struct TakenPages {
  std::vector<std::pair<std::string, std::string>>& outputs;
  bool outOfMemory = false;
};

void TakePage(void* context, std::uint32_t index, const char* png, std::size_t size) noexcept {
  auto& taken = *static_cast<TakenPages*>(context);
  try {
    taken.outputs[index].second.assign(png, size);
  } catch (...) {
    taken.outOfMemory = true;
  }
}

}  // namespace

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

  PlotRequest request;
  request.settings.co2Scale = options.co2Scale;
  request.settings.rhtScale = options.rhtScale;
  request.settings.fahrenheit = options.fahrenheit;
  request.timeBase = log.timeBase;
  request.samples = log.samples();
  request.stored = log.storedCount();
  request.pages = pages.data();
  request.pageCount = static_cast<std::uint32_t>(pages.size());
  TakenPages taken{outputs};
  request.takePage = TakePage;
  request.context = &taken;
  const std::string modulePath = PlotModulePath();
  switch (LoadPlotModule(modulePath)(&request)) {
    case kPlotDone:
      break;
    case kPlotOtherVersion:
      Fail("drawing cannot be set up: " + modulePath + " belongs to another version of the program");
    case kPlotNoDrawing:
      Fail("drawing cannot be set up");
    case kPlotNoSurface:
      Fail("the chart surface cannot be made");
    case kPlotNoEncoding:
      Fail("the chart cannot be encoded as PNG");
    default:
      Fail("the chart cannot be drawn: not enough memory");
  }
  if (taken.outOfMemory) Fail("the chart cannot be drawn: not enough memory");
  WriteOutputs(outputs, options.force);
  return 0;
}

}  // namespace cli
