// serve's overviews against the floor of reading the same samples from the history
// source, side by side in one run: a year of one meter (1,051,200 samples) for a
// 1600-pixel chart, and one day, each answered through the real server on loopback.
#include <benchmark/benchmark.h>

#include <httplib.h>

#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "web/history_source.h"
#include "web/server.h"

namespace {

constexpr chart::Instant kYearStart = 1'767'225'600;  // 2026-01-01T00:00:00Z
constexpr chart::Instant kYear = 365 * 86400;

// A year of one meter in memory, given out in blocks as a store's cursor would.
class CYearSource : public web::CHistorySource {
 public:
  CYearSource() {
    for (chart::Instant t = kYearStart; t < kYearStart + kYear; t += chart::kSamplePeriod) {
      const int minute = static_cast<int>((t / 60) % 1440);
      m_samples.push_back({t, 450 + (minute > 1320 || minute < 420 ? 600 : 100) + (t % 97), 200 + (t % 31),
                           450 + (t % 53)});
    }
  }
  std::vector<web::MeterInfo> Meters() override { return {web::MeterInfo{"1", "", "year", "year", {}, {}, 0}}; }
  bool Samples(const std::string&, chart::Instant from, chart::Instant to, const web::SampleSink& sink) override {
    const std::size_t a = static_cast<std::size_t>(std::max<chart::Instant>(0, (from - kYearStart) / 30));
    const std::size_t b = std::min(m_samples.size(), static_cast<std::size_t>(std::max<chart::Instant>(0, (to - kYearStart) / 30)));
    for (std::size_t i = a; i < b; i += 4096)
      sink(std::span<const chart::OverviewSample>(m_samples.data() + i, std::min<std::size_t>(4096, b - i)));
    return true;
  }

 private:
  std::vector<chart::OverviewSample> m_samples;
};

void OverviewAgainstReading(benchmark::State& state, chart::Instant span) {
  static CYearSource source;
  web::ServerSettings settings;
  std::string reason;
  settings.listen = *web::ParseListen("127.0.0.1:0", reason);
  web::CServer server(source, settings);
  if (!server.Bind(reason)) {
    state.SkipWithError(reason.c_str());
    return;
  }
  std::thread running([&] { server.Run(); });
  httplib::Client client("127.0.0.1", server.Port());
  client.set_keep_alive(true);
  const chart::Instant from = kYearStart + kYear - span;
  const std::string target = "/api/series?meter=1&from=" + std::to_string(from) +
                             "&to=" + std::to_string(kYearStart + kYear) + "&width=1600";
  std::vector<double> subject, floor;
  for (auto _ : state) {
    const double t0 = bench::WallSeconds();
    std::int64_t sum = 0;
    source.Samples("1", from, kYearStart + kYear, [&](std::span<const chart::OverviewSample> b) {
      for (const chart::OverviewSample& s : b) sum += s.co2;
    });
    benchmark::DoNotOptimize(sum);
    const double t1 = bench::WallSeconds();
    const httplib::Result r = client.Get(target);
    const double t2 = bench::WallSeconds();
    if (!r || r->status != 200) {
      state.SkipWithError("no answer");
      break;
    }
    floor.push_back(t1 - t0);
    subject.push_back(t2 - t1);
    state.SetIterationTime(t2 - t1);
  }
  server.Stop();
  running.join();
  const double s = bench::Median(subject), f = bench::Median(floor);
  state.counters["subject_ms"] = s * 1e3;
  state.counters["floor_ms"] = f * 1e3;
  state.counters["ratio"] = s / f;
  state.counters["goal"] = 3;
}

void BM_ServeYearOverview(benchmark::State& state) { OverviewAgainstReading(state, kYear); }
void BM_ServeDayOverview(benchmark::State& state) { OverviewAgainstReading(state, 86400); }

}  // namespace

BENCHMARK(BM_ServeYearOverview)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_ServeDayOverview)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
