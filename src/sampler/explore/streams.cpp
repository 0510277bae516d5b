// The exploring sampler's random streams.
#include "sampler/explore/streams.h"

namespace hapfine {

std::uint64_t explore_seed(RunContext& ctx) {
  // A seed from the clock is used as a fixed one would be, so that the run repeats with it
  // as --seed.
  const std::int32_t seed = ctx.pset().fixedseed < 0 ? ctx.pset().fixedseed : ctx.input.run_seed;
  return static_cast<std::uint64_t>(-static_cast<std::int64_t>(seed));
}

ChainStreams numbered_streams(std::uint64_t seed, int number) {
  return ChainStreams{chain_random_stream(seed, number), chain_shuffle_stream(seed, number)};
}

int companion_stream_number(int chains, int chain, int place) {
  return place * chains + chain;
}

int exchange_stream_number(int chains, int companions, int chain) {
  return chains * (companions + 1) + chain;
}

std::vector<ChainStreams> recorded_chain_streams(std::uint64_t seed, int chains) {
  std::vector<ChainStreams> streams;
  streams.reserve(static_cast<std::size_t>(chains));
  for (int c = 0; c < chains; ++c) streams.push_back(numbered_streams(seed, c));
  return streams;
}

}  // namespace hapfine
