// The end of a download (time base, data file text, chart) against counting the lines
// of the raw log it works from with memchr, at three log sizes; and a chart redraw against one clear of the
// canvas surface.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_support.h"

namespace {

constexpr COLORREF kCo2Colour = 0x32A000;
constexpr COLORREF kTempColour = 0x323CBE;
constexpr COLORREF kRhColour = 0x96A01E;

// Columns of the surface that hold at least one pixel of the colour.
int ColumnsWithColour(const CPlotCanvas& canvas, COLORREF colour) {
  const SIZE size = canvas.GetSurfaceSize();
  int columns = 0;
  for (int x = 0; x < size.cx; ++x) {
    for (int y = 0; y < size.cy; ++y) {
      if (canvas.GetSurfacePixel(x, y) == colour) {
        ++columns;
        break;
      }
    }
  }
  return columns;
}

void BM_DownloadEnd(benchmark::State& state) {
  const auto n = static_cast<std::uint32_t>(state.range(0));
  CLoggerDlg& dlg = bench::WindowedDialog();
  bench::LoadFinishedDownload(dlg, n, 14, 0, 0);
  const CString raw = dlg.m_rawLog;

  std::vector<double> subject, floor, build, redraw;
  for (auto _ : state) {
    const double t0 = bench::WallSeconds();
    const long lines = bench::CountLines(raw.str());
    benchmark::DoNotOptimize(lines);
    const double t1 = bench::WallSeconds();
    dlg.m_rawLog = raw;  // the ending consumes the raw log
    dlg.m_rawLogPos = 0;
    const double t2 = bench::WallSeconds();
    dlg.computeTimeBase();
    dlg.buildSaveText();
    const double tb = bench::WallSeconds();
    dlg.RedrawChart();
    const double t3 = bench::WallSeconds();
    floor.push_back(t1 - t0);
    subject.push_back(t3 - t2);
    build.push_back(tb - t2);
    redraw.push_back(t3 - tb);
    state.SetIterationTime(t3 - t2);
  }
  const bool textOk = dlg.m_saveText.str() == bench::DataFile(n, 14, 0, 0);
  if (!textOk) std::fprintf(stderr, "bench: the data file text built for %u records is not the expected one\n", n);
  const double s = bench::Median(subject), f = bench::Median(floor);
  state.counters["records"] = n;
  state.counters["end_ms"] = s * 1e3;
  state.counters["count_ms"] = f * 1e3;
  state.counters["text_ms"] = bench::Median(build) * 1e3;  // time base and data file text
  state.counters["redraw_ms"] = bench::Median(redraw) * 1e3;
  state.counters["ns_per_record"] = s * 1e9 / n;
  state.counters["ratio"] = s / f;
  state.counters["text_ok"] = textOk;
}
BENCHMARK(BM_DownloadEnd)
    ->Arg(bench::kFullLog / 4)
    ->Arg(bench::kFullLog / 2)
    ->Arg(bench::kFullLog)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

// The same end at the three sizes, interleaved in one run: the cost per extra record
// from 1/4 to 1/2 and from 1/2 to full size. Equal slopes (slope_ratio 1) mean linear.
void BM_DownloadEndLinearity(benchmark::State& state) {
  CLoggerDlg& dlg = bench::WindowedDialog();
  const std::uint32_t sizes[3] = {bench::kFullLog / 4, bench::kFullLog / 2, bench::kFullLog};
  bench::LoadFinishedDownload(dlg, bench::kFullLog, 14, 0, 0);  // the first samples are shared by all sizes
  CString raws[3];
  for (int i = 0; i < 3; ++i) raws[i] = CString(bench::RawLog(sizes[i], 14, 0, 0));
  std::vector<double> times[3];
  for (auto _ : state) {
    double total = 0;
    for (int i = 0; i < 3; ++i) {
      dlg.m_rawLog = raws[i];
      dlg.m_rawLogPos = 0;
      dlg.m_recordCount = dlg.m_expectedCount = dlg.m_writeIndex = sizes[i];
      const double t0 = bench::WallSeconds();
      dlg.computeTimeBase();
      dlg.buildSaveText();
      dlg.RedrawChart();
      const double t1 = bench::WallSeconds();
      times[i].push_back(t1 - t0);
      total += t1 - t0;
    }
    state.SetIterationTime(total);
  }
  const double m[3] = {bench::Median(times[0]), bench::Median(times[1]), bench::Median(times[2])};
  const double slopeLow = (m[1] - m[0]) / (sizes[1] - sizes[0]);
  const double slopeHigh = (m[2] - m[1]) / (sizes[2] - sizes[1]);
  state.counters["ns_per_record_low"] = slopeLow * 1e9;
  state.counters["ns_per_record_high"] = slopeHigh * 1e9;
  state.counters["slope_ratio"] = slopeHigh / slopeLow;
  state.counters["fixed_ms"] = (m[0] - slopeLow * sizes[0]) * 1e3;
}
BENCHMARK(BM_DownloadEndLinearity)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_RedrawFullPage(benchmark::State& state) {
  CLoggerDlg& dlg = bench::WindowedDialog();
  // Start minute 0: page 0 draws samples 1 … 719 across the whole time axis.
  bench::LoadFinishedDownload(dlg, bench::kFullLog, 14, 0, 0);
  dlg.computeTimeBase();
  if (dlg.m_timeBase.startMinute != 0) {
    state.SkipWithError("the log does not start on a full hour");
    return;
  }
  std::vector<double> subject, floor;
  for (auto _ : state) {
    const double t0 = bench::WallSeconds();
    dlg.m_canvas.Clear();
    const double t1 = bench::WallSeconds();
    dlg.RedrawChart();
    const double t2 = bench::WallSeconds();
    floor.push_back(t1 - t0);
    subject.push_back(t2 - t1);
    state.SetIterationTime(t2 - t1);
  }
  // A full page: every trace covers (nearly) the whole time axis of 719 columns.
  const int co2 = ColumnsWithColour(dlg.m_canvas, kCo2Colour);
  const int temp = ColumnsWithColour(dlg.m_canvas, kTempColour);
  const int rh = ColumnsWithColour(dlg.m_canvas, kRhColour);
  if (co2 < 600 || temp < 600 || rh < 600) {
    std::fprintf(stderr, "bench: trace columns CO2 %d, temperature %d, RH %d\n", co2, temp, rh);
    state.SkipWithError("the redraw did not draw a full page of three traces");
    return;
  }
  const double s = bench::Median(subject), f = bench::Median(floor);
  state.counters["redraw_ms"] = s * 1e3;
  state.counters["clear_ms"] = f * 1e3;
  state.counters["ratio"] = s / f;
  state.counters["goal"] = 10;
}
BENCHMARK(BM_RedrawFullPage)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
