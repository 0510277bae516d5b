// The genotype phase move: the two alleles of heterozygous loci are exchanged between an
// individual's chromosomes, each locus with probability 1/2, and the exchange accepted or
// rejected as a whole. A value moves with its sign, so a missing mark travels with it.
#include <cmath>

#include "likelihood/background.h"
#include "likelihood/haplotype_likelihood.h"
#include "sampler/moves.h"
#include "sampler/running_loglik.h"

namespace hapfine {

namespace {

// Genetic model 0: the carrier chromosome and the other one share the leaf row.
void phase_leaf_model0(ChainContext& ctx, int row, RunningLoglik& loglik) {
  const ParameterSet& p = ctx.pset();
  ChainState& chain = ctx.chain;
  MoveScratch& st = ctx.scratch;
  MoveTally& tally = ctx.tallies[MoveId::kPhase];
  ++tally.proposed;
  GenealogyMatrix& m = chain.treemat;
  const int L = p.nloci;
  for (int k = 0; k < 2 * L; ++k) st.hapscratch[k] = m.allele(row, k);
  st.changed = 0;
  for (int l = 0; l < L; ++l) {
    if (m.allele(row, l) == m.allele(row, L + l)) continue;
    if (ran1(ctx.rng) > 0.5) {
      st.changed = 1;
      m.allele(row, l) = st.hapscratch[L + l];
      m.allele(row, L + l) = st.hapscratch[l];
    }
  }
  if (!st.changed) return;

  loglik.propose(chain.location, p.mapdist, chain.frequencies, chain.root_haplotype, m.label(row),
                 NodeTerms::kWithPartner);
  double old_sum = 0;
  for (int l = 0; l < L; ++l) old_sum += std::log(chain.frequencies(allele_of(st.hapscratch[L + l]), l));
  const double other = chain.otherhaplogprob - old_sum + second_haplotype_logprob(m, row, chain.frequencies);
  const auto delta = [&](double proposed, double current) {
    return (proposed + other) - (current + chain.otherhaplogprob);
  };
  if (loglik.decide(delta, std::fabs(other) + std::fabs(chain.otherhaplogprob), ctx.rng)) {
    ++tally.accepted;
    chain.otherhaplogprob = other;
    chain.bgloglik_stale = true;
    return;
  }
  for (int k = 0; k < 2 * L; ++k) m.allele(row, k) = st.hapscratch[k];
}

// Genetic model 1: the two chromosomes are partner leaves; visited once per pair, from the
// leaf with the higher label.
void phase_pair_model1(ChainContext& ctx, int row, RunningLoglik& loglik) {
  const ParameterSet& p = ctx.pset();
  ChainState& chain = ctx.chain;
  MoveScratch& st = ctx.scratch;
  MoveTally& tally = ctx.tallies[MoveId::kPhase];
  ++tally.proposed;
  GenealogyMatrix& m = chain.treemat;
  const int L = p.nloci;
  const int partner = static_cast<int>(m.at(row, kPartner));
  for (int l = 0; l < L; ++l) {
    st.hapscratch[l] = m.allele(row, l);
    st.hapscratch[L + l] = m.allele(partner, l);
  }
  st.changed = 0;
  for (int l = 0; l < L; ++l) {
    if (st.hapscratch[l] == st.hapscratch[L + l]) continue;
    if (ran1(ctx.rng) > 0.5) {
      st.changed = 1;
      m.allele(row, l) = st.hapscratch[L + l];
      m.allele(partner, l) = st.hapscratch[l];
    }
  }
  if (!st.changed) return;

  loglik.propose(chain.location, p.mapdist, chain.frequencies, chain.root_haplotype, m.label(row),
                 NodeTerms::kWithPartner);
  const auto delta = [](double proposed, double current) { return proposed - current; };
  if (loglik.decide(delta, 0, ctx.rng)) {
    ++tally.accepted;
    return;
  }
  for (int l = 0; l < L; ++l) {
    m.allele(row, l) = st.hapscratch[l];
    m.allele(partner, l) = st.hapscratch[L + l];
  }
}

}  // namespace

void phase_move(ChainContext& ctx) {
  ChainState& chain = ctx.chain;
  const GenealogyMatrix& m = chain.treemat;
  const bool model1 = ctx.pset().geneticmodel == 1;
  RunningLoglik loglik(chain.treemat, chain.loglik, ctx.allele_error);
  for (int row = 0; row < m.rows(); ++row) {
    if (!m.is_leaf(row)) continue;
    if (!model1) {
      phase_leaf_model0(ctx, row, loglik);
    } else if (m.at(row, kLabel) > m.at(row, kPartner)) {
      phase_pair_model1(ctx, row, loglik);
    }
  }
  chain.loglik = loglik.exact();
}

}  // namespace hapfine
