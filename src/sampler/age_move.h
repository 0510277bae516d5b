// The exploring sampler's age move: the age alone, by a reflected uniform step (the age
// move's step), the node times kept, scored by the root's branch term and both priors. The
// exploring schedule then runs the genealogy move that keeps the age.
//
// The default genealogy move proposes a new age and new node times together, each time
// reflected below the new age; a time reflected at the new age has no partner reflected at
// the old one, so that proposal is not symmetric and the age it samples shifts with the
// genealogy step. Here the age moves alone and each proposal is symmetric.
#pragma once

#include "sampler/move.h"

namespace hapfine {

void age_move(ChainContext& ctx);

}  // namespace hapfine
