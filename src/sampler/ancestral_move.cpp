// The ancestral-haplotype move.
#include "sampler/ancestral_move.h"

#include <cmath>

#include "likelihood/background.h"
#include "likelihood/haplotype_likelihood.h"
#include "sampler/allele_redraw.h"
#include "sampler/running_loglik.h"

namespace hapfine {

// Redraws alleles on a scratch copy of the ancestral haplotype and scores it by the root's branch
// term and its background log probability. The chain's haplotype and rootlogprob are replaced
// together, and only on acceptance; chain.rootlabel must already name the current root.
void ancestral_move(ChainContext& ctx) {
  const ParameterSet& p = ctx.pset();
  ChainState& chain = ctx.chain;
  MoveScratch& st = ctx.scratch;
  MoveTally& tally = ctx.count_proposal(MoveId::kAncestral);
  st.happrop = chain.root_haplotype;
  adjY0(st.happrop, ctx, st.changed, p.flipall != 0);
  // Nothing was drawn, so the proposal equals the current state: the move ends with no acceptance
  // counted and no decision made.
  if (!st.changed) return;
  RunningLoglik loglik(chain.treemat, chain.loglik, ctx.allele_error, marks_of(chain));
  loglik.propose(chain.location, p.mapdist, chain.frequencies, st.happrop, chain.rootlabel, NodeTerms::kAlone);
  const double r = probhap(chain.frequencies, st.happrop, p.nloci);
  const auto delta = [&](double proposed, double current) { return (proposed + r) - (current + chain.rootlogprob); };
  if (loglik.decide(delta, std::fabs(r) + std::fabs(chain.rootlogprob), ctx.rng)) {
    chain.root_haplotype = st.happrop;
    chain.rootlogprob = r;
    ++tally.accepted;
  }
  chain.loglik = loglik.exact();
}

}  // namespace hapfine
