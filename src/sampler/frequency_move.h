// The allele-frequency move: every locus in turn with "Flip all loci", else one random
// locus; at each, one allele's frequency moves by a uniform step and the others are
// rescaled, scored by the haplotype likelihood, the background likelihood of the
// frequencies and the ancestral haplotype's prior.
#pragma once

#include "input/parameters.h"
#include "sampler/move.h"

namespace hapfine {

void frequency_move(ChainContext& ctx);

// What a frequency step leaves for the rescaling of the other alleles: their sum before it
// and the share of the locus they hold after it (0 and 0 at a locus of one allele).
struct FrequencyStep {
  double others_before = 0;
  double rest_after = 0;
};

// Perturbs the frequency of one random allele of the locus by a uniform step, reflected
// into [0, 1], and rescales the others so that the locus still sums to one.
FrequencyStep adjfreq(ChainContext& ctx, int locus);

// The arithmetic of one step: allele a of the locus moves by (2u - 1) s.
FrequencyStep step_frequency(FrequencyTable& f, int locus, int alleles, int a, double u, double s);

// The log Jacobian of rescaling the other alleles of a locus of `alleles` alleles, whose
// alleles - 2 free frequencies are multiplied by rest_after / others_before; 0 where nothing
// is rescaled in proportion (two alleles, or the others held nothing).
double rescaling_log_jacobian(int alleles, const FrequencyStep& step);

}  // namespace hapfine
