// The founder-lineage move of the exploring sampler with --founders: for every node but the
// root, in label order, its mark flipped (it starts a further founder lineage, or it inherits
// from its parent again), a symmetric proposal accepted by the change of the node's own term
// and of the marks' prior. Only the node's own term changes: its children inherit its alleles,
// whatever its mark. With no further lineage expected (E = 0) a mark is never set: that
// proposal is rejected without being scored, its acceptance value drawn all the same.
#pragma once

#include "sampler/move.h"

namespace hapfine {

void founder_lineage_move(ChainContext& ctx);

}  // namespace hapfine
