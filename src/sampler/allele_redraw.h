// The proposal kernel of the ancestral-haplotype and internal-node moves: alleles of a
// haplotype re-drawn uniformly at random loci.
#pragma once

#include <vector>

#include "sampler/move.h"

namespace hapfine {

// Re-draws alleles of a haplotype: one random locus (all_loci false) or every locus, each
// with probability `probability`. Sets `changed` when an allele was drawn.
void redraw_alleles(std::vector<int>& haplotype, ChainContext& ctx, int& changed, bool all_loci, double probability);

// The kernels with the ancestral haplotype's and the internal nodes' re-draw probabilities.
inline void adjY0(std::vector<int>& h, ChainContext& ctx, int& changed, bool all_loci) {
  redraw_alleles(h, ctx, changed, all_loci, ctx.steps[MoveId::kAncestral]);
}
inline void adjYi(std::vector<int>& h, ChainContext& ctx, int& changed, bool all_loci) {
  redraw_alleles(h, ctx, changed, all_loci, ctx.steps[MoveId::kInternalNodes]);
}

}  // namespace hapfine
