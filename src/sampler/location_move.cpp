// The mutation-location move: a uniform step reflected at the boundaries, scored by the
// likelihood and, with sequence weights, by the location prior.
#include "input/location_prior.h"
#include "likelihood/haplotype_likelihood.h"
#include "sampler/moves.h"

namespace hapfine {

bool narrow_location_step(ParameterSet& p, TextOut& screen) {
  const double w = p.highbound - p.lowbound;
  if (!(p.adjlevel[1] > w)) return false;
  p.adjlevel[1] = w;
  screen << "Adjustment level for recdist is too large. It has been changed to" << w
         << ", the size of the interval specified.";
  screen.endl();
  return true;
}

void adjrecrate(double& x, ChainContext& ctx) {
  ParameterSet& p = ctx.pset();
  if (narrow_location_step(p, ctx.screen)) return;
  x = x + (2 * ran1(ctx.rng) - 1) * p.adjlevel[1];
  if (x < p.lowbound) {
    x = 2 * p.lowbound - x;
  } else if (x > p.highbound) {
    x = 2 * p.highbound - x;
  }
}

double location_acceptance(const ParameterSet& p, double q, double delta) {
  const bool zero_weight = p.useseq == 1 && is_zero_weight_mark(q);
  return zero_weight ? 0.0 : acceptance_probability(delta);
}

void location_move(ChainContext& ctx) {
  const ParameterSet& p = ctx.pset();
  ChainState& chain = ctx.chain;
  MoveScratch& st = ctx.scratch;
  MoveTally& tally = ctx.tallies[MoveId::kLocation];
  ++tally.proposed;
  double x = chain.location;
  adjrecrate(x, ctx);
  save_terms(chain.treemat, st.savedterms);
  tprob(chain.treemat, x, p.mapdist, st.newloglik, chain.frequencies, chain.root_haplotype, -1, 0);
  double q = 0;
  double delta = st.newloglik - chain.loglik;
  if (p.useseq == 1) {
    q = sequenceprob(x, ctx.input);
    delta = (st.newloglik + q) - (chain.loglik + chain.locprior);
  }
  if (accept_with(location_acceptance(p, q, delta), ctx.rng)) {
    chain.location = x;
    chain.loglik = st.newloglik;
    chain.locprior = q;
    ++tally.accepted;
  } else {
    restore_terms(chain.treemat, st.savedterms);
  }
}

}  // namespace hapfine
