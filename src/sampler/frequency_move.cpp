// The allele-frequency move.
#include "sampler/frequency_move.h"

#include <cmath>

#include "likelihood/background.h"
#include "likelihood/haplotype_likelihood.h"
#include "sampler/saved_terms.h"

namespace hapfine {

FrequencyStep step_frequency(FrequencyTable& f, int locus, int alleles, int a, double u, double s) {
  FrequencyStep step;
  if (alleles == 1) {
    f(a, locus) = 1;  // a locus with one allele keeps it at frequency 1
    return step;
  }
  double& fa = f(a, locus);
  fa = fa + (2 * u - 1) * s;
  if (fa < 0) {
    fa = -fa;
  } else if (fa > 1) {
    fa = 2 - fa;
  }
  double t = 0;
  for (int b = 1; b <= alleles; ++b) {
    if (b != a) t += f(b, locus);
  }
  for (int b = 1; b <= alleles; ++b) {
    if (b == a) continue;
    // When the other alleles hold nothing there is no proportion to keep: they share the
    // rest equally, so the locus still sums to one.
    f(b, locus) = t > 0 ? f(b, locus) * (1 - fa) / t : (1 - fa) / (alleles - 1);
  }
  step.others_before = t;
  step.rest_after = 1 - fa;
  return step;
}

double rescaling_log_jacobian(int alleles, const FrequencyStep& step) {
  const double t = step.others_before;
  const double rest = step.rest_after;
  if (alleles < 3 || !(t > 0) || !(rest > 0) || rest == t) return 0;
  return (alleles - 2) * (std::log(rest) - std::log(t));
}

FrequencyStep adjfreq(ChainContext& ctx, int locus) {
  const int alleles = ctx.input.maxall[locus];
  const int a = random2(alleles, ctx.rng) + 1;
  const double u = ran1(ctx.rng);
  return step_frequency(ctx.chain.frequencies, locus, alleles, a, u, ctx.steps[MoveId::kFrequencies]);
}

namespace {

void frequency_proposal(ChainContext& ctx, int locus) {
  const ParameterSet& p = ctx.pset();
  ChainState& chain = ctx.chain;
  MoveScratch& st = ctx.scratch;
  MoveTally& tally = ctx.count_proposal(MoveId::kFrequencies);
  FrequencyTable& f = chain.frequencies;
  const int alleles = ctx.input.maxall[locus];
  const bool second_haplotypes = ctx.run.second_haplotypes;
  if (chain.bgloglik_stale) {
    chain.bgloglik = getalllik(chain.treemat, ctx.run.maxallele, f, ctx.input.normmat, second_haplotypes);
    chain.bgloglik_stale = false;
  }
  for (int a = 1; a <= alleles; ++a) st.freqsave[a] = f(a, locus);
  const FrequencyStep step = adjfreq(ctx, locus);
  save_terms(chain.treemat, st.savedterms);
  tprob(chain.treemat, chain.location, p.mapdist, st.newloglik, f, chain.root_haplotype, ctx.allele_error,
        marks_of(chain));
  const double b = getalllik(chain.treemat, ctx.run.maxallele, f, ctx.input.normmat, second_haplotypes);
  double delta = (st.newloglik + b) - (chain.loglik + chain.bgloglik);
  // The ancestral haplotype's prior is a product of these frequencies, so it is part of what
  // the move changes; and rescaling the other alleles stretches their share of the locus,
  // whose volume enters as the Jacobian of the rescaling.
  const double root_prior = probhap(f, chain.root_haplotype, p.nloci);
  if (root_prior != chain.rootlogprob) delta += root_prior - chain.rootlogprob;
  const double jacobian = rescaling_log_jacobian(alleles, step);
  if (jacobian != 0) delta += jacobian;
  if (accept(delta, ctx.rng)) {
    chain.loglik = st.newloglik;
    chain.bgloglik = b;
    ++tally.accepted;
    // The terms that hang on the frequencies follow them, so that later moves compare like
    // with like and the sample file reports the current posterior.
    chain.rootlogprob = root_prior;
    if (second_haplotypes) chain.otherhaplogprob = second_haplotype_logprob(chain.treemat, f);
  } else {
    restore_terms(chain.treemat, st.savedterms);
    for (int a = 1; a <= alleles; ++a) f(a, locus) = st.freqsave[a];
  }
}

}  // namespace

void frequency_move(ChainContext& ctx) {
  const ParameterSet& p = ctx.pset();
  if (p.flipall != 0) {
    for (int l = 0; l < p.nloci; ++l) frequency_proposal(ctx, l);
  } else {
    frequency_proposal(ctx, random2(p.nloci, ctx.rng));
  }
}

}  // namespace hapfine
