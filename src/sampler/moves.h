// The Metropolis-Hastings moves of one chain, in the order the loop applies them, and their
// proposal kernels. Every move draws from the run's one stream in the order its algorithm
// fixes, accepts by the common rule, and on rejection restores everything it changed.
#pragma once

#include <vector>

#include "sampler/move.h"

namespace hapfine {

// 1. Allele frequencies: every locus in turn with flipall, else one random locus.
void frequency_move(ChainContext& ctx);
// What a frequency step leaves for the rescaling of the other alleles: their sum before it
// and the share of the locus they hold after it (0 and 0 at a locus of one allele).
struct FrequencyStep {
  double others_before = 0;
  double rest_after = 0;
};
// Perturbs the frequency of one random allele of locus l by a uniform step, reflected into
// [0, 1], and rescales the others so that the locus still sums to one.
FrequencyStep adjfreq(ChainContext& ctx, int locus);
// The arithmetic of one step: allele a of the locus moves by (2u - 1) s.
FrequencyStep step_frequency(FrequencyTable& f, int locus, int alleles, int a, double u, double s);
// The log Jacobian of rescaling the other alleles of a locus of `alleles` alleles, whose
// alleles - 2 free frequencies are multiplied by rest_after / others_before; 0 where nothing
// is rescaled in proportion (two alleles, or the others held nothing).
double rescaling_log_jacobian(int alleles, const FrequencyStep& step);

// 2. Missing alleles of every leaf that carries them.
void missing_allele_move(ChainContext& ctx);

// 3. Genealogy and mutation age, the age when the run samples it.
void genealogy_move(ChainContext& ctx);
// The same with the age kept, bounding the node times (the age has a move of its own).
void genealogy_move_keeping_age(ChainContext& ctx);
// A uniform step of the age, reflected into the age bounds.
double propose_age(double age, double step, ChainContext& ctx);

// 4. Mutation location.
void location_move(ChainContext& ctx);
// A uniform step of the location, reflected at the boundaries. The samplers settle the step
// first (sampler/steps.h), so that it is never wider than the interval.
void adjrecrate(double& x, ChainContext& ctx);
// The acceptance probability of a proposed location whose prior term is q: 0 at a location
// of segment weight 0 (with sequence weights), else the common rule's.
double location_acceptance(const RunConditions& run, double q, double delta);

// 5. Ancestral haplotype.
void ancestral_move(ChainContext& ctx);

// 6. Haplotypes of the internal nodes, one node at a time.
void internal_node_move(ChainContext& ctx);

// 7. Genotype phases.
void phase_move(ChainContext& ctx);

// Re-draws alleles of a haplotype: one random locus (all_loci false) or every locus, each
// with probability `probability`. Sets `changed` when an allele was drawn.
void redraw_alleles(std::vector<int>& haplotype, ChainContext& ctx, int& changed, bool all_loci, double probability);
inline void adjY0(std::vector<int>& h, ChainContext& ctx, int& changed, bool all_loci) {
  redraw_alleles(h, ctx, changed, all_loci, ctx.steps[MoveId::kAncestral]);
}
inline void adjYi(std::vector<int>& h, ChainContext& ctx, int& changed, bool all_loci) {
  redraw_alleles(h, ctx, changed, all_loci, ctx.steps[MoveId::kInternalNodes]);
}

// Column 6 of every row, saved before a proposal and restored on rejection.
void save_terms(const GenealogyMatrix& m, std::vector<double>& saved);
void restore_terms(GenealogyMatrix& m, const std::vector<double>& saved);

}  // namespace hapfine
