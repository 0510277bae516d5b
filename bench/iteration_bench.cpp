// Time per iteration of one chain with every move on, against the time of the likelihood
// work the model mandates in that iteration: R = iteration / likelihood work.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench_inputs.h"
#include "likelihood/haplotype_likelihood.h"

namespace hapfine::bench {
namespace {

// Seconds per node term on the run's current genealogy, from full evaluations of a copy.
double seconds_per_node_term(BenchRun& run) {
  const ParameterSet& p = run.sampler.input.pset;
  const Chain& chain = run.sampler.state.chains[0];
  // Works on a copy so that whatever tprob writes into the matrix stays out of the run.
  GenealogyMatrix m = chain.state.treemat;
  double loglik = 0;
  const int rounds = 50;
  const auto start = std::chrono::steady_clock::now();
  for (int k = 0; k < rounds; ++k)
    tprob(m, chain.state.location, p.mapdist, loglik, chain.state.frequencies, chain.state.root_haplotype,
          kNoAlleleError, kNoMarks);
  benchmark::DoNotOptimize(loglik);
  // One evaluation counts as one term per matrix row: 50 rounds over 99 rows divide the elapsed
  // time by 4950.
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / (rounds * m.rows());
}

void BM_Iteration(benchmark::State& state) {
  BenchRun run(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 100);
  // Read after the constructor's warm-up, so that only the terms of the timed steps enter the
  // difference.
  const std::uint64_t terms_before = node_terms_evaluated();
  // The loop is timed by hand as well, because R needs the seconds inside this function.
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) run.step();
  const double iteration_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / state.iterations();
  // This difference must be taken before seconds_per_node_term runs, since the evaluations made
  // there would otherwise be at risk of being counted as the iterations' own.
  const double terms_per_iteration =
      static_cast<double>(node_terms_evaluated() - terms_before) / static_cast<double>(state.iterations());
  const double likelihood_seconds = terms_per_iteration * seconds_per_node_term(run);
  state.counters["terms"] = terms_per_iteration;
  state.counters["lik_us"] = likelihood_seconds * 1e6;
  // For example, 2000 terms at 0.05 microseconds each make 100 microseconds of likelihood work, so
  // an iteration of 300 microseconds gives R = 3.
  state.counters["R"] = iteration_seconds / likelihood_seconds;
}

BENCHMARK(BM_Iteration)
    ->ArgsProduct({{50, 200, 1000}, {10, 50}})
    ->ArgNames({"n", "L"})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0);

void BM_FullLikelihood(benchmark::State& state) {
  BenchRun run(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 100);
  const ParameterSet& p = run.sampler.input.pset;
  Chain& chain = run.sampler.state.chains[0];
  double loglik = 0;
  // No step is taken inside the loop, so the passes evaluate one and the same warmed-up state,
  // here in the chain's own matrix and not in a copy.
  for (auto _ : state) {
    tprob(chain.state.treemat, chain.state.location, p.mapdist, loglik, chain.state.frequencies,
          chain.state.root_haplotype, kNoAlleleError, kNoMarks);
    benchmark::DoNotOptimize(loglik);
  }
}

BENCHMARK(BM_FullLikelihood)->ArgsProduct({{50, 200, 1000}, {10, 50}})->ArgNames({"n", "L"})->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace hapfine::bench

BENCHMARK_MAIN();
