// The exploring sampler. Every chain and companion draws from random streams of its own
// (explore/streams.h), so they advance independently between their exchanges: on one thread
// or several, in blocks between the iterations where the sample file is due. The lines of
// the sample file and the screen are then written in the default loop's format and order, so
// the output depends on the seed alone, never on the number of threads. Beyond the default moves it starts its chains from
// genealogies built from the data, rebuilds them early in the burn-in (explore/restarts.h),
// runs the exploring schedule (sampler/schedule.cpp), tunes steps during the burn-in
// (explore/adaptation.h) and may give each chain companions (explore/companions.h). Each
// part keeps the default sampler's posterior: the starts and rebuilds only shorten the
// climb, the moves are Metropolis-Hastings moves with their exact proposal ratios, the steps
// stop changing before the first sample is recorded, and the companions' exchanges keep
// every member's target.
#pragma once

#include <functional>
#include <vector>

#include "base/text_output.h"
#include "sampler/context.h"
#include "sampler/explore/companions.h"
#include "sampler/explore/streams.h"
#include "sampler/loop.h"
#include "sampler/schedule.h"

namespace hapfine {

// What the exploring sampler adds to the default moves; the program uses all of it. Tests
// switch parts off to compare with the default sampler or to measure what each part does.
struct ExploreMoves {
  bool data_start = true;     // start from genealogies built from the data
  bool location_jump = true;  // the location jump, once per iteration
  bool rebuild = true;        // genealogies built again early in the burn-in
  bool adapt_steps = true;    // steps tuned during the burn-in
  bool separate_age = true;   // the age moved apart from the node times
  bool regraft = true;        // the regraft moves, after the genealogy and age moves
  int companions = 0;         // companion chains per chain (explore/companions.h)
};

// The exploring schedule's switches for a run: the default ones, and those of `moves`
// (the age apart only when the age is sampled, the jump only when the location can move).
MovesOn explore_moves_on(const RunContext& ctx, const ExploreMoves& moves);

// Iteration i of chain c by the exploring schedule on `streams`, its samples recorded.
// `after_each`, when given, hears the name of every move that ran, after it.
void run_explore_moves(RunContext& ctx, int c, ChainStreams& streams, int i, const ExploreMoves& moves = {},
                       const AfterMove& after_each = {});

// What the run leaves besides the default loop's outcome: each chain's ladder, with
// companions.
struct ExploreOutcome : LoopOutcome {
  std::vector<LadderSummary> ladders;
};

// Runs every iteration as run_sampler does (the same lines, the same tallies of the first
// chain), with the chains started from genealogies built from the data, the exploring
// schedule, and the steps tuned during the burn-in; each chain and companion on its own
// streams, all of them spread over `threads` threads (the main one included). `stop_requested` is asked
// whenever the chains are synchronised: at every file-update iteration and at least every
// kExploreBlock iterations. `watcher`, when given, hears of a block's iterations once the
// block is written, and before its screen lines.
inline constexpr int kExploreBlock = 256;
ExploreOutcome run_explore_sampler(RunContext& ctx, TextOut& dat, int threads,
                                   const std::function<bool()>& stop_requested = {},
                                   const LoopWatcher* watcher = nullptr, const ExploreMoves& moves = {});

}  // namespace hapfine
