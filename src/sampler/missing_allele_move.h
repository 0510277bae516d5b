// The missing-allele move: each leaf that carries missing alleles proposes new imputed
// values, uniformly over the locus's alleles, scored by the change of its likelihood term
// (and, for the second haplotype of a genotype under genetic model 0, of its background
// probability). Imputed values stay negative.
#pragma once

#include "sampler/move.h"

namespace hapfine {

void missing_allele_move(ChainContext& ctx);

}  // namespace hapfine
