// Random genealogy generation.
#include "genealogy/generate.h"

#include <cmath>

#include "base/exact_sort.h"

namespace hapfine {

// Builds a chain's starting genealogy in a fixed sequence: sorted node times, a topology that uses
// them from oldest to youngest, branch lengths, the ancestral haplotype, the mutation location and
// then the alleles. Children get higher row numbers than their parent, which lets one pass over
// the rows inherit alleles. Two random streams are consumed, so changing the number or order of
// draws changes the genealogy that a seed gives.
std::vector<double> draw_node_times(RandomStream& rng, const ParameterSet& pset, double T) {
  const int n = pset.nchrom;
  std::vector<double> times(n - 1);
  if (pset.star == 1) {
    double offset = 0;
    for (int k = 0; k < n - 1; ++k) {
      // Spaces the times 0.00001 apart just below T, so no two nodes are meant to coincide; they
      // are made in descending order and the sort below reverses them.
      offset += 0.00001;
      times[k] = T - offset;
    }
  } else {
    // Inverse distribution function of a node time under the growth model, below T.
    const double r = pset.growthrate;
    const double rho = pset.propsampled;
    const double E = std::exp(-T * r);
    const double C = (E * r + (1 - E) * rho / 2) / (1 - E);
    for (int k = 0; k < n - 1; ++k) {
      const double u = ran1(rng);
      // C - rho / 2 equals E * r / (1 - E), so u = 0 gives log(1) / r = 0 and u = 1 gives log(1 /
      // E) / r = T. Both r and T must be nonzero, as r and 1 - E are divisors.
      times[k] = (std::log(C - u * rho / 2 + u * r) - std::log(C - u * rho / 2)) / r;
    }
  }
  exact_sort(times.data(), n - 1);
  return times;
}

int allele_from_frequencies(double u, const FrequencyTable& f, int locus, int maxall, int fallback) {
  double sum = 0;
  for (int a = 1; a <= maxall; ++a) {
    sum += f(a, locus);
    // With frequencies 0.2, 0.5, 0.3 and u = 0.6 the sums run 0.2, 0.7, so allele 2 is returned.
    if (u <= sum) return a;
  }
  return fallback;
}

namespace {

// A random ranked topology: each split takes the next younger time and a lineage chosen by
// shuffling the list of open lineages.
void build_topology(GenealogyMatrix& m, const std::vector<double>& times, ShuffleStream& shuffle) {
  const int n = m.shape().nchrom;
  m.at(0, kFirstChild) = 1;
  m.at(0, kSecondChild) = 2;
  // Times are ascending, so the root takes the last and oldest one. This needs at least two
  // chromosomes.
  m.at(0, kTime) = times[n - 2];
  m.at(1, kParent) = 0;
  m.at(2, kParent) = 0;
  int next_time = n - 3;
  std::vector<int> open = {1, 2};
  // Each pass closes one lineage and opens two. With n = 4, k is 2 and 4: rows 3 to 6 are filled
  // and four lineages stay open as the leaves.
  for (int k = 2; k < 2 * n - 2; k += 2) {
    shuffle_list(open, shuffle);
    const int p = open.front();
    m.at(k + 1, kParent) = p;
    m.at(k + 2, kParent) = p;
    m.at(p, kFirstChild) = k + 1;
    m.at(p, kSecondChild) = k + 2;
    m.at(p, kTime) = times[next_time--];
    open.push_back(k + 1);
    open.push_back(k + 2);
    open.erase(open.begin());
  }
}

void set_branch_lengths(GenealogyMatrix& m, double T) {
  m.at(0, kBranch) = T - m.at(0, kTime);
  // A leaf's time is still the 0 of the initial matrix, so its branch spans its parent's whole
  // time.
  for (int i = 1; i < m.rows(); ++i) m.at(i, kBranch) = m.at(m.parent(i), kTime) - m.at(i, kTime);
}

void draw_ancestral_haplotype(RandomStream& rng, int c, ParameterSet& pset, const std::vector<int>& maxall) {
  std::vector<int>& root = pset.roothap[0];
  for (int j = 0; j < pset.nloci; ++j) {
    root[j] = allele_from_frequencies(ran1(rng), pset.freqs[c], j, maxall[j], root[j]);
  }
  for (int h = 1; h < pset.nchains; ++h) pset.roothap[h] = root;
}

// Alleles of one node: inherited from its parent (the root: from the ancestral haplotype)
// between the nearest crossovers left and right of the mutation at x, drawn from the chain's
// frequencies outside.
void draw_node_alleles(RandomStream& rng, GenealogyMatrix& m, int i, double x, const ParameterSet& pset, int c,
                       const std::vector<int>& maxall) {
  const int L = pset.nloci;
  const std::vector<double>& pos = pset.mapdist;
  const double R = pos[L];
  const double b = m.at(i, kBranch);
  double left = 0;
  if (ran1(rng) > std::exp(-x * b)) {
    const double u2 = ran1(rng);
    // Inverts the crossover distance limited to the stretch from 0 to x: u2 = 0 gives left = x,
    // and u2 near 1 gives left near 0. The right side mirrors this up to R.
    left = x + std::log(1 - u2 * (1 - std::exp(-b * x))) / b;
  }
  double right = R;
  if (ran1(rng) > std::exp(-(R - x) * b)) {
    const double u4 = ran1(rng);
    right = x - std::log(1 - u4 * (1 - std::exp(-b * (R - x)))) / b;
  }
  for (int j = 1; j <= L; ++j) {
    double& cell = m.allele(i, j - 1);
    // Positions count from 1 here and allele columns from 0, so pos[j] belongs to column j - 1.
    if (pos[j] < left || pos[j] > right) {
      const double u = ran1(rng);
      cell = allele_from_frequencies(u, pset.freqs[c], j - 1, maxall[j - 1], static_cast<int>(cell));
    } else if (i == 0) {
      cell = pset.roothap[0][j - 1];
    } else {
      cell = m.allele(m.parent(i), j - 1);
    }
  }
}

}  // namespace

void generatetree(RandomStream& rng, ShuffleStream& shuffle, GenealogyMatrix& m, int c, ParameterSet& pset,
                  const std::vector<int>& maxall) {
  const double T = pset.mutage[c];
  build_topology(m, draw_node_times(rng, pset, T), shuffle);
  set_branch_lengths(m, T);
  if (pset.iterancestral != 0 && pset.readold == 0) draw_ancestral_haplotype(rng, c, pset, maxall);

  if (pset.simulate == 0) {
    pset.simloc = pset.startloc[0];
  } else if (pset.simloc == -99) {
    // The drawn value replaces the -99 in `pset`, so later chains reuse the same location.
    pset.simloc = pset.lowbound + ran1(rng) * (pset.highbound - pset.lowbound);
  }
  const double x = pset.simloc;

  for (int i = 0; i < m.rows(); ++i) {
    m.at(i, kLabel) = i;
    // Unless simulating, the leaves keep the alleles already in the matrix.
    if (!m.is_leaf(i) || pset.simulate == 1) draw_node_alleles(rng, m, i, x, pset, c, maxall);
  }
}

}  // namespace hapfine
