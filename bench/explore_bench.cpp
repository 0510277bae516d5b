// The exploring sampler's throughput: whole runs of four chains (file update 100, so a
// synchronisation every 100 iterations), with the companions --explore brings, on 1, 2, 4 and
// 8 threads; the same runs by the default sampler, for the cost of an exploring iteration
// against a default one; and the cost of the companions on one thread. `chain_its` is the
// number of the recorded chains' iterations per second of wall time: the speed-up with
// threads, and the cost of an iteration, are ratios of two rows'.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "bench_inputs.h"
#include "sampler/explore/explore_sampler.h"
#include "sampler/loop.h"
#include "sampler/run_setup.h"

namespace hapfine::bench {
namespace {

constexpr int kChains = 4;
constexpr int kBurnin = 100;
constexpr int kIterations = 900;

// As many companions per chain as --explore gives each chain.
constexpr int kExploreCompanions = 8;

// Whole runs of `text` by `sample`, the setting up of each left out of the time; `chain_its`
// counts the recorded chains' iterations.
void time_runs(benchmark::State& state, const std::string& text,
               const std::function<void(SamplerRun&, TextOut&)>& sample) {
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
    sample(*run, dat);
  }
  const double chain_iterations = static_cast<double>(kChains) * (kBurnin + kIterations);
  state.counters["chain_its"] =
      benchmark::Counter(chain_iterations * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void time_explore_runs(benchmark::State& state, const std::string& text, int threads, const ExploreMoves& moves) {
  time_runs(state, text, [&](SamplerRun& run, TextOut& dat) {
    const LoopOutcome outcome = run_explore_sampler(*run.ctx, dat, threads, {}, nullptr, moves);
    benchmark::DoNotOptimize(outcome.last_iteration);
  });
}

// --explore on n chromosomes and L markers with `threads` threads.
void BM_ExploreRun(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int loci = static_cast<int>(state.range(1));
  const int threads = static_cast<int>(state.range(2));
  ExploreMoves moves;
  moves.companions = kExploreCompanions;
  time_explore_runs(state, simulated_input(n, loci, kChains, kBurnin, kIterations), threads, moves);
}

BENCHMARK(BM_ExploreRun)
    ->ArgsProduct({{40, 80}, {20}, {1, 2, 4, 8}})
    ->ArgNames({"n", "L", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);

// The default sampler on the same data: its chain_its over BM_ExploreRun's at one thread is
// what an exploring iteration costs in default iterations.
void BM_DefaultRun(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int loci = static_cast<int>(state.range(1));
  time_runs(state, simulated_input(n, loci, kChains, kBurnin, kIterations), [](SamplerRun& run, TextOut& dat) {
    const LoopOutcome outcome = run_sampler(*run.ctx, dat);
    benchmark::DoNotOptimize(outcome.last_iteration);
  });
}

BENCHMARK(BM_DefaultRun)
    ->ArgsProduct({{40, 80}, {20}})
    ->ArgNames({"n", "L"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);

// The cost of companion chains: chain-iterations per second of the recorded chains, on one
// thread, with 0, 2, 4 and 8 companions per chain.
void BM_ExploreCompanions(benchmark::State& state) {
  const int companions = static_cast<int>(state.range(0));
  const std::string text = simulated_input(50, 10, kChains, kBurnin, kIterations);
  ExploreMoves moves;
  moves.companions = companions;
  time_explore_runs(state, text, 1, moves);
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
