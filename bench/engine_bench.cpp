// Rounds per second of the real chain of steps on the fakes (a clock that jumps, a player
// that bets 10 and stands), single thread, and the memory the run holds as rounds go by.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstring>

#include "headless.hpp"

namespace {

// Kibibytes from a "Name:   123 kB" line of /proc/self/status.
double StatusKb(const char* name) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return -1;
  char line[256];
  double kb = -1;
  const std::size_t n = std::strlen(name);
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::strncmp(line, name, n) == 0 && line[n] == ':') {
      kb = std::strtod(line + n + 1, nullptr);
      break;
    }
  }
  std::fclose(f);
  return kb;
}

// One game for every run below, so that the second run carries the same game on from where
// the first left it: memory after 100,000 rounds and after 1,000,000 compare directly.
dd::bench::HeadlessTable& Table() {
  static dd::bench::HeadlessTable table(20240601);
  return table;
}

void Rounds(benchmark::State& state) {
  dd::bench::HeadlessTable& table = Table();
  for (auto _ : state) table.PlayRound();
  state.SetItemsProcessed(state.iterations());
  state.counters["rounds_total"] = static_cast<double>(table.rounds);
  state.counters["peak_rss_kB"] = StatusKb("VmHWM");
  state.counters["rss_kB"] = StatusKb("VmRSS");
  state.counters["heap_in_use_kB"] = static_cast<double>(mallinfo2().uordblks) / 1024.0;
  benchmark::DoNotOptimize(table.game.state.Balance);
}

// 100,000 rounds, then 900,000 more of the same game: 1,000,000 in all.
BENCHMARK(Rounds)->Name("rounds_first_100000")->Iterations(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(Rounds)->Name("rounds_to_1000000")->Iterations(900000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
