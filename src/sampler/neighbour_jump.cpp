// The neighbour jump of the exploring sampler: the mutation carried across one marker into
// the next piece of the search interval, with the ancestors' alleles around that marker
// re-drawn one at a time from their conditional distribution at the new location.
//
// A chain whose genealogy fits one marker interval seldom leaves it by small steps: on the
// way to the next interval the likelihood falls towards zero at the marker, at a rate that
// grows with the number of nodes whose allele there differs from their parent's. The
// location jump crosses that valley, but its re-draw does not look at the likelihood and
// spoils most proposals. Here every re-drawn allele is a Gibbs draw given everything else
// at the new location, so the ancestors fit the new place as well as the genealogy allows.
//
// The proposal's exact probability is the product of those conditionals. The reverse move
// runs the same re-draws in the opposite order at the old location, and at each step it
// conditions on exactly the alleles the forward step conditioned on; so its probability is
// the product of the old location's conditionals of the old alleles, computed on the way.
// The order (youngest ancestor first, or oldest first) is drawn with equal chances, so the
// reverse order is as likely as the forward one.
#include <algorithm>
#include <cmath>
#include <limits>

#include "genealogy/rearrange.h"
#include "input/location_prior.h"
#include "likelihood/background.h"
#include "likelihood/haplotype_likelihood.h"
#include "sampler/explore_moves.h"
#include "sampler/moves.h"

namespace hapfine {

std::vector<SearchPiece> search_pieces(const ParameterSet& p) {
  std::vector<SearchPiece> pieces;
  double left = p.lowbound;
  int left_marker = 0;
  for (int k = 1; k <= p.nloci; ++k) {
    if (p.mapdist[k] > left && p.mapdist[k] < p.highbound) {
      pieces.push_back(SearchPiece{left, p.mapdist[k], left_marker, k});
      left = p.mapdist[k];
      left_marker = k;
    }
  }
  if (p.highbound > left) pieces.push_back(SearchPiece{left, p.highbound, left_marker, 0});
  return pieces;
}

int piece_of(double x, const std::vector<SearchPiece>& pieces) {
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    if (x <= pieces[i].right) return static_cast<int>(i);
  }
  return static_cast<int>(pieces.size()) - 1;
}

double log_sum_exp(const double* w, int count) {
  double top = -std::numeric_limits<double>::infinity();
  for (int a = 0; a < count; ++a) top = std::max(top, w[a]);
  if (!std::isfinite(top)) return top;
  double sum = 0;
  for (int a = 0; a < count; ++a) sum += std::exp(w[a] - top);
  return top + std::log(sum);
}

namespace {

constexpr int kMaxAlleles = 64;

// One allele re-drawn in the sweep: an ancestor's (row >= 0) or the ancestral haplotype's.
struct SweepSite {
  int row;
  int locus;  // from 0
};

// The log terms that one allele enters, scored at one location: the node's own and its
// children's, or, for the ancestral haplotype, the root's term and the allele's background
// probability.
double site_log_weight(const GenealogyMatrix& m, const SweepSite& site, int root, NodeTermScorer& term,
                       const FrequencyTable& freqs, const std::vector<int>& roothap) {
  if (site.row < 0) return term(root) + std::log(freqs(roothap[site.locus], site.locus));
  return term(site.row) + term(m.first_child(site.row)) + term(m.second_child(site.row));
}

}  // namespace

bool neighbour_jump_move(RunContext& ctx, int c) {
  const ParameterSet& p = ctx.pset();
  Chain& chain = ctx.chain(c);
  MoveScratch& st = chain.scratch;
  GenealogyMatrix& m = chain.treemat;
  const int n = p.nchrom;
  const bool ancestral = p.iterancestral != 0;

  const std::vector<SearchPiece> pieces = search_pieces(p);
  const int from = piece_of(chain.location, pieces);
  const int to = from + (ran1(ctx.rng) < 0.5 ? -1 : 1);
  const bool youngest_first = ran1(ctx.rng) < 0.5;
  if (to < 0 || to >= static_cast<int>(pieces.size())) return false;
  const SearchPiece& target = pieces[to];
  const double x = chain.location;
  const double y = target.left + ran1(ctx.rng) * (target.right - target.left);
  const int crossed = to > from ? target.left_marker : target.right_marker;

  // The sites: every ancestor (youngest first) at the markers beside and at the one
  // crossed, then the ancestral haplotype there.
  internal_time_order(m, st.sortorder);
  const int root = st.sortorder.back();
  std::vector<SweepSite> sites;
  const int first = std::max(1, crossed - kNeighbourRadius);
  const int last = std::min(p.nloci, crossed + kNeighbourRadius);
  for (int i = n; i < m.rows(); ++i) {
    for (int k = first; k <= last; ++k) sites.push_back(SweepSite{st.sortorder[i], k - 1});
  }
  if (ancestral) {
    for (int k = first; k <= last; ++k) sites.push_back(SweepSite{-1, k - 1});
  }
  if (!youngest_first) std::reverse(sites.begin(), sites.end());

  std::vector<int> saved;
  saved.reserve(sites.size());
  st.happrop = chain.root_haplotype;
  NodeTermScorer term_at_new(m, y, p.mapdist, chain.frequencies, st.happrop);
  NodeTermScorer term_at_old(m, x, p.mapdist, chain.frequencies, st.happrop);
  double forward = 0;
  double reverse = 0;
  double at_new[kMaxAlleles];
  double at_old[kMaxAlleles];
  bool possible = true;
  for (const SweepSite& site : sites) {
    const int alleles = std::min(ctx.input.maxall[site.locus], kMaxAlleles);
    const auto set = [&](int a) {
      if (site.row < 0) {
        st.happrop[site.locus] = a;
      } else {
        m.allele(site.row, site.locus) = a;
      }
    };
    const int old = site.row < 0 ? st.happrop[site.locus] : allele_of(m.allele(site.row, site.locus));
    saved.push_back(old);
    for (int a = 1; a <= alleles; ++a) {
      set(a);
      at_new[a - 1] = site_log_weight(m, site, root, term_at_new, chain.frequencies, st.happrop);
      at_old[a - 1] = site_log_weight(m, site, root, term_at_old, chain.frequencies, st.happrop);
    }
    const double new_total = log_sum_exp(at_new, alleles);
    const double old_total = log_sum_exp(at_old, alleles);
    if (!std::isfinite(new_total) || !std::isfinite(old_total) || old > alleles) {
      set(old);
      possible = false;
      break;
    }
    double u = ran1(ctx.rng);
    int drawn = alleles;
    for (int a = 1; a <= alleles; ++a) {
      const double share = std::exp(at_new[a - 1] - new_total);
      if (u < share) {
        drawn = a;
        break;
      }
      u -= share;
    }
    set(drawn);
    forward += at_new[drawn - 1] - new_total;
    reverse += at_old[old - 1] - old_total;
  }

  const auto restore_alleles = [&] {
    for (std::size_t i = 0; i < saved.size(); ++i) {
      if (sites[i].row >= 0) m.allele(sites[i].row, sites[i].locus) = saved[i];
    }
  };
  if (!possible) {
    restore_alleles();
    return false;
  }

  save_terms(m, st.savedterms);
  tprob(m, y, p.mapdist, st.newloglik, chain.frequencies, st.happrop, -1, 0);
  const double rootlogprob = ancestral ? probhap(chain.frequencies, st.happrop, p.nloci) : chain.rootlogprob;
  const double locprior = p.useseq == 1 ? sequenceprob(y, ctx.input) : 0.0;
  const double current_locprior = p.useseq == 1 ? chain.locprior : 0.0;
  const double widths = std::log(target.right - target.left) - std::log(pieces[from].right - pieces[from].left);
  const double delta = (st.newloglik + rootlogprob + locprior) - (chain.loglik + chain.rootlogprob + current_locprior) +
                       reverse - forward + widths;
  const double alpha = std::isnan(delta) ? 0.0 : location_acceptance(p, locprior, delta);
  if (accept_with(alpha, ctx.rng)) {
    chain.location = y;
    chain.loglik = st.newloglik;
    chain.rootlogprob = rootlogprob;
    chain.root_haplotype = st.happrop;
    chain.locprior = locprior;
    ++chain.neighbouraccepts;
    return true;
  }
  restore_alleles();
  restore_terms(m, st.savedterms);
  return false;
}

}  // namespace hapfine
