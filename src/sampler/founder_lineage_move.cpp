// The founder-lineage move.
#include "sampler/founder_lineage_move.h"

#include <cmath>
#include <cstdint>

#include "sampler/running_loglik.h"

namespace hapfine {

// Sweeps the nodes once, flipping marks in place in the chain's own vector, so each node is scored
// against the flips already accepted before it. The count of marks and their log prior advance
// only with an accepted flip, and the chain's log-likelihood is written back once, after the
// sweep.
void founder_lineage_move(ChainContext& ctx) {
  const ParameterSet& p = ctx.pset();
  ChainState& chain = ctx.chain;
  std::vector<std::uint8_t>& marks = chain.lineage_marks;
  if (marks.empty()) return;
  const FounderPrior& prior = ctx.run.founders;
  GenealogyMatrix& m = chain.treemat;
  int marked = 0;
  for (std::uint8_t mark : marks) marked += mark;
  RunningLoglik loglik(m, chain.loglik, ctx.allele_error, marks);
  for (int v = 0; v < m.rows(); ++v) {
    if (m.parent(v) < 0) continue;
    MoveTally& tally = ctx.count_proposal(MoveId::kFounderLineages);
    // With 2 marks set, an unmarked node proposes 3 and a marked one 1.
    const int proposed_marked = marked + (marks[v] != 0 ? -1 : 1);
    const double proposed_prior = prior(proposed_marked);
    if (!std::isfinite(proposed_prior)) {
      ran1(ctx.rng);
      continue;
    }
    marks[v] ^= 1;
    loglik.propose(chain.location, p.mapdist, chain.frequencies, chain.root_haplotype, v, NodeTerms::kAlone);
    const auto delta = [&](double proposed, double current) {
      return (proposed + proposed_prior) - (current + chain.founderlogprior);
    };
    if (loglik.decide(delta, std::fabs(proposed_prior) + std::fabs(chain.founderlogprior), ctx.rng)) {
      marked = proposed_marked;
      chain.founderlogprior = proposed_prior;
      ++tally.accepted;
    } else {
      // A second flip undoes the first, before the next node is scored.
      marks[v] ^= 1;
    }
  }
  chain.loglik = loglik.exact();
}

}  // namespace hapfine
