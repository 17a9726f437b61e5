// Peak resident memory with a full-capacity log downloaded, drawn, saved and opened
// again, against the peak right after start-up. Measured in a fresh child process, so
// the other benchmarks' allocations do not count.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "bench/bench_support.h"
#include "platform/testing/testing.h"

namespace bench {

// VmHWM (peak resident set) of this process in KiB.
static long PeakResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

int RunMemoryProbe(int argc, char** argv) {
  InitProcess(argc, argv);
  CLoggerDlg& dlg = WindowedDialog();
  AfxTestProcessEvents(50);
  const long startup = PeakResidentKiB();

  dlg.m_deviceText = "Meter COM1";
  dlg.UpdateData(FALSE);
  dlg.OnConnect();
  if (!g_connected) {
    std::printf("error connect\n");
    return 1;
  }
  dlg.OnDownloadData();
  for (long ticks = 0; dlg.m_downloading && ticks < 1000000; ++ticks) dlg.pollDownload();
  if (dlg.m_recordCount != kFullLog) {
    std::printf("error download %u\n", dlg.m_recordCount);
    return 1;
  }
  AfxTestProcessEvents(0);
  const std::string path = TempDir() + "/saved.txt";
  AnswerFileDialogsWith(path);
  dlg.OnSave();
  dlg.OnOpen();
  AfxTestProcessEvents(0);
  if (dlg.m_recordCount != kFullLog || ReadFile(path).size() != dlg.m_saveText.str().size()) {
    std::printf("error reopen\n");
    return 1;
  }
  std::printf("startup_kib %ld peak_kib %ld\n", startup, PeakResidentKiB());
  std::fflush(stdout);
  // Leave without tearing the window and the layer down: only the figures matter.
  _exit(0);
}

}  // namespace bench

namespace {

void BM_PeakMemory(benchmark::State& state) {
  char exe[PATH_MAX] = {};
  const ssize_t len = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (len <= 0) {
    state.SkipWithError("cannot find the benchmark executable");
    return;
  }
  long startup = -1, peak = -1;
  std::string output;
  for (auto _ : state) {
    const std::string command = std::string("'") + exe + "' --memory-probe 2>&1";
    FILE* child = popen(command.c_str(), "r");
    if (!child) break;
    char buf[512];
    while (std::fgets(buf, sizeof buf, child)) {
      output += buf;
      std::sscanf(buf, "startup_kib %ld peak_kib %ld", &startup, &peak);
    }
    pclose(child);
  }
  if (startup <= 0 || peak <= 0) {
    std::fprintf(stderr, "bench: memory probe said:\n%s\n", output.c_str());
    state.SkipWithError("the memory probe failed");
    return;
  }
  state.counters["startup_MiB"] = startup / 1024.0;
  state.counters["peak_MiB"] = peak / 1024.0;
  state.counters["growth_MiB"] = (peak - startup) / 1024.0;
  state.counters["goal_MiB"] = 16;
}
BENCHMARK(BM_PeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
