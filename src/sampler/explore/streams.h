// The exploring sampler's random streams. Every chain and every companion draws from
// streams of its own, derived from the run's seed and a number, so that each advances
// independently of the others: on one thread or several, in any order. The numbering fixes
// which draws a run makes, so runs with the same seed repeat only while it stays.
#pragma once

#include <cstdint>
#include <vector>

#include "base/random.h"
#include "sampler/context.h"

namespace hapfine {

// The key the streams derive from: the run's seed as a positive number, the fixed one or the
// one drawn from the clock.
std::uint64_t explore_seed(RunContext& ctx);

struct ChainStreams {
  RandomStream rng;
  ShuffleStream shuffle;
};

// The streams numbered `number`: chain_random_stream and chain_shuffle_stream of it.
ChainStreams numbered_streams(std::uint64_t seed, int number);

// The numbers: the chains 0 .. chains - 1 first (so that a run without companions draws as
// it always has), then the companions place by place (place k >= 1 of chain c: k chains +
// c), then the exchanges of each chain's ladder (chains (companions + 1) + c).
int companion_stream_number(int chains, int chain, int place);
int exchange_stream_number(int chains, int companions, int chain);

// Streams 0 .. chains - 1, one set for each recorded chain.
std::vector<ChainStreams> recorded_chain_streams(std::uint64_t seed, int chains);

}  // namespace hapfine
