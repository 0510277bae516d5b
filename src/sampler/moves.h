// The Metropolis-Hastings moves of one chain, in the order the loop applies them, and their
// proposal kernels. Every move draws from the run's one stream in the order its algorithm
// fixes, accepts by the common rule, and on rejection restores everything it changed.
#pragma once

#include <vector>

#include "sampler/context.h"

namespace hapfine {

// 1. Allele frequencies: every locus in turn with flipall, else one random locus.
void frequency_move(RunContext& ctx, int c);
// What a frequency step leaves for the rescaling of the other alleles: their sum before it
// and the share of the locus they hold after it (0 and 0 at a locus of one allele).
struct FrequencyStep {
  double others_before = 0;
  double rest_after = 0;
};
// Perturbs the frequency of one random allele of locus l by a uniform step, reflected into
// [0, 1], and rescales the others so that the locus still sums to one.
FrequencyStep adjfreq(RunContext& ctx, int locus, int c);
// The arithmetic of one step: allele a of the locus moves by (2u - 1) s.
FrequencyStep step_frequency(FrequencyTable& f, int locus, int alleles, int a, double u, double s);
// The log Jacobian of rescaling the other alleles of a locus of `alleles` alleles, whose
// alleles - 2 free frequencies are multiplied by rest_after / others_before; 0 where nothing
// is rescaled in proportion (two alleles, or the others held nothing).
double rescaling_log_jacobian(int alleles, const FrequencyStep& step);

// 2. Missing alleles of every leaf that carries them.
void missing_allele_move(RunContext& ctx, int c);

// 3. Genealogy and mutation age. Without `with_age` the age stays and bounds the node times.
void genealogy_move(RunContext& ctx, int c, int iteration, bool with_age = true);
// A uniform step of the age, reflected into the age bounds.
double propose_age(double age, double step, RunContext& ctx);

// 4. Mutation location; records the sample in sampling iterations.
void location_move(RunContext& ctx, int c, int iteration);
// A uniform step of the location, reflected at the boundaries. When the step is wider than
// the interval it is narrowed to it once, with a message, and nothing moves.
void adjrecrate(double& x, RunContext& ctx);
// The acceptance probability of a proposed location whose prior term is q: 0 at a location
// of segment weight 0 (with sequence weights), else the common rule's.
double location_acceptance(const ParameterSet& p, double q, double delta);

// 5. Ancestral haplotype.
void ancestral_move(RunContext& ctx, int c);

// 6. Haplotypes of the internal nodes, one node at a time.
void internal_node_move(RunContext& ctx, int c);

// 7. Genotype phases.
void phase_move(RunContext& ctx, int c);

// Re-draws alleles of a haplotype: one random locus (all_loci false) or every locus, each
// with probability `probability`. Sets `changed` when an allele was drawn.
void redraw_alleles(std::vector<int>& haplotype, RunContext& ctx, int& changed, bool all_loci, double probability);
inline void adjY0(std::vector<int>& h, RunContext& ctx, int& changed, bool all_loci) {
  redraw_alleles(h, ctx, changed, all_loci, ctx.pset().adjlevel[2]);
}
inline void adjYi(std::vector<int>& h, RunContext& ctx, int& changed, bool all_loci) {
  redraw_alleles(h, ctx, changed, all_loci, ctx.pset().adjlevel[3]);
}

// Column 6 of every row, saved before a proposal and restored on rejection.
void save_terms(const GenealogyMatrix& m, std::vector<double>& saved);
void restore_terms(GenealogyMatrix& m, const std::vector<double>& saved);

}  // namespace hapfine
