// The exploring sampler's loop. Every chain draws from random streams of its own, derived
// from the run's seed and the chain's number, so chains advance independently: on one
// thread or several, between the iterations where the sample file is due. The lines of the
// sample file and the screen are then written in the default loop's format and order, so
// the output depends on the seed alone, never on the number of threads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/random.h"
#include "base/text_output.h"
#include "sampler/context.h"
#include "sampler/loop.h"

namespace hapfine {

// The key the chains' streams derive from: the run's fixed seed as a positive number, or,
// for a run seeded from the clock, one draw of the run's stream.
std::uint64_t explore_seed(RunContext& ctx);

// Settles, before any chain moves, the step sizes that a move would otherwise narrow while
// the chains run: the location's to the width of the interval searched (with the message
// the location move gives) and the allele frequencies' to 1. The moves then only read the
// run's settings.
void settle_step_sizes(RunContext& ctx);

// Each chain's own streams, screen (for messages of its moves, relayed in chain order) and
// the context its moves work on. The contexts refer to the other members, so the set stays
// where it was made.
struct ChainContexts {
  std::vector<RandomStream> rng;
  std::vector<ShuffleStream> shuffle;
  std::vector<std::unique_ptr<TextOut>> screen;
  std::vector<RunContext> contexts;

  ChainContexts() = default;
  ChainContexts(const ChainContexts&) = delete;
  ChainContexts& operator=(const ChainContexts&) = delete;
};

// Streams chain_random_stream(seed, c) and chain_shuffle_stream(seed, c) for every chain c.
void make_chain_contexts(RunContext& ctx, std::uint64_t seed, ChainContexts& out);

// Runs every iteration as run_sampler does (same moves, same lines, same tallies of the
// first chain), each chain on its own streams, the chains spread over `threads` threads
// (the main one included). `stop_requested` is asked whenever the chains are synchronised:
// at every file-update iteration and at least every kExploreBlock iterations. `watcher`, when
// given, hears of a block's iterations once the block is written, and before its screen lines.
inline constexpr int kExploreBlock = 256;
LoopOutcome run_explore_sampler(RunContext& ctx, TextOut& dat, int threads,
                                const std::function<bool()>& stop_requested = {},
                                const LoopWatcher* watcher = nullptr);

}  // namespace hapfine
