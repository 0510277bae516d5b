// The exploring sampler's starts and restarts: every chain starts from a genealogy built
// from the data, and during the first half of the burn-in, every kRebuildSpacing iterations
// or every tenth of the burn-in (whichever is longer), a chain's genealogy is built again:
// around the location the chain has reached, and around one location drawn in each piece of
// the search interval between markers. The chain keeps the one with the highest log
// posterior if it is higher than the chain's own. A chain that settled where its starting
// genealogy led it, far below where the data point, is moved there in one step: the
// location jump alone would seldom take it, since every ancestor would have to change at
// once. A rebuild is a restart, not a move, and so only in the burn-in.
#pragma once

#include <vector>

#include "sampler/context.h"
#include "sampler/explore/streams.h"
#include "sampler/move.h"

namespace hapfine {

// Every recorded chain's starting genealogy built from the data (on the chain's own
// streams), but for a genealogy the user stored for the first chain.
void build_starting_genealogies(RunContext& ctx, std::vector<ChainStreams>& streams);

inline constexpr int kRebuildSpacing = 1000;
bool rebuild_due(int i, int burnin);

// The locations a rebuild tries: `current` first, then one drawn uniformly (from the
// chain's stream) in each piece into which the markers inside it cut the search interval,
// from left to right.
std::vector<double> rebuild_locations(ChainContext& ctx, double current);

// Returns whether the chain took a rebuilt genealogy (and perhaps another location).
bool try_rebuilt_genealogy(ChainContext& ctx);

}  // namespace hapfine
