// The burn-in's tuning of steps.
#include "sampler/explore/adaptation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace hapfine {

// Tunes step sizes block by block: the constructor picks the moves and their bounds, start_block
// stores each move's tally summed over the chains, and end_block turns the growth since then into
// an acceptance rate that scales the step. Without a fresh start_block, the rate would also count
// earlier blocks.
double adapted_step(double step, double observed_rate, double target_rate, double lowest, double highest) {
  const double factor = std::exp(2 * (observed_rate - target_rate));
  // A rate of 0.5 against a target of 0.25 gives a factor of exp(0.5), about 1.65.
  return std::clamp(step * std::clamp(factor, 0.5, 2.0), lowest, highest);
}

namespace {

// The tally of one move over the recorded chains.
MoveTally summed_tally(const RunState& state, MoveId move) {
  MoveTally sum;
  for (const Chain& chain : state.chains) {
    const MoveTally& tally = chain.record.tallies[move];
    sum.proposed += tally.proposed;
    sum.accepted += tally.accepted;
  }
  return sum;
}

}  // namespace

StepAdaptation::StepAdaptation(const ParameterSet& p, const MovesOn& on) {
  // Taking the larger value keeps the upper bound above adjlevel[0] * 1e-4, as std::clamp needs
  // ordered bounds.
  const double ages = std::max(p.adjlevel[0], p.agehigh - p.agelow);
  const double interval = p.highbound - p.lowbound;
  tuned.push_back(TunedStep{MoveId::kGenealogy, kGenealogyTarget, p.adjlevel[0] * 1e-4, ages, {}});
  if (on.age_apart) tuned.push_back(TunedStep{MoveId::kAge, kAgeTarget, p.adjlevel[0] * 1e-4, ages, {}});
  if (on.location && interval > 0) {
    tuned.push_back(TunedStep{MoveId::kLocation, kLocationTarget, interval * 1e-6, interval, {}});
  }
}

void StepAdaptation::start_block(const RunState& state) {
  for (TunedStep& t : tuned) t.before = summed_tally(state, t.move);
}

void StepAdaptation::end_block(const RunState& state, StepSizes& steps) const {
  for (const TunedStep& t : tuned) {
    const MoveTally now = summed_tally(state, t.move);
    const std::int64_t proposals = now.proposed - t.before.proposed;
    // A block without proposals gives no rate, so the step stays as it is.
    if (proposals <= 0) continue;
    const double rate = static_cast<double>(now.accepted - t.before.accepted) / static_cast<double>(proposals);
    steps[t.move] = adapted_step(steps[t.move], rate, t.target, t.lowest, t.highest);
  }
}

}  // namespace hapfine
