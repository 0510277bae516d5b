// What a move works on: one chain (its state, its scratch space and its tallies), the run's
// input, conditions and step sizes, which no move changes, and the streams the chain draws
// from. Every move is a function of this context alone; the schedules (sampler/schedule.h)
// name the moves and their order.
#pragma once

#include "base/random.h"
#include "input/parameters.h"
#include "sampler/acceptance.h"
#include "sampler/chain.h"
#include "sampler/conditions.h"
#include "sampler/move_id.h"
#include "sampler/steps.h"

namespace hapfine {

struct ChainContext {
  const RunInput& input;
  const RunConditions& run;
  const StepSizes& steps;
  ChainState& chain;
  MoveScratch& scratch;
  MoveTallies& tallies;
  RandomStream& rng;
  ShuffleStream& shuffle;
  // The allele error rate of the likelihood the chain targets: 0 for the model's chains, a
  // companion's rate for a companion.
  double allele_error = 0;
  // The default sampler spent its first location step on narrowing the step to the interval:
  // the first chain's first location proposal is its current location.
  bool location_step_spent = false;

  const ParameterSet& pset() const { return input.pset; }

  // Counts one proposal of `move`; its tally, for the acceptance to be counted in.
  MoveTally& count_proposal(MoveId move) {
    MoveTally& tally = tallies[move];
    ++tally.proposed;
    return tally;
  }
};

using MoveFunction = void (*)(ChainContext&);

}  // namespace hapfine
