// Genealogies built from the data.
#include "sampler/explore/data_genealogy.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

#include "genealogy/generate.h"
#include "likelihood/background.h"
#include "likelihood/haplotype_likelihood.h"
#include "likelihood/priors.h"

namespace hapfine {

namespace {

// A cluster of leaves: how many of its leaves carry each allele at each locus, and the
// majority haplotype that stands for it.
struct Cluster {
  int row = -1;                          // the node that is the cluster's top
  std::vector<std::vector<int>> counts;  // [locus][allele]
  std::vector<int> haplotype;
};

// How far, in map units, two haplotypes agree on both sides of x before their first
// differing marker; a side on which they agree to the end of the map counts the distance
// to that end and one whole map length more, so that full agreement ranks first.
double shared_stretch(const std::vector<int>& a, const std::vector<int>& b, double x, const std::vector<double>& pos,
                      int L) {
  const int s = marker_interval(x, pos, L);
  const double map = pos[L] > 0 ? pos[L] : 1.0;
  double left = x - pos[1] + map;
  for (int k = s - 1; k >= 1; --k) {
    if (a[k - 1] != b[k - 1]) {
      left = x - pos[k];
      break;
    }
  }
  double right = pos[L] - x + map;
  for (int k = s; k <= L; ++k) {
    if (a[k - 1] != b[k - 1]) {
      right = pos[k] - x;
      break;
    }
  }
  return left + right;
}

Cluster leaf_cluster(const GenealogyMatrix& m, int row, const std::vector<int>& maxall, int L) {
  Cluster c;
  c.row = row;
  c.counts.resize(L);
  c.haplotype.resize(L);
  for (int l = 0; l < L; ++l) {
    c.counts[l].assign(maxall[l] + 1, 0);
    const int a = allele_of(m.allele(row, l));
    c.haplotype[l] = a;
    if (a >= 0 && a <= maxall[l]) ++c.counts[l][a];
  }
  return c;
}

// The merge of two clusters: counts added, at each locus the commonest allele, the first
// cluster's allele when there is a tie.
Cluster merged(const Cluster& a, const Cluster& b, int row, int L) {
  Cluster c;
  c.row = row;
  c.counts = a.counts;
  c.haplotype = a.haplotype;
  for (int l = 0; l < L; ++l) {
    for (std::size_t k = 0; k < c.counts[l].size(); ++k) c.counts[l][k] += b.counts[l][k];
    int best = a.haplotype[l];
    for (std::size_t k = 1; k < c.counts[l].size(); ++k) {
      const int count = c.counts[l][k];
      const int best_count = best >= 0 && best < static_cast<int>(c.counts[l].size()) ? c.counts[l][best] : -1;
      if (count > best_count) best = static_cast<int>(k);
    }
    c.haplotype[l] = best;
  }
  return c;
}

// Node times, branch lengths and the cached terms and priors of the rebuilt chain.
void recompute_chain(ChainContext& ctx, const std::vector<double>& times) {
  const ParameterSet& p = ctx.pset();
  ChainState& chain = ctx.chain;
  const int n = p.nchrom;
  GenealogyMatrix& m = chain.treemat;
  for (int r = 0; r < m.rows(); ++r) {
    const int parent = m.parent(r);
    m.at(r, kBranch) = (parent < 0 ? chain.age : m.at(parent, kTime)) - m.at(r, kTime);
  }
  chain.coaltimes.assign(n, 0.0);
  chain.coaltimes.insert(chain.coaltimes.end(), times.begin(), times.end());
  ctx.scratch.timescratch = chain.coaltimes;
  chain.working_age = chain.age;
  chain.treelogprior = tprior(n, chain.coaltimes, p.propsampled, p.growthrate, chain.age);
  chain.rootlogprob = probhap(chain.frequencies, chain.root_haplotype, p.nloci);
  // The labels stand elsewhere in the new genealogy: it starts with no further lineage.
  if (!chain.lineage_marks.empty()) {
    std::fill(chain.lineage_marks.begin(), chain.lineage_marks.end(), std::uint8_t{0});
    chain.founderlogprior = ctx.run.founders(0);
  }
  m.set_term_magnitude(std::numeric_limits<double>::infinity());
  tprob(m, chain.location, p.mapdist, chain.loglik, chain.frequencies, chain.root_haplotype, ctx.allele_error,
        marks_of(chain));
}

}  // namespace

void build_data_genealogy(ChainContext& ctx) {
  const ParameterSet& p = ctx.pset();
  ChainState& chain = ctx.chain;
  GenealogyMatrix& m = chain.treemat;
  const int L = p.nloci;
  const int n = p.nchrom;
  const std::vector<double>& pos = p.mapdist;

  std::vector<Cluster> open;
  std::vector<int> ancestors;
  for (int r = 0; r < m.rows(); ++r) {
    if (m.is_leaf(r)) {
      open.push_back(leaf_cluster(m, r, ctx.input.maxall, L));
    } else {
      ancestors.push_back(r);
    }
  }
  // Equal stretches are merged in an order drawn once, so that ties do not always join the
  // same leaves.
  std::vector<int> order(open.size());
  std::iota(order.begin(), order.end(), 0);
  shuffle_list(order, ctx.shuffle);
  std::vector<Cluster> shuffled;
  for (int k : order) shuffled.push_back(std::move(open[k]));
  open.swap(shuffled);

  const std::vector<double> times = draw_node_times(ctx.rng, p, chain.age);
  const double x = chain.location;
  std::vector<std::vector<double>> shared(open.size(), std::vector<double>(open.size(), 0));
  for (std::size_t a = 0; a < open.size(); ++a) {
    for (std::size_t b = a + 1; b < open.size(); ++b) {
      shared[a][b] = shared[b][a] = shared_stretch(open[a].haplotype, open[b].haplotype, x, pos, L);
    }
  }
  for (int k = 0; k < n - 1; ++k) {
    std::size_t best_a = 0;
    std::size_t best_b = 1;
    for (std::size_t a = 0; a < open.size(); ++a) {
      for (std::size_t b = a + 1; b < open.size(); ++b) {
        if (shared[a][b] > shared[best_a][best_b]) best_a = a, best_b = b;
      }
    }
    const int row = ancestors[k];
    m.at(row, kFirstChild) = open[best_a].row;
    m.at(row, kSecondChild) = open[best_b].row;
    m.at(row, kTime) = times[k];
    m.at(row, kParent) = -1;
    m.at(open[best_a].row, kParent) = row;
    m.at(open[best_b].row, kParent) = row;
    Cluster joined = merged(open[best_a], open[best_b], row, L);
    for (int l = 0; l < L; ++l) m.allele(row, l) = joined.haplotype[l];
    // The merged cluster takes the first one's place; the second's is removed.
    open[best_a] = std::move(joined);
    for (std::size_t b = 0; b < open.size(); ++b) {
      if (b == best_a) continue;
      shared[best_a][b] = shared[b][best_a] = shared_stretch(open[best_a].haplotype, open[b].haplotype, x, pos, L);
    }
    open.erase(open.begin() + static_cast<std::ptrdiff_t>(best_b));
    shared.erase(shared.begin() + static_cast<std::ptrdiff_t>(best_b));
    for (std::vector<double>& line : shared) line.erase(line.begin() + static_cast<std::ptrdiff_t>(best_b));
  }
  const int root = open.front().row;
  if (p.iterancestral != 0) {
    for (int l = 0; l < L; ++l) chain.root_haplotype[l] = open.front().haplotype[l];
  }
  chain.rootlabel = root;
  recompute_chain(ctx, times);
}

}  // namespace hapfine
