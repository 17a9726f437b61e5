// Open of a full-capacity data file through the dialog's own Open handler, against the
// floor of any reader: the same file read into memory and its CR LF counted (SSE2);
// and, for history, against the earlier floor that counts them with memchr.
#include <benchmark/benchmark.h>
#include <string>
#include <vector>

#include "bench/bench_support.h"

namespace {

void BM_OpenFullDataFile(benchmark::State& state) {
  CLoggerDlg& dlg = bench::WindowedDialog();
  const std::string path = bench::TempDir() + "/full.txt";
  const std::string bytes = bench::DataFile(bench::kFullLog, 14, 0, 0);
  bench::WriteFile(path, bytes);
  bench::AnswerFileDialogsWith(path);

  std::vector<double> subject, redraw;
  bench::Floors floors;
  for (auto _ : state) {
    const bool counted = floors.Measure(path);
    const double t0 = bench::WallSeconds();
    dlg.OnOpen();
    const double t1 = bench::WallSeconds();
    // Open ends with a chart redraw; timed once more on its own to show its share.
    dlg.RedrawChart();
    const double t2 = bench::WallSeconds();
    subject.push_back(t1 - t0);
    redraw.push_back(t2 - t1);
    state.SetIterationTime(t1 - t0);
    if (!counted) {
      state.SkipWithError("a floor did not count the file's lines");
      break;
    }
  }
  bench::AnswerFileDialogsWith("");
  // The handler must really have read the file, or the ratio means nothing.
  if (dlg.m_recordCount != bench::kFullLog || dlg.m_saveText.str() != bytes || dlg.m_co2[bench::kFullLog - 1] == 0) {
    state.SkipWithError("Open did not load the file");
    return;
  }
  const double s = bench::Median(subject);
  state.counters["open_ms"] = s * 1e3;
  const double f = floors.Report(state, s, 5);
  state.counters["redraw_ms"] = bench::Median(redraw) * 1e3;
  state.counters["ratio_reading_only"] = (s - bench::Median(redraw)) / f;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_OpenFullDataFile)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
