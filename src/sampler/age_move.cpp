// The exploring sampler's age move.
#include "sampler/age_move.h"

#include <cmath>

#include "likelihood/priors.h"
#include "sampler/genealogy_move.h"
#include "sampler/running_loglik.h"

namespace hapfine {

// Proposes an age, writes the root branch it implies straight into the current matrix and has the
// root's term rescored, with both priors recomputed for the new age. Acceptance stores the age and
// the priors together, while rejection puts the old branch length back. Either way the chain's
// loglik is taken from the running sum at the end.
void age_move(ChainContext& ctx) {
  const ParameterSet& p = ctx.pset();
  ChainState& chain = ctx.chain;
  MoveTally& tally = ctx.count_proposal(MoveId::kAge);
  GenealogyMatrix& m = chain.treemat;
  const int n = p.nchrom;

  const double age = propose_age(chain.age, ctx.steps[MoveId::kAge], ctx);
  const int root = chain.rootlabel;
  const double root_time = m.at(root, kTime);
  // The negated test also turns away an age equal to the root's time and a NaN, so the branch set
  // below is strictly positive.
  if (!(age > root_time)) {
    // The root would be older than the mutation: never accepted, the value drawn all the same.
    ran1(ctx.rng);
    return;
  }
  const double branch = m.at(root, kBranch);
  m.at(root, kBranch) = age - root_time;
  RunningLoglik loglik(m, chain.loglik, ctx.allele_error, marks_of(chain));
  loglik.propose(chain.location, p.mapdist, chain.frequencies, chain.root_haplotype, root, NodeTerms::kAlone);
  const double a = tpriormut(n, age, p.growthrate, p.propsampled);
  const double t = tprior(n, chain.coaltimes, p.propsampled, p.growthrate, age);
  const auto delta = [&](double proposed, double current) {
    return (proposed + a + t) - (current + chain.agelogprior + chain.treelogprior);
  };
  // Absolute sizes are added so that opposite signs can't cancel: priors of -40 and 38 count as
  // 78, not 2.
  const double scale = std::fabs(a) + std::fabs(t) + std::fabs(chain.agelogprior) + std::fabs(chain.treelogprior);
  if (loglik.decide(delta, scale, ctx.rng)) {
    chain.age = age;
    chain.working_age = age;
    chain.agelogprior = a;
    chain.treelogprior = t;
    ++tally.accepted;
  } else {
    m.at(root, kBranch) = branch;
  }
  chain.loglik = loglik.exact();
}

}  // namespace hapfine
