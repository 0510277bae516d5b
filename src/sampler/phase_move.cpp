// The genotype phase move.
#include "sampler/phase_move.h"

#include <cmath>

#include "likelihood/background.h"
#include "sampler/running_loglik.h"

namespace hapfine {

namespace {

// Genetic model 0: the carrier chromosome and the other one share the leaf row. True when
// an exchange was proposed and accepted.
bool phase_leaf_model0(ChainContext& ctx, int row, RunningLoglik& loglik) {
  const ParameterSet& p = ctx.pset();
  ChainState& chain = ctx.chain;
  MoveScratch& st = ctx.scratch;
  GenealogyMatrix& m = chain.treemat;
  const int L = p.nloci;
  // Both halves are saved first: the exchange reads from this copy, so neither write picks up an
  // overwritten allele, and a rejection restores the row from it.
  for (int k = 0; k < 2 * L; ++k) st.hapscratch[k] = m.allele(row, k);
  st.changed = 0;
  for (int l = 0; l < L; ++l) {
    // Signed values are compared, so 2 and -2 count as different and may be exchanged. Equal loci
    // use no random draw.
    if (m.allele(row, l) == m.allele(row, L + l)) continue;
    if (ran1(ctx.rng) > 0.5) {
      st.changed = 1;
      m.allele(row, l) = st.hapscratch[L + l];
      m.allele(row, L + l) = st.hapscratch[l];
    }
  }
  // Leaves before the likelihood work and the acceptance draw, though phase_move has already
  // counted the visit as a proposal.
  if (!st.changed) return false;

  loglik.propose(chain.location, p.mapdist, chain.frequencies, chain.root_haplotype, m.label(row),
                 NodeTerms::kWithPartner);
  // Swaps this row's share of otherhaplogprob: with a total of -50, an old share of -4 and a new
  // one of -3, other becomes -49. The old share must come from the copy, as the matrix already
  // holds the exchanged alleles.
  double old_sum = 0;
  for (int l = 0; l < L; ++l) old_sum += std::log(chain.frequencies(allele_of(st.hapscratch[L + l]), l));
  const double other = chain.otherhaplogprob - old_sum + second_haplotype_logprob(m, row, chain.frequencies);
  const auto delta = [&](double proposed, double current) {
    return (proposed + other) - (current + chain.otherhaplogprob);
  };
  if (loglik.decide(delta, std::fabs(other) + std::fabs(chain.otherhaplogprob), ctx.rng)) {
    chain.otherhaplogprob = other;
    chain.bgloglik_stale = true;
    return true;
  }
  // On rejection decide puts back the likelihood terms but not the alleles.
  for (int k = 0; k < 2 * L; ++k) m.allele(row, k) = st.hapscratch[k];
  return false;
}

// Genetic model 1: the two chromosomes are partner leaves; visited once per pair, from the
// leaf with the higher label. True when an exchange was proposed and accepted.
bool phase_pair_model1(ChainContext& ctx, int row, RunningLoglik& loglik) {
  const ParameterSet& p = ctx.pset();
  ChainState& chain = ctx.chain;
  MoveScratch& st = ctx.scratch;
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
  if (!st.changed) return false;

  loglik.propose(chain.location, p.mapdist, chain.frequencies, chain.root_haplotype, m.label(row),
                 NodeTerms::kWithPartner);
  // Both chromosomes are leaves of the matrix here, so otherhaplogprob plays no part and the scale
  // passed to decide is 0.
  const auto delta = [](double proposed, double current) { return proposed - current; };
  if (loglik.decide(delta, 0, ctx.rng)) return true;
  for (int l = 0; l < L; ++l) {
    m.allele(row, l) = st.hapscratch[l];
    m.allele(partner, l) = st.hapscratch[L + l];
  }
  return false;
}

}  // namespace

void phase_move(ChainContext& ctx) {
  ChainState& chain = ctx.chain;
  const GenealogyMatrix& m = chain.treemat;
  const bool model1 = ctx.pset().geneticmodel == 1;
  // One object serves the whole loop, so an accepted exchange becomes the current value for the
  // next row; chain.loglik is not updated until the loop ends.
  RunningLoglik loglik(chain.treemat, chain.loglik, ctx.allele_error, marks_of(chain));
  for (int row = 0; row < m.rows(); ++row) {
    // Under model 1 a leaf labelled 7 with partner 3 is visited, and 3 with partner 7 is skipped.
    if (!m.is_leaf(row) || (model1 && !(m.at(row, kLabel) > m.at(row, kPartner)))) continue;
    MoveTally& tally = ctx.count_proposal(MoveId::kPhase);
    const bool accepted = model1 ? phase_pair_model1(ctx, row, loglik) : phase_leaf_model0(ctx, row, loglik);
    if (accepted) ++tally.accepted;
  }
  chain.loglik = loglik.exact();
}

}  // namespace hapfine
