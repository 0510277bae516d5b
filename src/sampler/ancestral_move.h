// The ancestral-haplotype move: alleles of the ancestral haplotype re-drawn, scored by the
// root's branch term and the haplotype's background probability.
#pragma once

#include "sampler/move.h"

namespace hapfine {

void ancestral_move(ChainContext& ctx);

}  // namespace hapfine
