// The step sizes of a run.
#include "sampler/steps.h"

namespace hapfine {

// Spreads the five adjustment levels over the moves, the first serving both genealogy and age,
// then caps two of them.
StepSizes input_steps(const ParameterSet& p) {
  StepSizes steps;
  steps[MoveId::kGenealogy] = p.adjlevel[0];
  steps[MoveId::kLocation] = p.adjlevel[1];
  steps[MoveId::kAncestral] = p.adjlevel[2];
  steps[MoveId::kInternalNodes] = p.adjlevel[3];
  steps[MoveId::kFrequencies] = p.adjlevel[4];
  steps[MoveId::kAge] = p.adjlevel[0];
  return steps;
}

bool settle_steps(StepSizes& steps, const ParameterSet& p, TextOut& screen) {
  bool narrowed = false;
  double& location = steps[MoveId::kLocation];
  const double w = p.highbound - p.lowbound;
  // A step equal to the width stays, and a run that does not sample the location keeps its step.
  if (p.iterloc != 0 && location > w) {
    location = w;
    screen << "Adjustment level for recdist is too large. It has been changed to" << w
           << ", the size of the interval specified.";
    screen.endl();
    narrowed = true;
  }
  double& frequency = steps[MoveId::kFrequencies];
  // This cap prints nothing and leaves narrowed as it was.
  if (p.iterfreq != 0 && frequency > 1) frequency = 1;
  return narrowed;
}

}  // namespace hapfine
