// The exploring sampler's node-time move. The genealogy move shifts every node time at once,
// so with many chromosomes only small steps are accepted and the topology changes slowly.
// This move shifts one ancestor's time and keeps the others: a time that passes those of
// its neighbours in the node order rearranges that part of the genealogy, while the rest
// of it, and its fit to the data, stays as it was.
#include "genealogy/rearrange.h"
#include "likelihood/haplotype_likelihood.h"
#include "likelihood/priors.h"
#include "sampler/explore_moves.h"
#include "sampler/moves.h"

namespace hapfine {

namespace {

// The row of the k-th ancestor (from 0) in row order.
int ancestor_row(const GenealogyMatrix& m, int k) {
  for (int r = 0; r < m.rows(); ++r) {
    if (!m.is_leaf(r) && k-- == 0) return r;
  }
  return -1;
}

}  // namespace

void node_time_move(RunContext& ctx, int c) {
  const ParameterSet& p = ctx.pset();
  Chain& chain = ctx.chain(c);
  MoveScratch& st = chain.scratch;
  const int n = p.nchrom;
  const int rows = chain.treemat.rows();
  if (n < 2) return;

  // The children exchanged and the node order read as in the genealogy move: the order is
  // a random one of those that give the current genealogy, so the move is symmetric.
  rotate_nodes(chain.treemat, n, ctx.rng);
  copytree(chain.treemat, chain.propmat);
  chain.rootlabel = chain.treemat.label(last_in_time_order(chain.treemat, st.sortorder));
  getlabelorder(chain.rootlabel, rows, st.nodeorder, chain.treemat, st.rearrange);

  const int row = ancestor_row(chain.propmat, static_cast<int>(ran1(ctx.rng) * (n - 1)));
  const double t = chain.propmat.at(row, kTime) + (2 * ran1(ctx.rng) - 1) * ctx.state.node_time_step;
  chain.propmat.at(row, kTime) = fold_time(t, chain.age);
  internal_time_order(chain.propmat, st.sortorder);
  if (!ancestors_follow_leaves(chain.propmat, st.sortorder)) {
    ran1(ctx.rng);  // the acceptance value is drawn all the same
    return;
  }
  for (int i = 0; i < rows; ++i) st.timescratch[i] = chain.propmat.at(st.sortorder[i], kTime);
  reassignnodes(chain.propmat, st.sortorder, st.nodeorder, chain.age, st.rearrange);

  tprob(chain.propmat, chain.location, p.mapdist, st.newloglik, chain.frequencies, chain.root_haplotype, -1, 0);
  const double prior = tprior(n, st.timescratch, p.propsampled, p.growthrate, chain.age);
  const double delta = (st.newloglik + prior) - (chain.loglik + chain.treelogprior);
  if (!accept_with(acceptance_probability(delta), ctx.rng)) return;

  chain.treemat.swap_contents(chain.propmat);
  chain.coaltimes.swap(st.timescratch);
  chain.loglik = st.newloglik;
  chain.rootlabel = st.sortorder[rows - 1];
  chain.treelogprior = prior;
  ++chain.timeaccepts;
}

}  // namespace hapfine
