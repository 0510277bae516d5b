// The regraft move of the exploring sampler.
//
// The proposal's probability is exact. Cutting the subtree leaves the same pruned genealogy
// whether one starts from the current genealogy or from the proposed one, so the reverse
// move chooses among the same branches with the same weights. The new parent's alleles are
// Gibbs draws, one marker at a time, from their conditional distribution given everything
// else in the proposed genealogy; the reverse move re-draws them in the opposite order in
// the current genealogy, conditioning at each step on exactly what the forward step did,
// so its probability is the product of the current genealogy's conditionals of the old
// alleles, computed on the way. The order of the markers is drawn with equal chances.
#include "sampler/regraft_move.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "likelihood/haplotype_likelihood.h"
#include "likelihood/priors.h"

namespace hapfine {

int markers_shared(const GenealogyMatrix& m, int a, int b, int s, int L) {
  int shared = 0;
  for (int k = s; k <= L && allele_of(m.allele(a, k - 1)) == allele_of(m.allele(b, k - 1)); ++k) ++shared;
  for (int k = s - 1; k >= 1 && allele_of(m.allele(a, k - 1)) == allele_of(m.allele(b, k - 1)); --k) ++shared;
  return shared;
}

double log_sum_exp(const std::vector<double>& w) {
  double top = -std::numeric_limits<double>::infinity();
  for (double v : w) top = std::max(top, v);
  if (!std::isfinite(top)) return top;
  double sum = 0;
  for (double v : w) sum += std::exp(v - top);
  return top + std::log(sum);
}

namespace {

// Which rows lie in the subtree of `top` (top included), marked from top down.
std::vector<char> subtree_rows(const GenealogyMatrix& m, int top) {
  std::vector<char> inside(static_cast<std::size_t>(m.rows()), 0);
  std::vector<int> pending{top};
  while (!pending.empty()) {
    const int r = pending.back();
    pending.pop_back();
    inside[static_cast<std::size_t>(r)] = 1;
    for (int child : {m.first_child(r), m.second_child(r)}) {
      if (child >= 0) pending.push_back(child);
    }
  }
  return inside;
}

void replace_child(GenealogyMatrix& m, int parent, int from, int to) {
  if (parent < 0) return;
  if (m.first_child(parent) == from) {
    m.at(parent, kFirstChild) = to;
  } else {
    m.at(parent, kSecondChild) = to;
  }
}

void set_branch(GenealogyMatrix& m, int r, double age) {
  const int up = m.parent(r);
  m.at(r, kBranch) = (up < 0 ? age : m.at(up, kTime)) - m.at(r, kTime);
}

int sibling(const GenealogyMatrix& m, int v) {
  const int p = m.parent(v);
  return m.first_child(p) == v ? m.second_child(p) : m.first_child(p);
}

}  // namespace

std::vector<RegraftBranch> regraft_branches(const GenealogyMatrix& m, int v, double age) {
  std::vector<RegraftBranch> branches;
  const int p = m.parent(v);
  const int s = sibling(m, v);
  const int g = m.parent(p);
  const double tv = m.at(v, kTime);
  const std::vector<char> cut = subtree_rows(m, v);
  for (int w = 0; w < m.rows(); ++w) {
    if (w == p || cut[static_cast<std::size_t>(w)] != 0) continue;
    const int up = w == s ? g : m.parent(w);
    const double high = up < 0 ? age : m.at(up, kTime);
    const double low = std::max(m.at(w, kTime), tv);
    if (high > low) branches.push_back(RegraftBranch{w, low, high});
  }
  return branches;
}

void regraft_subtree(GenealogyMatrix& m, int v, int w, double t, double age) {
  const int p = m.parent(v);
  const int s = sibling(m, v);
  const int g = m.parent(p);
  replace_child(m, g, p, s);
  m.at(s, kParent) = g;
  const int u = w == s ? g : m.parent(w);
  replace_child(m, u, w, p);
  m.at(p, kParent) = u;
  if (m.first_child(p) == v) {
    m.at(p, kSecondChild) = w;
  } else {
    m.at(p, kFirstChild) = w;
  }
  m.at(w, kParent) = p;
  m.at(p, kTime) = t;
  for (int r : {v, p, s, w}) set_branch(m, r, age);
}

namespace {

// The log terms that allele of p enters in one genealogy: p's own and its children's.
double parent_log_weight(const GenealogyMatrix& m, int p, NodeTermScorer& term) {
  return term(p) + term(m.first_child(p)) + term(m.second_child(p));
}

// Index of a draw from the weights exp(w[i] - total), total their log-sum; the last index
// when rounding leaves the uniform draw above every share.
std::size_t draw_index(const std::vector<double>& w, double total, RandomStream& rng) {
  double u = ran1(rng);
  for (std::size_t i = 0; i < w.size(); ++i) {
    const double share = std::exp(w[i] - total);
    if (u < share) return i;
    u -= share;
  }
  return w.size() - 1;
}

int root_of(const GenealogyMatrix& m) {
  int root = 0;
  while (m.parent(root) >= 0) root = m.parent(root);
  return root;
}

// The log probabilities of the re-draw of p's alleles and of its reverse.
struct RedrawOdds {
  double forward = 0;
  double reverse = 0;
  bool possible = true;  // false when some marker's alleles all have likelihood 0
};

// Re-draws p's alleles in `proposed`, one marker at a time (in increasing order when
// `forwards`), each from its conditional distribution given the rest of `proposed`, and
// scores the reverse re-draw of p's alleles in `current` along the same path. `current`
// is left as it was.
RedrawOdds redraw_parent(GenealogyMatrix& current, GenealogyMatrix& proposed, int p, bool forwards, ChainState& chain,
                         const ChainContext& ctx) {
  const ParameterSet& p_set = ctx.input.pset;
  const int L = p_set.nloci;
  NodeTermScorer term_proposed(proposed, chain.location, p_set.mapdist, chain.frequencies, chain.root_haplotype,
                               ctx.allele_error, marks_of(chain));
  NodeTermScorer term_current(current, chain.location, p_set.mapdist, chain.frequencies, chain.root_haplotype,
                              ctx.allele_error, marks_of(chain));
  std::vector<double> at_proposed;
  std::vector<double> at_current;
  std::vector<int> saved(L);
  for (int l = 0; l < L; ++l) saved[l] = allele_of(current.allele(p, l));
  RedrawOdds odds;
  // The weights of the alleles drawn so far with the rest as they are: the previous step's
  // weights of its drawn allele, which this step's alternative of keeping p's allele repeats.
  bool carried = false;
  double carried_proposed = 0;
  double carried_current = 0;
  for (int step = 0; step < L; ++step) {
    const int l = forwards ? step : L - 1 - step;
    const int alleles = ctx.input.maxall[l];
    at_proposed.resize(alleles);
    at_current.resize(alleles);
    for (int a = 1; a <= alleles; ++a) {
      proposed.allele(p, l) = a;
      current.allele(p, l) = a;
      if (carried && a == saved[l]) {
        at_proposed[a - 1] = carried_proposed;
        at_current[a - 1] = carried_current;
        continue;
      }
      at_proposed[a - 1] = parent_log_weight(proposed, p, term_proposed);
      at_current[a - 1] = parent_log_weight(current, p, term_current);
    }
    const double new_total = log_sum_exp(at_proposed);
    const double old_total = log_sum_exp(at_current);
    if (!std::isfinite(new_total) || !std::isfinite(old_total)) {
      odds.possible = false;
      break;
    }
    const int drawn = static_cast<int>(draw_index(at_proposed, new_total, ctx.rng)) + 1;
    proposed.allele(p, l) = drawn;
    current.allele(p, l) = drawn;
    odds.forward += at_proposed[drawn - 1] - new_total;
    odds.reverse += at_current[saved[l] - 1] - old_total;
    carried = true;
    carried_proposed = at_proposed[drawn - 1];
    carried_current = at_current[drawn - 1];
  }
  for (int l = 0; l < L; ++l) current.allele(p, l) = saved[l];
  return odds;
}

}  // namespace

void regraft_move(ChainContext& ctx) {
  const ParameterSet& p_set = ctx.pset();
  ChainState& chain = ctx.chain;
  MoveScratch& st = ctx.scratch;
  MoveTally& tally = ctx.count_proposal(MoveId::kRegraft);
  GenealogyMatrix& current = chain.treemat;
  GenealogyMatrix& proposed = st.propmat;
  const int rows = current.rows();
  const double age = chain.age;
  if (rows < 5 || p_set.star != 0) return;

  // The subtree: any node but the root.
  int v = random2(rows - 1, ctx.rng);
  if (v >= root_of(current)) ++v;
  const int p = current.parent(v);
  const int s = sibling(current, v);

  // Its new place, and the weight of its old one for the reverse move.
  const std::vector<RegraftBranch> branches = regraft_branches(current, v, age);
  const int interval = marker_interval(chain.location, p_set.mapdist, p_set.nloci);
  std::vector<double> weights(branches.size());
  int back = -1;
  for (std::size_t b = 0; b < branches.size(); ++b) {
    weights[b] = kRegraftWeight * markers_shared(current, v, branches[b].node, interval, p_set.nloci);
    if (branches[b].node == s) back = static_cast<int>(b);
  }
  if (back < 0) return;  // never: s's branch always reaches above v's time
  const double total = log_sum_exp(weights);
  const std::size_t chosen = draw_index(weights, total, ctx.rng);
  const RegraftBranch& to = branches[chosen];
  const RegraftBranch& from = branches[back];
  const double t = to.low + ran1(ctx.rng) * (to.high - to.low);
  const bool forwards = ran1(ctx.rng) < 0.5;
  if (!(t > 0) || !(t < age)) return;

  copytree(current, proposed);
  regraft_subtree(proposed, v, to.node, t, age);
  // The root is the main founder: a proposal that puts a marked node there (p above the old
  // root, or p's other child in the place of p at the root) has prior 0.
  if (starts_lineage(proposed, root_of(proposed), marks_of(chain))) return;
  const RedrawOdds odds = redraw_parent(current, proposed, p, forwards, chain, ctx);
  if (!odds.possible) return;
  const double forward = odds.forward + weights[chosen] - total - std::log(to.high - to.low);
  const double reverse = odds.reverse + weights[back] - total - std::log(from.high - from.low);

  // Only the branches above v, p, s and the new sibling changed, and p's alleles.
  evaluate_rows(proposed, chain.location, p_set.mapdist, chain.frequencies, chain.root_haplotype, {v, p, s, to.node},
                st.newloglik, ctx.allele_error, marks_of(chain));
  for (int r = 0; r < rows; ++r) st.timescratch[r] = proposed.at(r, kTime);
  std::sort(st.timescratch.begin(), st.timescratch.end());
  const double tree = tprior(p_set.nchrom, st.timescratch, p_set.propsampled, p_set.growthrate, age);
  const double delta = (st.newloglik + tree) - (chain.loglik + chain.treelogprior) + reverse - forward;
  const double alpha = std::isnan(delta) ? 0.0 : acceptance_probability(delta);
  if (!accept_with(alpha, ctx.rng)) return;

  current.swap_contents(proposed);
  chain.coaltimes.swap(st.timescratch);
  chain.loglik = st.newloglik;
  chain.treelogprior = tree;
  chain.rootlabel = root_of(current);
  ++tally.accepted;
}

}  // namespace hapfine
