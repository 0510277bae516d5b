// The mutation-location move.
#include "sampler/location_move.h"

#include "input/location_prior.h"
#include "likelihood/haplotype_likelihood.h"
#include "sampler/saved_terms.h"

namespace hapfine {

void adjrecrate(double& x, ChainContext& ctx) {
  const ParameterSet& p = ctx.pset();
  // The offset is uniform between minus and plus the location step.
  x = x + (2 * ran1(ctx.rng) - 1) * ctx.steps[MoveId::kLocation];
  if (x < p.lowbound) {
    x = 2 * p.lowbound - x;
  } else if (x > p.highbound) {
    // A step past a bound is folded back by the distance it overshot: with highbound 10, a
    // proposal of 10.3 becomes 9.7. Reflecting keeps the step symmetric, so no proposal ratio
    // enters the acceptance.
    x = 2 * p.highbound - x;
  }
}

double location_acceptance(const RunConditions& run, double q, double delta) {
  const bool zero_weight = run.weighted_location_prior && is_zero_weight_mark(q);
  return zero_weight ? 0.0 : acceptance_probability(delta);
}

void location_move(ChainContext& ctx) {
  const ParameterSet& p = ctx.pset();
  ChainState& chain = ctx.chain;
  MoveScratch& st = ctx.scratch;
  MoveTally& tally = ctx.count_proposal(MoveId::kLocation);
  double x = chain.location;
  if (!ctx.location_step_spent) adjrecrate(x, ctx);
  // Scoring x overwrites the terms stored in the genealogy, so they are saved before tprob runs.
  save_terms(chain.treemat, st.savedterms);
  tprob(chain.treemat, x, p.mapdist, st.newloglik, chain.frequencies, chain.root_haplotype, ctx.allele_error,
        marks_of(chain));
  double q = 0;
  double delta = st.newloglik - chain.loglik;
  if (ctx.run.weighted_location_prior) {
    q = sequenceprob(x, ctx.input);
    delta = (st.newloglik + q) - (chain.loglik + chain.locprior);
  }
  if (accept_with(location_acceptance(ctx.run, q, delta), ctx.rng)) {
    chain.location = x;
    chain.loglik = st.newloglik;
    // Without sequence weights q is still 0 here, and the stored prior stays 0.
    chain.locprior = q;
    ++tally.accepted;
  } else {
    // Location, loglik and locprior are written only on acceptance, so the terms are all there is
    // to put back.
    restore_terms(chain.treemat, st.savedterms);
  }
}

}  // namespace hapfine
