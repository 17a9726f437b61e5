// The tool's own CPU time for a full-capacity download from the simulated meter
// (paced as fast as possible, ticks run back to back), as a share of the time the
// 57600-baud line needs to carry the same bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/bench_support.h"

namespace {

PFN_FT_Read g_realRead = nullptr;
std::uint64_t g_bytesRead = 0;

// Counts the bytes the driver hands over; otherwise the driver's own read.
FT_STATUS CountingRead(FT_HANDLE handle, void* buffer, std::uint32_t toRead, std::uint32_t* returned) {
  const FT_STATUS status = g_realRead(handle, buffer, toRead, returned);
  if (returned) g_bytesRead += *returned;
  return status;
}

void BM_DownloadCpuShare(benchmark::State& state) {
  CLoggerDlg& dlg = bench::WindowedDialog();
  if (!dlg.m_hDriver) dlg.LoadDriver();
  if (!dlg.m_hDriver || !dlg.m_pFT_Read) {
    state.SkipWithError("the simulated driver did not load (LD_LIBRARY_PATH)");
    return;
  }
  dlg.m_deviceText = "Meter COM1";
  dlg.UpdateData(FALSE);
  dlg.OnConnect();
  if (!g_connected) {
    state.SkipWithError("Connect to the simulated meter failed");
    return;
  }
  if (dlg.m_pFT_Read != CountingRead) {
    g_realRead = dlg.m_pFT_Read;
    dlg.m_pFT_Read = CountingRead;
  }

  std::vector<double> cpu, wall, share;
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    bench::MessageBoxTexts().clear();
    g_bytesRead = 0;
    const double w0 = bench::WallSeconds();
    const double c0 = bench::ProcessCpuSeconds();
    dlg.OnDownloadData();
    long ticks = 0;
    while (dlg.m_downloading && ticks < 1000000) {
      dlg.pollDownload();
      ++ticks;
    }
    const double c1 = bench::ProcessCpuSeconds();
    const double w1 = bench::WallSeconds();
    state.SetIterationTime(c1 - c0);
    bytes = g_bytesRead;
    const auto& boxes = bench::MessageBoxTexts();
    if (dlg.m_downloading || std::find(boxes.begin(), boxes.end(), "Download complete!") == boxes.end() ||
        dlg.m_recordCount != bench::kFullLog) {
      state.SkipWithError("the download did not end with a full log");
      return;
    }
    const double lineSeconds = static_cast<double>(bytes) * 10.0 / 57600.0;
    cpu.push_back(c1 - c0);
    wall.push_back(w1 - w0);
    share.push_back((c1 - c0) / lineSeconds * 100.0);
    state.counters["ticks"] = static_cast<double>(ticks);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["line_s"] = static_cast<double>(bytes) * 10.0 / 57600.0;
  state.counters["cpu_ms"] = bench::Median(cpu) * 1e3;
  state.counters["wall_ms"] = bench::Median(wall) * 1e3;
  state.counters["cpu_share_pct"] = bench::Median(share);
  state.counters["goal_pct"] = 1;
}
BENCHMARK(BM_DownloadCpuShare)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
