// The benchmark program. Each benchmark prints its figure against its reference as the
// counter "ratio" (or a share or growth), measured in this one run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/bench_support.h"

namespace bench {
int RunMemoryProbe(int argc, char** argv);
}

namespace {

// The simulated meter's library must be found by the dynamic loader, whose search
// path is fixed when the process starts: put its folder first and start again.
void EnsureSimulatedDriverPath(char** argv) {
  const std::string sim = TAMBERLIN_BUILD_DIR "/drivers/sim";
  const char* current = std::getenv("LD_LIBRARY_PATH");
  if (current && std::string(current).rfind(sim, 0) == 0) return;
  const std::string value = current && *current ? sim + ":" + current : sim;
  setenv("LD_LIBRARY_PATH", value.c_str(), 1);
  execv("/proc/self/exe", argv);
}

}  // namespace

int main(int argc, char** argv) {
  EnsureSimulatedDriverPath(argv);
  if (argc > 1 && std::strcmp(argv[1], "--memory-probe") == 0) return bench::RunMemoryProbe(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::InitProcess(argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
