// Synthetic runs for the benchmarks: n chromosomes simulated around a mutation on L markers,
// one chain, every move on.
#pragma once

#include <memory>
#include <string>

#include "driver/chainstate.h"
#include "driver/text_output.h"
#include "input/parameters.h"
#include "sampler/context.h"

namespace hapfine::bench {

std::string simulated_input(int n, int loci, int chains, int burnin, int iterations);

// A run brought to its starting state and through `warmup` iterations.
struct BenchRun {
  RandomStream rng;
  ShuffleStream shuffle;
  RunInput input;
  ChainState state;
  TextOut screen{4};
  TextOut log;
  std::unique_ptr<RunContext> ctx;
  int iteration = 0;

  BenchRun(int n, int loci, int warmup);
  void step();  // one iteration of chain 0
};

}  // namespace hapfine::bench
