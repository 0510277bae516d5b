// The exploring sampler with founder lineages against the exact posterior of a problem small
// enough to integrate (tests/e2e/fixtures/founders_tiny.txt): three chromosomes, 111, 112
// and 222, at three biallelic markers; the allele frequencies fixed (allele 1 at 0.25); the
// ancestral haplotype, the age and the location sampled, the location over the whole map.
// The target is the joint of the genealogy (which chromosome joins the root, the two node
// times below the age), the age, the location, the ancestral haplotype, the haplotypes of
// the two ancestors and the marks of the four nodes below the root:
//   p(A) p(t | A) p(topology) p(x) P(ancestral) prod_v exp(term_v(z)) P(z),
// each node time given the age drawn from the tree prior cut at the age; the three
// topologies equally likely (the first ranked topology is drawn uniformly, the data placed on
// its leaves in a shuffled order, and the genealogy's prior has no term of the topology); the
// location uniform; term_v the likelihood's node term, a marked node's the background
// probability of its alleles; P(z) the marks' prior of E further lineages expected.
//
// The estimator shares nothing with the moves: it draws the age (by rejection from its prior
// density), the node times (by inverting their distribution function) and the location from
// their priors, and for each draw sums exactly over the three topologies, the 8 x 8 x 8
// haplotypes of the ancestral haplotype and the two ancestors, and the 16 configurations of
// marks. Its target is checked against the log posterior that the sampler keeps
// (chain_log_posterior) and writes on every state it records.
//
// The sampler's draws, thinned to be nearly independent, are compared with the estimator's
// posterior by chi-square tests at level 0.001 with fixed seeds: the 16 configurations of
// marks, the same with the topology (48 cells), the number of chromosomes that descend from
// the main founder, the chromosome that joins the root, and the location and the age in five
// bins each; at E = 1, at E = 2 with the program's eight companions, and at E = 0 (no mark
// ever set), which targets the one-founder model as the sampler without founder lineages
// does. Wrong targets fail the same tests: a marked node's probability 10% lower, the marks'
// prior of another E. So do faulty samplers: a flip accepted without the marks' prior, a
// genealogy move or a regraft that puts a marked node at the root, a regraft that re-draws
// the new parent's alleles as if no node were marked, an internal-node move that leaves a
// marked node's children out of its evaluation.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "likelihood/haplotype_likelihood.h"
#include "likelihood/priors.h"
#include "sampler/chain.h"
#include "sampler/explore/explore_sampler.h"
#include "sampler/run_setup.h"
#include "sampler_test_support.h"

#include "../test_statistics.h"

namespace hapfine {
namespace {

using testing_support::chi_square_critical;
using testing_support::chi_square_upper_tail;
using testing_support::ks_one_sample;
using testing_support::ks_one_sample_critical;

using testing_support::fixture;
using testing_support::FounderRun;
using testing_support::numbers_by_line;

constexpr double kLevel = 0.001;

// ---------------------------------------------------------------------------------------
// The chi-square distribution.

TEST(FounderPosteriorStatistics, ChiSquareTailAndCriticalValues) {
  EXPECT_NEAR(chi_square_upper_tail(3.841459, 1), 0.05, 1e-6);
  EXPECT_NEAR(chi_square_upper_tail(2.0, 2), std::exp(-1.0), 1e-12);  // 2 df: the tail is exp(-x / 2)
  // With an even number 2k of degrees of freedom the tail is a Poisson sum,
  // exp(-x / 2) sum over i < k of (x / 2)^i / i!: both sides of a + 1 checked against it.
  for (const int df : {2, 6, 16, 30}) {
    for (const double x : {0.5, 4.0, 15.0, 30.0, 60.0}) {
      double term = 1;
      double sum = 0;
      for (int i = 0; i < df / 2; ++i) {
        sum += term;
        term *= x / 2 / (i + 1);
      }
      EXPECT_NEAR(chi_square_upper_tail(x, df), std::exp(-x / 2) * sum, 1e-12) << df << " " << x;
    }
  }
  // Tables of the chi-square distribution at 0.001.
  EXPECT_NEAR(chi_square_critical(1, 0.001), 10.828, 1e-3);
  EXPECT_NEAR(chi_square_critical(3, 0.001), 16.266, 1e-3);
  EXPECT_NEAR(chi_square_critical(4, 0.001), 18.467, 1e-3);
  EXPECT_NEAR(chi_square_critical(15, 0.001), 37.697, 1e-3);
}

// The chi-square statistic of counts against the probabilities of a distribution, cells of
// expected count below 5 pooled: in order of their expected counts, the smallest joined
// until the pool expects at least 5 (a last pool that still expects fewer joins the smallest
// cell left standing).
//
// Not the shared testing_support::chi_square, which pools every small cell into a single
// one: these tests' cells (up to 48, many of them small) are pooled by this rule, which can
// leave several pooled cells and so other degrees of freedom and statistics, and their
// tables record the tail as well. Their outcomes, at fixed seeds, rest on it.
struct ChiSquare {
  double statistic = 0;
  int df = 0;
  double critical = 0;
  double tail = 1;
  bool rejects() const { return statistic > critical; }
};

ChiSquare chi_square(const std::vector<double>& counts, const std::vector<double>& probabilities) {
  double n = 0;
  for (double c : counts) n += c;
  std::vector<std::size_t> order(counts.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return probabilities[a] < probabilities[b]; });
  std::vector<std::pair<double, double>> cells;  // (observed, expected)
  double pooled_observed = 0;
  double pooled_expected = 0;
  for (std::size_t k : order) {
    pooled_observed += counts[k];
    pooled_expected += n * probabilities[k];
    if (pooled_expected >= 5) {
      cells.emplace_back(pooled_observed, pooled_expected);
      pooled_observed = pooled_expected = 0;
    }
  }
  if (pooled_expected > 0 || pooled_observed > 0) {
    if (cells.empty()) {
      cells.emplace_back(pooled_observed, pooled_expected);
    } else {
      cells.front().first += pooled_observed;
      cells.front().second += pooled_expected;
    }
  }
  ChiSquare test;
  for (const auto& [observed, expected] : cells) {
    test.statistic +=
        expected > 0 ? (observed - expected) * (observed - expected) / expected : (observed > 0 ? 1e300 : 0);
  }
  test.df = std::max(1, static_cast<int>(cells.size()) - 1);
  test.critical = chi_square_critical(test.df, kLevel);
  test.tail = chi_square_upper_tail(test.statistic, test.df);
  return test;
}

TEST(FounderPosteriorStatistics, ChiSquarePoolsSmallCells) {
  // 100 draws: cells expecting 50, 45, 3 and 2; the last two are pooled into one of 5.
  const ChiSquare t = chi_square({52, 40, 4, 4}, {0.5, 0.45, 0.03, 0.02});
  EXPECT_EQ(t.df, 2);
  EXPECT_NEAR(t.statistic, 4.0 / 50 + 25.0 / 45 + 9.0 / 5, 1e-12);
  EXPECT_NEAR(t.critical, 2 * std::log(1000.0), 1e-9);  // 2 df: exp(-c / 2) = 0.001
}

// ---------------------------------------------------------------------------------------
// The problem.

constexpr int kChromosomes = 3;
constexpr int kLoci = 3;
constexpr int kHaplotypes = 1 << kLoci;  // biallelic markers
constexpr int kMarkable = 2 * kChromosomes - 2;
constexpr int kMarkCells = 1 << kMarkable;
constexpr int kBins = 5;  // of the location and of the age, each of equal width
// The chromosomes of the fixture, in input order.
const std::array<std::array<int, kLoci>, kChromosomes> kCases{{{1, 1, 1}, {1, 1, 2}, {2, 2, 2}}};

// Haplotype h carries allele 1 + bit l of h at marker l.
int allele_in(int h, int l) {
  return ((h >> l) & 1) + 1;
}

std::vector<int> haplotype(int h) {
  std::vector<int> alleles(kLoci);
  for (int l = 0; l < kLoci; ++l) alleles[l] = allele_in(h, l);
  return alleles;
}

int haplotype_index(const GenealogyMatrix& m, int row) {
  int h = 0;
  for (int l = 0; l < kLoci; ++l) h |= (allele_of(m.allele(row, l)) - 1) << l;
  return h;
}

// What the estimator needs of the run: the priors' constants, the map and the frequencies.
struct Problem {
  MatrixShape shape;
  std::vector<double> mapdist;
  FrequencyTable freqs;
  double growth = 0;
  double sampled = 0;
  double age_low = 0;
  double age_high = 0;
  double low = 0;  // the interval the location is searched in
  double high = 0;
};

Problem problem_of(const SamplerRun& run) {
  const ParameterSet& p = run.input.pset;
  return Problem{matrix_shape(p), p.mapdist,     run.state.chains[0].state.frequencies,
                 p.growthrate,    p.propsampled, p.agelow,
                 p.agehigh,       p.lowbound,    p.highbound};
}

// One point of the target's space. Labels: the chromosomes 0 .. 2 (input order), the
// ancestor below the root 3, the root 4.
struct TinyState {
  int outgroup = 0;  // the chromosome whose parent is the root
  double inner_time = 0;
  double root_time = 0;
  double age = 0;
  double location = 0;
  int inner = 0;  // haplotype indices
  int root = 0;
  int ancestral = 0;
  int marks = 0;  // bit j: chromosome j (j < 3); bit 3: the ancestor below the root
};

constexpr int kInner = 3;
constexpr int kRoot = 4;
constexpr int kInnerMarkBit = 3;

int marked_count(int marks) {
  int k = 0;
  for (int b = 0; b < kMarkable; ++b) k += (marks >> b) & 1;
  return k;
}

// How many chromosomes descend from the main founder: those with no mark on the way up.
int main_founder_count(int marks, int outgroup) {
  int count = 0;
  for (int j = 0; j < kChromosomes; ++j) {
    const bool own = ((marks >> j) & 1) != 0;
    const bool above = j != outgroup && ((marks >> kInnerMarkBit) & 1) != 0;
    count += own || above ? 0 : 1;
  }
  return count;
}

int bin_of(double v, double low, double high) {
  return std::clamp(static_cast<int>((v - low) / (high - low) * kBins), 0, kBins - 1);
}
int location_bin(const TinyState& s, const Problem& p) {
  return bin_of(s.location, p.low, p.high);
}
int age_bin(const TinyState& s, const Problem& p) {
  return bin_of(s.age, p.age_low, p.age_high);
}

// The genealogy of `s` in the program's matrix, rows in label order.
void fill_matrix(const TinyState& s, GenealogyMatrix& m) {
  const auto set_node = [&](int row, int first, int second, int parent, double time, double parent_time) {
    m.at(row, kLabel) = row;
    m.at(row, kFirstChild) = first;
    m.at(row, kSecondChild) = second;
    m.at(row, kParent) = parent;
    m.at(row, kTime) = time;
    m.at(row, kBranch) = parent_time - time;
  };
  std::array<int, 2> inside{};
  int k = 0;
  for (int j = 0; j < kChromosomes; ++j) {
    if (j != s.outgroup) inside[k++] = j;
  }
  for (int j = 0; j < kChromosomes; ++j) {
    const bool under_root = j == s.outgroup;
    set_node(j, -1, -1, under_root ? kRoot : kInner, 0, under_root ? s.root_time : s.inner_time);
    for (int l = 0; l < kLoci; ++l) m.allele(j, l) = kCases[j][l];
  }
  set_node(kInner, inside[0], inside[1], kRoot, s.inner_time, s.root_time);
  set_node(kRoot, kInner, s.outgroup, -1, s.root_time, s.age);
  for (int l = 0; l < kLoci; ++l) {
    m.allele(kInner, l) = allele_in(s.inner, l);
    m.allele(kRoot, l) = allele_in(s.root, l);
  }
}

// The prior of the node times given the age: each drawn from the density g of the tree
// prior cut at the age, g(t) = 2 rho r^2 e(t) / (rho - (rho - 2r) e(t))^2 with
// e(t) = exp(-r t), whose integral from 0 is G(t) = 1 - 2r e(t) / (rho - (rho - 2r) e(t)).
double node_time_cdf(double t, const Problem& p) {
  const double e = std::exp(-p.growth * t);
  return 1 - 2 * p.growth * e / (p.sampled - (p.sampled - 2 * p.growth) * e);
}

double node_time_log_density(double t, const Problem& p) {
  const double r = p.growth;
  const double rho = p.sampled;
  const double e = std::exp(-r * t);
  const double d = rho - (rho - 2 * r) * e;
  return std::log(2 * rho * r * r * e / (d * d));
}

// The inverse of G(t) / G(age).
double node_time_quantile(double u, double age, const Problem& p) {
  const double r = p.growth;
  const double rho = p.sampled;
  const double y = 1 - u * node_time_cdf(age, p);
  const double e = y * rho / (2 * r + y * (rho - 2 * r));
  return -std::log(e) / r;
}

double ancestral_log_prior(int a, const Problem& p) {
  double sum = 0;
  for (int l = 0; l < kLoci; ++l) sum += std::log(p.freqs(allele_in(a, l), l));
  return sum;
}

// The log of the target at `s` with E further lineages expected, to the constants that the
// sampler leaves out of its log posterior (the uniform location's and topology's, and the
// normalisation of the age's density).
double log_target(const TinyState& s, double expected, const Problem& p) {
  GenealogyMatrix m(p.shape);
  fill_matrix(s, m);
  std::vector<std::uint8_t> marks(m.rows(), 0);
  for (int j = 0; j < kChromosomes; ++j) marks[j] = (s.marks >> j) & 1;
  marks[kInner] = (s.marks >> kInnerMarkBit) & 1;
  const std::vector<int> ancestral = haplotype(s.ancestral);
  double terms = 0;
  for (int r = 0; r < m.rows(); ++r) {
    terms += node_log_term(m, r, s.location, p.mapdist, p.freqs, ancestral, kNoAlleleError, marks);
  }
  const double times = node_time_log_density(s.inner_time, p) + node_time_log_density(s.root_time, p) -
                       2 * std::log(node_time_cdf(s.age, p));
  return tpriormut(kChromosomes, s.age, p.growth, p.sampled) + times + ancestral_log_prior(s.ancestral, p) + terms +
         founder_log_prior(kMarkable, expected, marked_count(s.marks));
}

// ---------------------------------------------------------------------------------------
// The estimator.

// A posterior over the quantities compared.
struct Posterior {
  std::array<double, kMarkCells> marks{};
  std::array<double, kChromosomes * kMarkCells> joint{};  // [outgroup][marks]
  std::array<double, kChromosomes + 1> main_founder{};
  std::array<double, kChromosomes> outgroup{};
  std::array<double, kBins> location{};
  std::array<double, kBins> age{};

  void add(int mark_cell, int outgroup_leaf, int location_cell, int age_cell, double w) {
    marks[mark_cell] += w;
    joint[outgroup_leaf * kMarkCells + mark_cell] += w;
    main_founder[main_founder_count(mark_cell, outgroup_leaf)] += w;
    outgroup[outgroup_leaf] += w;
    location[location_cell] += w;
    age[age_cell] += w;
  }
  void normalise() {
    double total = 0;
    for (double v : marks) total += v;
    const auto divide = [&](auto& a) {
      for (double& v : a) v /= total;
    };
    divide(marks);
    divide(joint);
    divide(main_founder);
    divide(outgroup);
    divide(location);
    divide(age);
  }
};

// A target for the estimator: the marks' prior of E further lineages, and a factor on every
// marked node's probability (1 for the model's target; anything else is a wrong one).
struct Target {
  double expected = 1;
  double marked_factor = 1;
};

// 64 bits of a fixed-seed generator as a uniform value in (0, 1).
double uniform(std::mt19937_64& g) {
  return (static_cast<double>(g() >> 11) + 0.5) * 0x1p-53;
}

// The age by rejection from the uniform distribution on its bounds, under an envelope a
// little above the largest density on a fine grid.
struct AgeDraws {
  const Problem& p;
  double log_top = -1e300;
  explicit AgeDraws(const Problem& problem) : p(problem) {
    for (int k = 0; k <= 20000; ++k) {
      const double a = p.age_low + (p.age_high - p.age_low) * k / 20000;
      log_top = std::max(log_top, tpriormut(kChromosomes, a, p.growth, p.sampled));
    }
    log_top += 1e-3;
  }
  double operator()(std::mt19937_64& g) const {
    while (true) {
      const double a = p.age_low + uniform(g) * (p.age_high - p.age_low);
      const double log_density = tpriormut(kChromosomes, a, p.growth, p.sampled);
      EXPECT_LE(log_density, log_top);
      if (std::log(uniform(g)) < log_density - log_top) return a;
    }
  }
};

// The node terms of one draw of the age, times and location, every one that any topology,
// haplotypes and marks ask for, as probabilities.
struct DrawTerms {
  // [chromosome][parent is the root][parent's haplotype]
  std::array<std::array<std::array<double, kHaplotypes>, 2>, kChromosomes> leaf{};
  std::array<std::array<double, kHaplotypes>, kHaplotypes> inner{};  // [inner][root]
  std::array<double, kHaplotypes> root_with_ancestral{};             // [root], summed over the ancestral haplotype
};

struct Estimator {
  const Problem& p;
  std::array<GenealogyMatrix, kChromosomes> m;  // the genealogy of each topology, by its outgroup
  std::vector<std::uint8_t> unmarked;
  std::array<std::vector<int>, kHaplotypes> ancestral;
  std::array<double, kChromosomes> leaf_marked{};  // a marked node's term does not change with the draw
  std::array<double, kHaplotypes> inner_marked{};
  std::array<double, kHaplotypes> ancestral_prior{};

  explicit Estimator(const Problem& problem)
      : p(problem), m{GenealogyMatrix(p.shape), GenealogyMatrix(p.shape), GenealogyMatrix(p.shape)} {
    unmarked.assign(static_cast<std::size_t>(m[0].rows()), 0);
    for (int h = 0; h < kHaplotypes; ++h) {
      ancestral[h] = haplotype(h);
      ancestral_prior[h] = std::exp(ancestral_log_prior(h, p));
    }
    TinyState s;
    s.inner_time = 1, s.root_time = 2, s.age = 3, s.location = p.low;
    fill_matrix(s, m[0]);
    std::vector<std::uint8_t> marks = unmarked;
    for (int j = 0; j < kChromosomes; ++j) {
      marks[j] = 1;
      leaf_marked[j] = std::exp(term(m[0], j, s.location, 0, marks));
      marks[j] = 0;
    }
    marks[kInner] = 1;
    for (int h = 0; h < kHaplotypes; ++h) {
      set_haplotype(m[0], kInner, h);
      inner_marked[h] = std::exp(term(m[0], kInner, s.location, 0, marks));
    }
  }

  static void set_haplotype(GenealogyMatrix& g, int row, int h) {
    for (int l = 0; l < kLoci; ++l) g.allele(row, l) = allele_in(h, l);
  }

  double term(const GenealogyMatrix& g, int row, double x, int a, LineageMarks marks) const {
    return node_log_term(g, row, x, p.mapdist, p.freqs, ancestral[a], kNoAlleleError, marks);
  }

  // The node terms of one draw of the age, times and location, as probabilities.
  DrawTerms terms(TinyState s) {
    for (int o = 0; o < kChromosomes; ++o) {
      s.outgroup = o;
      fill_matrix(s, m[o]);
    }
    const double x = s.location;
    DrawTerms d;
    for (int parent = 0; parent < kHaplotypes; ++parent) {
      for (GenealogyMatrix& g : m) {
        set_haplotype(g, kInner, parent);
        set_haplotype(g, kRoot, parent);
      }
      for (int j = 0; j < kChromosomes; ++j) {
        d.leaf[j][0][parent] = std::exp(term(m[(j + 1) % kChromosomes], j, x, 0, unmarked));
        d.leaf[j][1][parent] = std::exp(term(m[j], j, x, 0, unmarked));
      }
    }
    GenealogyMatrix& g = m[0];
    for (int root = 0; root < kHaplotypes; ++root) {
      set_haplotype(g, kRoot, root);
      for (int inner = 0; inner < kHaplotypes; ++inner) {
        set_haplotype(g, kInner, inner);
        d.inner[inner][root] = std::exp(term(g, kInner, x, 0, unmarked));
      }
      double sum = 0;
      for (int a = 0; a < kHaplotypes; ++a) sum += ancestral_prior[a] * std::exp(term(g, kRoot, x, a, unmarked));
      d.root_with_ancestral[root] = sum;
    }
    return d;
  }

  // The likelihood of each topology and marks at one draw, summed over the haplotypes:
  // [outgroup][marks].
  std::array<std::array<double, kMarkCells>, kChromosomes> likelihoods(const DrawTerms& d) const {
    std::array<std::array<double, kMarkCells>, kChromosomes> out{};
    for (int o = 0; o < kChromosomes; ++o) {
      const int i1 = (o + 1) % kChromosomes;
      const int i2 = (o + 2) % kChromosomes;
      for (int z = 0; z < kMarkCells; ++z) {
        const auto marked = [&](int bit) { return ((z >> bit) & 1) != 0; };
        double total = 0;
        for (int root = 0; root < kHaplotypes; ++root) {
          double below = 0;
          for (int inner = 0; inner < kHaplotypes; ++inner) {
            const double own = marked(kInnerMarkBit) ? inner_marked[inner] : d.inner[inner][root];
            const double first = marked(i1) ? leaf_marked[i1] : d.leaf[i1][0][inner];
            const double second = marked(i2) ? leaf_marked[i2] : d.leaf[i2][0][inner];
            below += own * first * second;
          }
          const double outgroup = marked(o) ? leaf_marked[o] : d.leaf[o][1][root];
          total += d.root_with_ancestral[root] * outgroup * below;
        }
        out[o][z] = total;
      }
    }
    return out;
  }
};

struct EstimatorResult {
  std::vector<Posterior> posteriors;  // one per target
  double effective_draws = 0;         // of the first target's weights
};

EstimatorResult exact_posteriors(const Problem& p, const std::vector<Target>& targets, int draws, std::uint64_t seed) {
  std::mt19937_64 g(seed);
  const AgeDraws age(p);
  Estimator estimator(p);
  std::vector<std::array<double, kMarkable + 1>> prior(targets.size());
  for (std::size_t t = 0; t < targets.size(); ++t) {
    for (int k = 0; k <= kMarkable; ++k) {
      prior[t][k] =
          std::exp(founder_log_prior(kMarkable, targets[t].expected, k)) * std::pow(targets[t].marked_factor, k);
    }
  }
  EstimatorResult result;
  result.posteriors.resize(targets.size());
  double sum = 0;
  double sum_of_squares = 0;
  for (int i = 0; i < draws; ++i) {
    TinyState s;
    s.age = age(g);
    const double t1 = node_time_quantile(uniform(g), s.age, p);
    const double t2 = node_time_quantile(uniform(g), s.age, p);
    s.inner_time = std::min(t1, t2);
    s.root_time = std::max(t1, t2);
    s.location = p.low + uniform(g) * (p.high - p.low);
    const int x_bin = location_bin(s, p);
    const int a_bin = age_bin(s, p);
    const auto like = estimator.likelihoods(estimator.terms(s));
    for (std::size_t t = 0; t < targets.size(); ++t) {
      double weight = 0;
      for (int o = 0; o < kChromosomes; ++o) {
        for (int z = 0; z < kMarkCells; ++z) {
          const double w = like[o][z] * prior[t][marked_count(z)];
          result.posteriors[t].add(z, o, x_bin, a_bin, w);
          weight += w;
        }
      }
      if (t == 0) {
        sum += weight;
        sum_of_squares += weight * weight;
      }
    }
  }
  for (Posterior& post : result.posteriors) post.normalise();
  result.effective_draws = sum * sum / sum_of_squares;
  return result;
}

// The node times the estimator draws, and its density of them: the tree prior's.
TEST(FounderPosterior, EstimatorReadsTheTreePriorAsTheSamplerDoes) {
  FounderRun run(fixture("founders_tiny.txt"), FounderChoice{true, 1});
  const Problem p = problem_of(run);
  for (const double age : {12.0, 60.0, 149.0}) {
    for (const double u : {0.01, 0.3, 0.77, 0.999}) {
      const double t = node_time_quantile(u, age, p);
      EXPECT_NEAR(node_time_cdf(t, p) / node_time_cdf(age, p), u, 1e-12);
      const double h = 1e-4 * t;
      const double slope = (node_time_cdf(t + h, p) - node_time_cdf(t - h, p)) / (2 * h);
      EXPECT_NEAR(std::exp(node_time_log_density(t, p)), slope, 1e-6 * slope);
    }
    const std::vector<double> times{0, 0, 0, 0.4 * age, 0.9 * age};
    const double density =
        node_time_log_density(0.4 * age, p) + node_time_log_density(0.9 * age, p) - 2 * std::log(node_time_cdf(age, p));
    EXPECT_NEAR(tprior(kChromosomes, times, p.sampled, p.growth, age), density, 1e-12 * std::fabs(density));
  }
}

// The estimator's ages follow the age's prior (a Kolmogorov-Smirnov test at level 0.001
// against the prior's distribution function by quadrature).
TEST(StatisticalFounders, EstimatorDrawsTheAgeFromItsPrior) {
  FounderRun run(fixture("founders_tiny.txt"), FounderChoice{true, 1});
  const Problem p = problem_of(run);
  const AgePriorTable prior(kChromosomes, p.growth, p.sampled, p.age_low, p.age_high, 200000);
  const AgeDraws age(p);
  std::mt19937_64 g(7);
  std::vector<double> ages(20000);
  for (double& a : ages) a = age(g);
  const double d = ks_one_sample(ages, [&](double a) { return prior.cdf(a); });
  const double critical = ks_one_sample_critical(kLevel, ages.size());
  RecordProperty("statistic", std::to_string(d));
  RecordProperty("critical", std::to_string(critical));
  EXPECT_LT(d, critical);
}

// The estimator's sums at a few draws against the target summed point by point.
TEST(FounderPosterior, EstimatorSumsTheTargetOverHaplotypesAndMarks) {
  FounderRun run(fixture("founders_tiny.txt"), FounderChoice{true, 1});
  const Problem p = problem_of(run);
  Estimator estimator(p);
  std::mt19937_64 g(5);
  const AgeDraws age(p);
  for (int draw = 0; draw < 3; ++draw) {
    TinyState s;
    s.age = age(g);
    s.inner_time = node_time_quantile(uniform(g), s.age, p);
    s.root_time = node_time_quantile(uniform(g), s.age, p);
    if (s.inner_time > s.root_time) std::swap(s.inner_time, s.root_time);
    s.location = p.low + uniform(g) * (p.high - p.low);
    const auto like = estimator.likelihoods(estimator.terms(s));
    const double times = tpriormut(kChromosomes, s.age, p.growth, p.sampled) + node_time_log_density(s.inner_time, p) +
                         node_time_log_density(s.root_time, p) - 2 * std::log(node_time_cdf(s.age, p));
    for (int o = 0; o < kChromosomes; ++o) {
      for (int z = 0; z < kMarkCells; ++z) {
        double sum = 0;
        TinyState point = s;
        point.outgroup = o;
        point.marks = z;
        for (int h = 0; h < kHaplotypes * kHaplotypes * kHaplotypes; ++h) {
          point.ancestral = h % kHaplotypes;
          point.root = h / kHaplotypes % kHaplotypes;
          point.inner = h / kHaplotypes / kHaplotypes;
          sum += std::exp(log_target(point, 2, p) - times);
        }
        const double expected = like[o][z] * std::exp(founder_log_prior(kMarkable, 2, marked_count(z)));
        EXPECT_NEAR(sum, expected, 1e-12 * expected) << "outgroup " << o << ", marks " << z;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------
// The sampler.

// A chain's state read as a point of the target's space. The leaves are not labels 0 .. n - 1
// (the first genealogy numbers its nodes as it builds them, here 3, 4 and 1 or 2 for the
// leaves): each leaf's chromosome is the one leaf_unit names.
TinyState tiny_state(const ChainState& chain) {
  const GenealogyMatrix& m = chain.treemat;
  TinyState s;
  int root = -1;
  int inner = -1;
  std::array<int, kChromosomes> leaf_row{-1, -1, -1};
  for (int r = 0; r < m.rows(); ++r) {
    if (m.is_leaf(r)) {
      const int unit = chain.leaf_unit[static_cast<std::size_t>(m.label(r))];
      EXPECT_TRUE(unit >= 0 && unit < kChromosomes);
      if (unit < 0 || unit >= kChromosomes) continue;
      leaf_row[unit] = r;
      for (int l = 0; l < kLoci; ++l) EXPECT_EQ(allele_of(m.allele(r, l)), kCases[unit][l]);
    } else if (m.parent(r) < 0) {
      root = r;
    } else {
      inner = r;
    }
  }
  EXPECT_GE(root, 0);
  EXPECT_GE(inner, 0);
  const auto mark = [&](int row) {
    return chain.lineage_marks.empty() ? 0 : static_cast<int>(chain.lineage_marks[m.label(row)]);
  };
  EXPECT_EQ(mark(root), 0) << "the root is never marked";
  for (int j = 0; j < kChromosomes; ++j) {
    if (m.parent(leaf_row[j]) == root) s.outgroup = j;
    s.marks |= mark(leaf_row[j]) << j;
  }
  s.marks |= mark(inner) << kInnerMarkBit;
  s.inner_time = m.at(inner, kTime);
  s.root_time = m.at(root, kTime);
  s.age = chain.age;
  s.location = chain.location;
  s.inner = haplotype_index(m, inner);
  s.root = haplotype_index(m, root);
  int a = 0;
  for (int l = 0; l < kLoci; ++l) a |= (chain.root_haplotype[l] - 1) << l;
  s.ancestral = a;
  return s;
}

// Further lineages that hold at least one chromosome: each marked chromosome, and the
// ancestor below the root when it is marked and one of its two chromosomes is not.
int further_lineages(int marks, int outgroup) {
  int count = 0;
  int inside_unmarked = 0;
  for (int j = 0; j < kChromosomes; ++j) {
    const bool marked = ((marks >> j) & 1) != 0;
    count += marked ? 1 : 0;
    if (j != outgroup && !marked) ++inside_unmarked;
  }
  return count + (((marks >> kInnerMarkBit) & 1) != 0 && inside_unmarked > 0 ? 1 : 0);
}

bool descends_from_main(int chromosome, int marks, int outgroup) {
  return ((marks >> chromosome) & 1) == 0 && (chromosome == outgroup || ((marks >> kInnerMarkBit) & 1) == 0);
}

struct SamplerDraws {
  std::vector<TinyState> states;  // chain by chain at each thinned iteration
  int chains = 0;
  double largest_difference = 0;  // between the target and the sampler's log posterior
};

// The sample file's fields of every chain at each of its iterations: the iteration, then the
// location, log posterior, age, log-likelihood and (with founder lineages) the further
// lineages, before the convergence statistic that ends the line.
std::vector<std::vector<double>> sample_file_fields(const std::string& dat, int chains, int iteration) {
  for (const std::vector<double>& v : numbers_by_line(dat)) {
    const std::size_t width = (v.size() - 1) / static_cast<std::size_t>(chains);
    if (v.empty() || v[0] != iteration) continue;
    std::vector<std::vector<double>> out;
    for (int c = 0; c < chains; ++c) out.emplace_back(v.begin() + width * c, v.begin() + width * (c + 1));
    return out;
  }
  ADD_FAILURE() << "no line of iteration " << iteration;
  return {};
}

// Every thin-th state of every chain from the end of the burn-in on, thin the file-update
// interval. The exploring sampler writes its blocks at the file-update iterations, at most
// kExploreBlock iterations apart, and a watcher hears of a block's iterations once the block
// has run: with file updates at most that far apart, the states it sees at those iterations
// are theirs, which the sample file's lines confirm. Each state's log posterior is compared
// with the target's, and the founder tables' tallies with the states'.
SamplerDraws sampler_draws(const std::string& text, const FounderChoice& founders, const ExploreMoves& moves = {}) {
  FounderRun run(text, founders);
  const Problem p = problem_of(run);
  const ParameterSet& pset = run.input.pset;
  const int thin = pset.fileupdate;
  EXPECT_LE(thin, kExploreBlock);
  const double expected = founders.on ? founders.expected : 0;
  SamplerDraws draws;
  draws.chains = pset.nchains;
  std::vector<int> iterations;
  LoopWatcher watcher;
  watcher.after_iteration = [&](int i, double) {
    if (i < pset.burnin || i % thin != 0) return;
    iterations.push_back(i);
    for (const Chain& chain : run.state.chains) {
      const TinyState s = tiny_state(chain.state);
      draws.states.push_back(s);
      const double difference = std::fabs(log_target(s, expected, p) - chain_log_posterior(chain.state));
      draws.largest_difference = std::max(draws.largest_difference, difference);
    }
  };
  TextOut dat;
  const ExploreOutcome outcome = run_explore_sampler(*run.ctx, dat, 2, {}, &watcher, moves);
  EXPECT_FALSE(outcome.interrupted);
  EXPECT_EQ(iterations.back(), pset.burnin + pset.iterations - 1) << "the run ends on a thinned iteration";

  std::vector<std::vector<std::int64_t>> main_founder(pset.nchains, std::vector<std::int64_t>(kChromosomes, 0));
  for (std::size_t k = 0; k < iterations.size(); k += iterations.size() / 10) {
    const auto fields = sample_file_fields(dat.text(), pset.nchains, iterations[k]);
    for (int c = 0; c < static_cast<int>(fields.size()); ++c) {
      const TinyState& s = draws.states[k * pset.nchains + c];
      EXPECT_NEAR(fields[c][1], s.location, 1e-5 * s.location);
      EXPECT_NEAR(fields[c][2], log_target(s, expected, p), 1e-4);
      EXPECT_NEAR(fields[c][3], s.age, 1e-5 * s.age);
      if (founders.on) {
        EXPECT_EQ(fields[c][5], further_lineages(s.marks, s.outgroup));
      }
    }
  }
  for (std::size_t k = 0; k < draws.states.size(); ++k) {
    for (int j = 0; j < kChromosomes; ++j) {
      const TinyState& s = draws.states[k];
      if (descends_from_main(j, s.marks, s.outgroup)) ++main_founder[k % pset.nchains][j];
    }
  }
  if (founders.on) {
    for (int c = 0; c < pset.nchains; ++c) {
      const LineageTally& tally = run.state.chains[c].record.lineages;
      EXPECT_EQ(tally.samples, static_cast<std::int64_t>(iterations.size()));
      EXPECT_EQ(tally.main_founder, main_founder[c]) << "chain " << c;
    }
  }
  return draws;
}

// The fixture with another seed and number of sampling iterations.
std::string tiny_input(int seed, int iterations) {
  std::string text = fixture("founders_tiny.txt");
  const auto replace = [&](const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
  };
  replace("Iterations\n100001", "Iterations\n" + std::to_string(iterations));
  replace("random seed (0 = from the clock)\n-11", "random seed (0 = from the clock)\n" + std::to_string(seed));
  return text;
}

// The autocorrelation at one thinning step of a quantity of the draws (recorded chain by
// chain at each thinned iteration).
double lag_one_correlation(const std::vector<TinyState>& states, int chains, double (*of)(const TinyState&)) {
  double mean = 0;
  for (const TinyState& s : states) mean += of(s);
  mean /= static_cast<double>(states.size());
  double variance = 0;
  double covariance = 0;
  for (std::size_t k = 0; k < states.size(); ++k) {
    const double d = of(states[k]) - mean;
    variance += d * d;
    if (k + chains < states.size()) covariance += d * (of(states[k + chains]) - mean);
  }
  return covariance / variance;
}

// The chi-square tests of the draws against a posterior.
struct Comparison {
  ChiSquare marks;
  ChiSquare joint;
  ChiSquare main_founder;
  ChiSquare outgroup;
  ChiSquare location;
  ChiSquare age;
};

template <std::size_t N>
std::vector<double> as_vector(const std::array<double, N>& a) {
  return std::vector<double>(a.begin(), a.end());
}

Comparison compare(const std::vector<TinyState>& states, const Posterior& exact, const Problem& p) {
  Posterior counts;
  for (const TinyState& s : states) counts.add(s.marks, s.outgroup, location_bin(s, p), age_bin(s, p), 1);
  const auto test = [&](const auto& observed, const auto& expected) {
    return chi_square(as_vector(observed), as_vector(expected));
  };
  return Comparison{test(counts.marks, exact.marks),
                    test(counts.joint, exact.joint),
                    test(counts.main_founder, exact.main_founder),
                    test(counts.outgroup, exact.outgroup),
                    test(counts.location, exact.location),
                    test(counts.age, exact.age)};
}

std::string shown(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

void record(const std::string& name, const ChiSquare& t) {
  testing::Test::RecordProperty(name, shown(t.statistic) + " (df " + std::to_string(t.df) + ", critical " +
                                          shown(t.critical) + ", tail " + shown(t.tail) + ")");
}

// The sampler's draws at E further lineages expected against the exact posterior; the draws
// nearly independent and the estimator's own error small beside theirs.
void expect_exact(const SamplerDraws& draws, const EstimatorResult& exact, const Posterior& posterior, double expected,
                  const Problem& p, const std::string& name) {
  ASSERT_FALSE(draws.states.empty());
  testing::Test::RecordProperty(name + "_draws", std::to_string(draws.states.size()));
  testing::Test::RecordProperty(name + "_log_posterior_difference", shown(draws.largest_difference));
  testing::Test::RecordProperty(name + "_estimator_effective_draws", shown(exact.effective_draws));
  EXPECT_LT(draws.largest_difference, 1e-9) << "the sampler's log posterior is the estimator's target";
  EXPECT_GT(exact.effective_draws, 20.0 * draws.states.size());
  const int chains = draws.chains;
  const auto marks = [](const TinyState& s) { return static_cast<double>(marked_count(s.marks)); };
  const auto location = [](const TinyState& s) { return s.location; };
  const auto outgroup = [](const TinyState& s) { return static_cast<double>(s.outgroup); };
  for (auto of : {+location, +outgroup}) EXPECT_LT(std::fabs(lag_one_correlation(draws.states, chains, of)), 0.1);
  if (expected > 0) {
    EXPECT_LT(std::fabs(lag_one_correlation(draws.states, chains, +marks)), 0.1);
  }
  const Comparison c = compare(draws.states, posterior, p);
  const auto expect_accepts = [&](const std::string& what, const ChiSquare& t) {
    record(name + "_" + what, t);
    EXPECT_FALSE(t.rejects()) << name << ", " << what << ": " << t.statistic << " above " << t.critical;
  };
  if (expected > 0) {
    expect_accepts("marks", c.marks);
    expect_accepts("topology_and_marks", c.joint);
    expect_accepts("main_founder", c.main_founder);
  } else {
    for (const TinyState& s : draws.states) EXPECT_EQ(s.marks, 0);
  }
  expect_accepts("outgroup", c.outgroup);
  expect_accepts("location", c.location);
  expect_accepts("age", c.age);
}

constexpr int kEstimatorDraws = 200000;

TEST(StatisticalFounders, OneLineageExpectedSamplesTheExactPosterior) {
  const std::string text = fixture("founders_tiny.txt");
  const FounderChoice founders{true, 1};
  FounderRun setup(text, founders);
  const Problem p = problem_of(setup);
  // The model's target, then two wrong ones: a marked node's probability 10% lower, and the
  // marks' prior of two lineages expected.
  const EstimatorResult exact = exact_posteriors(p, {{1, 1}, {1, 0.9}, {2, 1}}, kEstimatorDraws, 101);
  const SamplerDraws draws = sampler_draws(text, founders);
  EXPECT_EQ(draws.states.size(), 8004u);
  expect_exact(draws, exact, exact.posteriors[0], 1, p, "e1");

  const Comparison lower = compare(draws.states, exact.posteriors[1], p);
  const Comparison other_prior = compare(draws.states, exact.posteriors[2], p);
  record("lower_marked_term_marks", lower.marks);
  record("lower_marked_term_main_founder", lower.main_founder);
  record("e2_prior_outgroup", other_prior.outgroup);
  record("e2_prior_location", other_prior.location);
  EXPECT_TRUE(lower.marks.rejects());
  EXPECT_TRUE(lower.main_founder.rejects());
  EXPECT_TRUE(other_prior.outgroup.rejects());
  EXPECT_TRUE(other_prior.location.rejects());
}

// As the program runs --explore: with eight companions, whose exchanges carry the marks.
TEST(StatisticalFounders, TwoLineagesExpectedWithCompanionsSamplesTheExactPosterior) {
  const std::string text = tiny_input(-23, 100001);
  const FounderChoice founders{true, 2};
  FounderRun setup(text, founders);
  const Problem p = problem_of(setup);
  const EstimatorResult exact = exact_posteriors(p, {{2, 1}, {2, 0.9}}, kEstimatorDraws, 202);
  ExploreMoves moves;
  moves.companions = 8;
  const SamplerDraws draws = sampler_draws(text, founders, moves);
  expect_exact(draws, exact, exact.posteriors[0], 2, p, "e2");
  const Comparison lower = compare(draws.states, exact.posteriors[1], p);
  record("lower_marked_term_marks", lower.marks);
  EXPECT_TRUE(lower.marks.rejects());
}

// With no further lineage expected no mark is ever set, and the sampler targets the
// one-founder model, as it does without founder lineages.
TEST(StatisticalFounders, NoLineageExpectedSamplesTheOneFounderPosterior) {
  const std::string text = tiny_input(-37, 50001);
  FounderRun setup(text, FounderChoice{true, 0});
  const Problem p = problem_of(setup);
  const EstimatorResult exact = exact_posteriors(p, {{0, 1}}, kEstimatorDraws, 303);
  const SamplerDraws no_marks = sampler_draws(text, FounderChoice{true, 0});
  expect_exact(no_marks, exact, exact.posteriors[0], 0, p, "e0");
  const SamplerDraws without = sampler_draws(tiny_input(-41, 50001), FounderChoice{});
  expect_exact(without, exact, exact.posteriors[0], 0, p, "without_founders");
}

}  // namespace
}  // namespace hapfine
