// tamberlin-log's export and stats of a full-capacity data file against the floor of
// any reader (the file read and its lines counted), side by side in one run; and plot
// --all, whose time per page must not grow with the log.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "chart/chart_page.h"
#include "chart/chart_rules.h"
#include "cli/commands.h"
#include "cli/plot/plot_page.h"
#include "export/formats.h"
#include "platform/image.h"

namespace {

const std::string& FullLogPath() {
  static const std::string path = [] {
    // Named as Save names it, so that export and stats give real dates.
    const std::string p = bench::TempDir() + "/2026-12-18-14-00-05.txt";
    bench::WriteFile(p, bench::DataFile(bench::kFullLog, 14, 0, 0));
    return p;
  }();
  return path;
}

// work is timed; check, which looks at what work left, is not.
template <class Work, class Check>
void AgainstTheFloor(benchmark::State& state, Work work, Check check) {
  const std::string& path = FullLogPath();
  std::vector<double> subject, floor;
  std::string buffer;
  std::size_t outBytes = 0;
  for (auto _ : state) {
    const double t0 = bench::WallSeconds();
    const long lines = bench::ReadAndCountLines(path, buffer);
    const double t1 = bench::WallSeconds();
    outBytes = work(path);
    const double t2 = bench::WallSeconds();
    check();
    benchmark::DoNotOptimize(lines);
    floor.push_back(t1 - t0);
    subject.push_back(t2 - t1);
    state.SetIterationTime(t2 - t1);
    if (lines != static_cast<long>(bench::kFullLog) + 1) {
      state.SkipWithError("the floor did not count the file's lines");
      return;
    }
  }
  const double s = bench::Median(subject), f = bench::Median(floor);
  state.counters["subject_ms"] = s * 1e3;
  state.counters["floor_ms"] = f * 1e3;
  state.counters["ratio"] = s / f;
  state.counters["goal"] = 3;
  state.counters["output_bytes"] = static_cast<double>(outBytes);
}

// The command's work up to its output in memory; writing it to disk is the disk's.
// Both sides keep their buffers from one iteration to the next, as the floor does.
void BM_ExportFullLog(benchmark::State& state) {
  logdata::RecordLog log;
  std::string reason;
  std::string text;
  AgainstTheFloor(
      state,
      [&](const std::string& path) {
        logdata::ReadRecordLog(log, path, std::nullopt, false, reason);
        exports::FindExportFormat("csv")->write(log, exports::ExportSettings{}, text);
        return text.size();
      },
      [&] {
        if (log.records.size() != bench::kFullLog || text.find("2026-12-18T13:59:30") == std::string::npos)
          state.SkipWithError("export did not give every record with its date");
      });
}
BENCHMARK(BM_ExportFullLog)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_StatsFullLog(benchmark::State& state) {
  logdata::RecordLog log;
  std::string reason;
  std::string text;
  AgainstTheFloor(
      state,
      [&](const std::string& path) {
        logdata::ReadRecordLog(log, path, std::nullopt, false, reason);
        text = cli::StatsText(log, {1000, 1400}, false);
        return text.size();
      },
      [&] {
        if (text.find("whole log: 65520 records") == std::string::npos)
          state.SkipWithError("stats did not count the log");
      });
}
BENCHMARK(BM_StatsFullLog)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// plot --all at a quarter, half and full capacity, interleaved: the time per page at
// each size. Equal times per page (page_ratio 1) mean linear in the number of pages.
void BM_PlotAllLinearity(benchmark::State& state) {
  AfxInitOffscreenDrawing();
  const std::uint32_t sizes[3] = {bench::kFullLog / 4, bench::kFullLog / 2, bench::kFullLog};
  std::vector<std::string> paths;
  for (std::uint32_t n : sizes) {
    paths.push_back(bench::TempDir() + "/plot-" + std::to_string(n) + ".txt");
    bench::WriteFile(paths.back(), bench::DataFile(n, 14, 0, 0));
  }
  CPlotCanvas canvas;
  canvas.CreateSurface(chart::kCanvasWidth, chart::kCanvasHeight);
  std::vector<double> perPage[3];
  double pages[3] = {};
  for (auto _ : state) {
    double total = 0;
    for (int i = 0; i < 3; ++i) {
      const double t0 = bench::WallSeconds();
      const logdata::RecordLog log = cli::ReadLog(paths[static_cast<std::size_t>(i)], std::nullopt, true);
      const std::uint32_t last = chart::LastPage(sizes[i], 2);
      chart::PageSettings settings;
      std::size_t bytes = 0;
      std::string png;
      for (std::uint32_t p = 0; p <= last; ++p) {
        settings.page = p;
        cli::PlotPage(canvas, settings, log.timeBase, log.samples(), log.storedCount(), png);
        bytes += png.size();
      }
      const double t1 = bench::WallSeconds();
      benchmark::DoNotOptimize(bytes);
      pages[i] = last + 1;
      perPage[i].push_back((t1 - t0) / pages[i]);
      total += t1 - t0;
    }
    state.SetIterationTime(total);
  }
  const double m[3] = {bench::Median(perPage[0]), bench::Median(perPage[1]), bench::Median(perPage[2])};
  state.counters["pages_full"] = pages[2];
  state.counters["ms_per_page_quarter"] = m[0] * 1e3;
  state.counters["ms_per_page_half"] = m[1] * 1e3;
  state.counters["ms_per_page_full"] = m[2] * 1e3;
  state.counters["page_ratio"] = m[2] / m[0];
}
BENCHMARK(BM_PlotAllLinearity)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
