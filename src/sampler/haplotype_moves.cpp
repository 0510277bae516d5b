// The ancestral-haplotype move and the internal-node move: alleles of the ancestral
// haplotype, or of one internal node, re-drawn uniformly at random loci and scored by the
// few branch terms they enter (and, for the ancestral haplotype, its background probability).
#include <cmath>

#include "likelihood/background.h"
#include "likelihood/haplotype_likelihood.h"
#include "sampler/moves.h"
#include "sampler/running_loglik.h"

namespace hapfine {

// Proposes alleles by uniform re-draws that ignore the present allele, so the moves here score no
// proposal ratio. The ancestral move edits a scratch copy and commits it on acceptance, while the
// internal-node move edits the matrix itself and puts the saved alleles back on rejection. Both
// carry the chain's log-likelihood through a running total and store its exact value when done.
void redraw_alleles(std::vector<int>& h, ChainContext& ctx, int& changed, bool all_loci, double probability) {
  const int L = ctx.pset().nloci;
  changed = 0;
  const auto redraw = [&](int l) {
    if (ran1(ctx.rng) < probability) {
      h[l] = random2(ctx.input.maxall[l], ctx.rng) + 1;
      // Set even when the draw repeats the old allele, as it must at a locus with one allele: it
      // tells that a re-draw happened, not that h differs.
      changed = 1;
    }
  };
  if (!all_loci) {
    redraw(random2(L, ctx.rng));
  } else {
    for (int l = 0; l < L; ++l) redraw(l);
  }
}

void ancestral_move(ChainContext& ctx) {
  const ParameterSet& p = ctx.pset();
  ChainState& chain = ctx.chain;
  MoveScratch& st = ctx.scratch;
  MoveTally& tally = ctx.tallies[MoveId::kAncestral];
  ++tally.proposed;
  st.happrop = chain.root_haplotype;
  adjY0(st.happrop, ctx, st.changed, p.flipall != 0);
  // Without a re-draw the proposal stays counted as not accepted and the chain is left as it was.
  if (!st.changed) return;
  RunningLoglik loglik(chain.treemat, chain.loglik, ctx.allele_error);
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

void internal_node_move(ChainContext& ctx) {
  const ParameterSet& p = ctx.pset();
  ChainState& chain = ctx.chain;
  MoveScratch& st = ctx.scratch;
  MoveTally& tally = ctx.tallies[MoveId::kInternalNodes];
  GenealogyMatrix& m = chain.treemat;
  const int L = p.nloci;
  RunningLoglik loglik(m, chain.loglik, ctx.allele_error);
  const auto delta = [](double proposed, double current) { return proposed - current; };
  int handled = 0;
  // A genealogy of n leaves has n - 1 ancestors: with 80 chromosomes the scan ends after the 79th.
  for (int r = 0; r < m.rows() && handled < p.nchrom - 1; ++r) {
    if (m.is_leaf(r)) continue;
    ++handled;
    ++tally.proposed;
    for (int l = 0; l < L; ++l) st.nodehap[l] = static_cast<int>(m.allele(r, l));
    st.hapsave = st.nodehap;
    adjYi(st.nodehap, ctx, st.changed, p.flipall != 0);
    if (!st.changed) continue;
    for (int l = 0; l < L; ++l) m.allele(r, l) = st.nodehap[l];
    // The alleles enter the node's own term and, as the parent's, its children's.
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
