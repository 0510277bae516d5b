// The mutation-location move: a uniform step reflected at the boundaries, scored by the
// likelihood and, with sequence weights, by the location prior.
#pragma once

#include "sampler/conditions.h"
#include "sampler/move.h"

namespace hapfine {

void location_move(ChainContext& ctx);

// A uniform step of the location, reflected at the boundaries. The samplers settle the step
// first (sampler/steps.h), so that it is never wider than the interval.
void adjrecrate(double& x, ChainContext& ctx);

// The acceptance probability of a proposed location whose prior term is q: 0 at a location
// of segment weight 0 (with sequence weights), else the common rule's.
double location_acceptance(const RunConditions& run, double q, double delta);

}  // namespace hapfine
