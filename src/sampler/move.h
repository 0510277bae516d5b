// What a move works on: one chain (its state, its scratch space and its tallies), the run's
// input, and the streams the chain draws from. Every move is a function of this context
// alone; the schedules (sampler/schedule.h) name the moves and their order.
#pragma once

#include "base/random.h"
#include "base/text_output.h"
#include "input/parameters.h"
#include "sampler/acceptance.h"
#include "sampler/chain.h"
#include "sampler/move_id.h"

namespace hapfine {

struct ChainContext {
  RunInput& input;
  ChainState& chain;
  MoveScratch& scratch;
  MoveTallies& tallies;
  RandomStream& rng;
  ShuffleStream& shuffle;
  TextOut& screen;
  int maxallele;    // largest allele label over all loci
  double age_step;  // the exploring sampler's step of its age move

  ParameterSet& pset() { return input.pset; }
};

using MoveFunction = void (*)(ChainContext&);

}  // namespace hapfine
