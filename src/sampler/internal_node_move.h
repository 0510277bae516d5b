// The internal-node move: the haplotype of each internal node in turn re-drawn at random
// loci, scored by the branch terms of the node and its two children.
#pragma once

#include "sampler/move.h"

namespace hapfine {

void internal_node_move(ChainContext& ctx);

}  // namespace hapfine
