// The internal-node move.
#include "sampler/internal_node_move.h"

#include "sampler/allele_redraw.h"
#include "sampler/running_loglik.h"

namespace hapfine {

void internal_node_move(ChainContext& ctx) {
  const ParameterSet& p = ctx.pset();
  ChainState& chain = ctx.chain;
  MoveScratch& st = ctx.scratch;
  MoveTally& tally = ctx.tallies[MoveId::kInternalNodes];
  GenealogyMatrix& m = chain.treemat;
  const int L = p.nloci;
  RunningLoglik loglik(m, chain.loglik, ctx.allele_error, marks_of(chain));
  const auto delta = [](double proposed, double current) { return proposed - current; };
  int handled = 0;
  for (int r = 0; r < m.rows() && handled < p.nchrom - 1; ++r) {
    if (m.is_leaf(r)) continue;
    ++handled;
    ++tally.proposed;
    for (int l = 0; l < L; ++l) st.nodehap[l] = static_cast<int>(m.allele(r, l));
    st.hapsave = st.nodehap;
    adjYi(st.nodehap, ctx, st.changed, p.flipall != 0);
    if (!st.changed) continue;
    for (int l = 0; l < L; ++l) m.allele(r, l) = st.nodehap[l];
    loglik.propose(chain.location, p.mapdist, chain.frequencies, chain.root_haplotype, r, NodeTerms::kWithChildren);
    if (loglik.decide(delta, 0, ctx.rng)) {
      ++tally.accepted;
    } else {
      for (int l = 0; l < L; ++l) m.allele(r, l) = st.hapsave[l];
    }
  }
  chain.loglik = loglik.exact();
}

}  // namespace hapfine
