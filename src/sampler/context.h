// What the sampler works on as a whole: the run's input and parameters, every chain, the
// run's two random streams and the screen.
#pragma once

#include "base/random.h"
#include "base/text_output.h"
#include "input/parameters.h"
#include "sampler/chain.h"
#include "sampler/move.h"

namespace hapfine {

struct RunContext {
  RunInput& input;
  RunState& state;
  RandomStream& rng;
  ShuffleStream& shuffle;
  TextOut& screen;

  ParameterSet& pset() { return input.pset; }
  Chain& chain(int c) { return state.chains[c]; }

  // The context of chain c's moves on the run's own streams, as the default sampler draws.
  ChainContext chain_context(int c) {
    Chain& member = state.chains[c];
    return ChainContext{input,   member.state, member.scratch,  member.record.tallies, rng,
                        shuffle, screen,       state.maxallele, state.age_step};
  }
};

}  // namespace hapfine
