// The exploring sampler's throughput: whole runs of four chains (file update 100, so a
// synchronisation every 100 iterations) on 1, 2 and 4 threads. `chain_its` is the number of
// chain-iterations per second of wall time; the speed-up with threads is the ratio of two rows'.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench_inputs.h"
#include "sampler/explore/explore_sampler.h"
#include "sampler/run_setup.h"

namespace hapfine::bench {
namespace {

constexpr int kChains = 4;
constexpr int kBurnin = 100;
constexpr int kIterations = 900;

// Whole runs of `text`, the setting up of each left out of the time; `chain_its` counts the
// recorded chains' iterations.
void time_runs(benchmark::State& state, const std::string& text, int threads, const ExploreMoves& moves) {
  for (auto _ : state) {
    state.PauseTiming();
    TextOut screen{4};
    TextOut log;
    TextOut dat;
    auto run = std::make_unique<SamplerRun>();
    if (!build_run(text, log, screen, *run).is_ok()) {
      std::fprintf(stderr, "benchmark input refused\n");
      std::abort();
    }
    state.ResumeTiming();
    const LoopOutcome outcome = run_explore_sampler(*run->ctx, dat, threads, {}, nullptr, moves);
    benchmark::DoNotOptimize(outcome.last_iteration);
  }
  const double chain_iterations = static_cast<double>(kChains) * (kBurnin + kIterations);
  state.counters["chain_its"] =
      benchmark::Counter(chain_iterations * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ExploreRun(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int loci = static_cast<int>(state.range(1));
  const int threads = static_cast<int>(state.range(2));
  const std::string text = simulated_input(n, loci, kChains, kBurnin, kIterations);
  time_runs(state, text, threads, {});
}

BENCHMARK(BM_ExploreRun)
    ->ArgsProduct({{50, 200}, {10}, {1, 2, 4}})
    ->ArgNames({"n", "L", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);

// The cost of companion chains: chain-iterations per second of the recorded chains, on one
// thread, with 0, 2, 4 and 8 companions per chain (8 is what --explore brings).
void BM_ExploreCompanions(benchmark::State& state) {
  const int companions = static_cast<int>(state.range(0));
  const std::string text = simulated_input(50, 10, kChains, kBurnin, kIterations);
  ExploreMoves moves;
  moves.companions = companions;
  time_runs(state, text, 1, moves);
}

BENCHMARK(BM_ExploreCompanions)
    ->Arg(0)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->ArgNames({"companions"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);

}  // namespace
}  // namespace hapfine::bench
