// The location jump of the exploring sampler.
#include "sampler/location_jump.h"

#include <algorithm>
#include <cmath>

#include "genealogy/rearrange.h"
#include "input/location_prior.h"
#include "likelihood/background.h"
#include "likelihood/haplotype_likelihood.h"
#include "sampler/location_move.h"
#include "sampler/saved_terms.h"

namespace hapfine {

double redraw_probability(int allele, int first, int second, int alleles) {
  double q = kJumpUniformShare / alleles;
  if (allele == first) q += (1 - kJumpUniformShare) / 2;
  if (allele == second) q += (1 - kJumpUniformShare) / 2;
  return q;
}

MarkerSpan jump_span(double x, double y, const std::vector<double>& pos, int L) {
  const int a = marker_interval(x, pos, L);
  const int b = marker_interval(y, pos, L);
  return MarkerSpan{std::max(1, std::min(a, b) - 1), std::min(L, std::max(a, b))};
}

namespace {

// One allele drawn from the re-draw distribution: uniform with probability
// kJumpUniformShare, otherwise one of the two children's alleles with equal chance.
int draw_allele(int first, int second, int alleles, RandomStream& rng) {
  if (ran1(rng) < kJumpUniformShare) return random2(alleles, rng) + 1;
  return ran1(rng) < 0.5 ? first : second;
}

// The log probability that the re-draw gives the ancestors' current alleles at the span's
// markers, from their children's current alleles.
double ancestors_log_probability(const GenealogyMatrix& m, const std::vector<int>& ancestors, const MarkerSpan& span,
                                 const std::vector<int>& maxall) {
  double sum = 0;
  for (int r : ancestors) {
    for (int k = span.first; k <= span.last; ++k) {
      const int l = k - 1;
      sum += std::log(redraw_probability(allele_of(m.allele(r, l)), allele_of(m.allele(m.first_child(r), l)),
                                         allele_of(m.allele(m.second_child(r), l)), maxall[l]));
    }
  }
  return sum;
}

// The same for the ancestral haplotype, re-drawn from the root's alleles.
double ancestral_log_probability(const std::vector<int>& haplotype, const GenealogyMatrix& m, int root,
                                 const MarkerSpan& span, const std::vector<int>& maxall) {
  double sum = 0;
  for (int k = span.first; k <= span.last; ++k) {
    const int a = allele_of(m.allele(root, k - 1));
    sum += std::log(redraw_probability(haplotype[k - 1], a, a, maxall[k - 1]));
  }
  return sum;
}

}  // namespace

void location_jump_move(ChainContext& ctx) {
  const ParameterSet& p = ctx.pset();
  ChainState& chain = ctx.chain;
  MoveScratch& st = ctx.scratch;
  MoveTally& tally = ctx.count_proposal(MoveId::kLocationJump);
  GenealogyMatrix& m = chain.treemat;
  const int L = p.nloci;
  const int n = p.nchrom;
  const std::vector<int>& maxall = ctx.input.maxall;
  const bool ancestral = p.iterancestral != 0;
  const bool weighted = ctx.run.weighted_location_prior;

  const double x = chain.location;
  const double y = p.lowbound + ran1(ctx.rng) * (p.highbound - p.lowbound);
  const MarkerSpan span = jump_span(x, y, p.mapdist, L);

  // Ancestors youngest first, so that every ancestor is re-drawn after its children.
  internal_time_order(m, st.sortorder);
  std::vector<int>& ancestors = st.jump_ancestors;
  ancestors.assign(st.sortorder.begin() + n, st.sortorder.end());
  const int root = ancestors.back();

  const double reverse = ancestors_log_probability(m, ancestors, span, maxall) +
                         (ancestral ? ancestral_log_probability(chain.root_haplotype, m, root, span, maxall) : 0.0);
  std::vector<int>& saved = st.jump_saved;
  saved.clear();
  for (int r : ancestors) {
    for (int k = span.first; k <= span.last; ++k) saved.push_back(allele_of(m.allele(r, k - 1)));
  }
  st.happrop = chain.root_haplotype;
  save_terms(m, st.savedterms);

  for (int r : ancestors) {
    for (int k = span.first; k <= span.last; ++k) {
      const int l = k - 1;
      m.allele(r, l) = draw_allele(allele_of(m.allele(m.first_child(r), l)),
                                   allele_of(m.allele(m.second_child(r), l)), maxall[l], ctx.rng);
    }
  }
  if (ancestral) {
    for (int k = span.first; k <= span.last; ++k) {
      const int a = allele_of(m.allele(root, k - 1));
      st.happrop[k - 1] = draw_allele(a, a, maxall[k - 1], ctx.rng);
    }
  }
  const double forward = ancestors_log_probability(m, ancestors, span, maxall) +
                         (ancestral ? ancestral_log_probability(st.happrop, m, root, span, maxall) : 0.0);

  tprob(m, y, p.mapdist, st.newloglik, chain.frequencies, st.happrop, ctx.allele_error, marks_of(chain));
  const double rootlogprob = ancestral ? probhap(chain.frequencies, st.happrop, L) : chain.rootlogprob;
  // The location prior as the default location move keeps it: only with sequence weights.
  const double locprior = weighted ? sequenceprob(y, ctx.input) : 0.0;
  const double current_locprior = weighted ? chain.locprior : 0.0;
  const double delta =
      (st.newloglik + rootlogprob + locprior) - (chain.loglik + chain.rootlogprob + current_locprior) + reverse - forward;
  if (accept_with(location_acceptance(ctx.run, locprior, delta), ctx.rng)) {
    chain.location = y;
    chain.loglik = st.newloglik;
    chain.rootlogprob = rootlogprob;
    chain.root_haplotype = st.happrop;
    chain.locprior = locprior;
    ++tally.accepted;
    return;
  }
  std::size_t next = 0;
  for (int r : ancestors) {
    for (int k = span.first; k <= span.last; ++k) m.allele(r, k - 1) = saved[next++];
  }
  restore_terms(m, st.savedterms);
}

}  // namespace hapfine
