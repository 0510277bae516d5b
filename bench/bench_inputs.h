// Synthetic runs for the benchmarks: n chromosomes simulated around a mutation on L markers,
// one chain, every move on.
#pragma once

#include <memory>
#include <string>

#include "base/text_output.h"
#include "sampler/run_setup.h"

namespace hapfine::bench {

std::string simulated_input(int n, int loci, int chains, int burnin, int iterations);

// A run brought to its starting state and through `warmup` iterations.
struct BenchRun {
  TextOut screen{4};
  TextOut log;
  SamplerRun sampler;
  int iteration = 0;

  BenchRun(int n, int loci, int warmup);
  void step();  // one iteration of chain 0
};

}  // namespace hapfine::bench
