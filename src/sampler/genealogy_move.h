// The genealogy move: the children of random nodes exchanged, the node times jittered and
// the topology rebuilt from the left-to-right order of the nodes, scored by the likelihood
// and both priors; with the age, when the run samples it, proposed alongside.
#pragma once

#include "sampler/move.h"

namespace hapfine {

// The node times and, when the run samples the age, the age with them.
void genealogy_move(ChainContext& ctx);

// The same with the age kept, bounding the node times (the age has a move of its own).
void genealogy_move_keeping_age(ChainContext& ctx);

// A uniform step of the age, reflected into the age bounds.
double propose_age(double age, double step, ChainContext& ctx);

}  // namespace hapfine
