// What the sampler works on as a whole: the run's input, conditions and step sizes, every
// recorded chain, the run's two random streams and the screen.
#pragma once

#include "base/random.h"
#include "base/text_output.h"
#include "input/parameters.h"
#include "sampler/chain.h"
#include "sampler/conditions.h"
#include "sampler/move.h"
#include "sampler/steps.h"

namespace hapfine {

struct RunContext {
  const RunInput& input;
  const RunConditions& conditions;
  RunState& state;
  StepSizes& steps;
  RandomStream& rng;
  ShuffleStream& shuffle;
  TextOut& screen;

  const ParameterSet& pset() const { return input.pset; }
  Chain& chain(int c) { return state.chains[c]; }
  const Chain& chain(int c) const { return state.chains[c]; }

  // The context of chain c's moves on the run's own streams, as the default sampler draws,
  // or on streams of the chain's own, as the exploring sampler's. Forming it changes nothing,
  // so that threads may form the contexts of their chains at once.
  ChainContext chain_context(int c) const { return chain_context(c, rng, shuffle); }
  ChainContext chain_context(int c, RandomStream& chain_rng, ShuffleStream& chain_shuffle) const {
    Chain& member = state.chains[c];
    return ChainContext{input,     conditions,   steps, member.state, member.scratch, member.record.tallies,
                        chain_rng, chain_shuffle};
  }
};

}  // namespace hapfine
