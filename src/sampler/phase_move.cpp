// The genotype phase move: the two alleles of heterozygous loci are exchanged between an
// individual's chromosomes, each locus with probability 1/2, and the exchange accepted or
// rejected as a whole. A value moves with its sign, so a missing mark travels with it.
#include <cmath>

#include "likelihood/background.h"
#include "likelihood/haplotype_likelihood.h"
#include "sampler/moves.h"

namespace hapfine {

namespace {

// Genetic model 0: the carrier chromosome and the other one share the leaf row.
void phase_leaf_model0(RunContext& ctx, int c, int row) {
  const ParameterSet& p = ctx.pset();
  Chain& chain = ctx.chain(c);
  ChainState& st = ctx.state;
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

  const double saved_term = m.at(row, kLogTerm);
  tprob(m, p.startloc[c], p.mapdist, st.newloglik, p.freqs[c], p.roothap[c], m.label(row), 2);
  double old_sum = 0;
  for (int l = 0; l < L; ++l) old_sum += std::log(p.freqs[c](allele_of(st.hapscratch[L + l]), l));
  const double other = chain.otherhaplogprob - old_sum + second_haplotype_logprob(m, row, p.freqs[c]);
  const double delta = (st.newloglik + other) - (chain.loglik + chain.otherhaplogprob);
  if (accept(delta, ctx.rng)) {
    chain.otherhaplogprob = other;
    chain.loglik = st.newloglik;
    chain.bgloglik_stale = true;
    return;
  }
  m.at(row, kLogTerm) = saved_term;
  for (int k = 0; k < 2 * L; ++k) m.allele(row, k) = st.hapscratch[k];
}

// Genetic model 1: the two chromosomes are partner leaves; visited once per pair, from the
// leaf with the higher label.
void phase_pair_model1(RunContext& ctx, int c, int row) {
  const ParameterSet& p = ctx.pset();
  Chain& chain = ctx.chain(c);
  ChainState& st = ctx.state;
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

  const double saved_row = m.at(row, kLogTerm);
  const double saved_partner = m.at(partner, kLogTerm);
  tprob(m, p.startloc[c], p.mapdist, st.newloglik, p.freqs[c], p.roothap[c], m.label(row), 2);
  if (accept(st.newloglik - chain.loglik, ctx.rng)) {
    chain.loglik = st.newloglik;
    return;
  }
  m.at(row, kLogTerm) = saved_row;
  m.at(partner, kLogTerm) = saved_partner;
  for (int l = 0; l < L; ++l) {
    m.allele(row, l) = st.hapscratch[l];
    m.allele(partner, l) = st.hapscratch[L + l];
  }
}

}  // namespace

void phase_move(RunContext& ctx, int c) {
  const GenealogyMatrix& m = ctx.chain(c).treemat;
  const bool model1 = ctx.pset().geneticmodel == 1;
  for (int row = 0; row < m.rows(); ++row) {
    if (!m.is_leaf(row)) continue;
    if (!model1) {
      phase_leaf_model0(ctx, c, row);
    } else if (m.at(row, kLabel) > m.at(row, kPartner)) {
      phase_pair_model1(ctx, c, row);
    }
  }
}

}  // namespace hapfine
