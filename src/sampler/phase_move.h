// The genotype phase move: the two alleles of heterozygous loci are exchanged between an
// individual's chromosomes, each locus with probability 1/2, and the exchange accepted or
// rejected as a whole. A value moves with its sign, so a missing mark travels with it.
#pragma once

#include "sampler/move.h"

namespace hapfine {

void phase_move(ChainContext& ctx);

}  // namespace hapfine
