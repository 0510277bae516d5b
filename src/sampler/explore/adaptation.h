// The burn-in's tuning of the steps of the genealogy move, the age move and the location
// move towards acceptance rates at which each moves well, from the proposals and acceptances
// of all recorded chains over each block. Bounded, so that no tuning can freeze a move. The
// steps are the run's (sampler/steps.h), keyed by the move; the age move's starts from the
// genealogy step of the input.
#pragma once

#include <vector>

#include "input/parameters.h"
#include "sampler/chain.h"
#include "sampler/move_id.h"
#include "sampler/schedule.h"
#include "sampler/steps.h"

namespace hapfine {

inline constexpr double kGenealogyTarget = 0.25;
inline constexpr double kAgeTarget = 0.3;
inline constexpr double kLocationTarget = 0.3;

struct TunedStep {
  MoveId move;  // the move whose step is tuned on its own proposals
  double target;
  double lowest;
  double highest;
  MoveTally before;  // the move's tally over all chains when the block began
};

// The steps of the moves that the run makes (the age's only when it has a move of its own).
struct StepAdaptation {
  StepAdaptation(const ParameterSet& p, const MovesOn& on);
  void start_block(const RunState& state);
  void end_block(const RunState& state, StepSizes& steps) const;

  std::vector<TunedStep> tuned;
};

// One multiplicative adjustment of a step size towards a target acceptance rate, within
// [lowest, highest]: larger when the rate observed is above the target.
double adapted_step(double step, double observed_rate, double target_rate, double lowest, double highest);

}  // namespace hapfine
