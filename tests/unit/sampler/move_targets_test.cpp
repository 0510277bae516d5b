// Each move of the default sampler, run alone on a small fixed state, must leave what it
// changes distributed as the model's conditional given everything else. The conditional is
// computed here with the model's own functions: by enumeration of every joint state for the
// haplotype moves (the ancestral haplotype, the internal nodes, the imputed alleles, the
// phases), on a fine grid for the location, from the density of one node time for the
// genealogy at a fixed age on a flat likelihood, and on a grid of the two node times for the
// ranked topologies of three chromosomes at a fixed age with a real likelihood.
//
// Every replicate starts from an exact draw of that conditional (made with a random stream
// of the test's own) and applies the move a number of times; the state it ends in is
// tallied. A move that keeps its target leaves each end state an exact, independent draw of
// it, so the chi-square test (or Kolmogorov-Smirnov for a continuous value) holds its level
// exactly; a move that targets something else drifts towards that within the replicate's
// moves. Level 0.001, fixed seeds: the outcome never changes between runs. Each test also
// shows its power: the same tallies fail against a deliberately wrong target (a term of
// the conditional left out, or the likelihood tempered).
//
// The last tests are deterministic: after every move, alone or in the loop's order, the
// chain's stored log terms equal a fresh computation from its state, as the acceptance
// ratios above rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "../test_model.h"
#include "chain_test_support.h"
#include "input/location_prior.h"
#include "likelihood/background.h"
#include "likelihood/haplotype_likelihood.h"
#include "likelihood/priors.h"
#include "sampler/loop.h"
#include "sampler/moves.h"

#include "../test_statistics.h"

namespace hapfine {
namespace {

using testing_support::chi_square;
using testing_support::chi_square_critical;
using testing_support::chi_square_upper_tail;
using testing_support::ChiSquare;
using testing_support::ks_one_sample;
using testing_support::ks_one_sample_critical;
using testing_support::normalised;

using testing_support::make_move;
using testing_support::TestRun;

constexpr double kLevel = 0.001;

// ---------------------------------------------------------------------------------------
// Distributions.

int draw_index(const std::vector<double>& p, RandomStream& rng) {
  const double u = ran1(rng);
  double sum = 0;
  for (std::size_t k = 0; k < p.size(); ++k) {
    sum += p[k];
    if (u < sum) return static_cast<int>(k);
  }
  return static_cast<int>(p.size()) - 1;
}

// A density on [low, high] known up to a constant through its logarithm, tabulated by the
// midpoint rule on `cells` equal cells: its distribution function and inverse, both linear
// within a cell. A log density of minus infinity is a density of 0.
struct GridDistribution {
  double low = 0;
  double high = 0;
  double step = 0;
  std::vector<double> cumulative;  // at low + k step, from 0 to 1

  GridDistribution(double lo, double hi, int cells, const std::function<double(double)>& log_density)
      : low(lo), high(hi), step((hi - lo) / cells), cumulative(cells + 1, 0.0) {
    std::vector<double> logs(cells);
    for (int k = 0; k < cells; ++k) logs[k] = log_density(low + (k + 0.5) * step);
    const double top = *std::max_element(logs.begin(), logs.end());
    for (int k = 0; k < cells; ++k) cumulative[k + 1] = cumulative[k] + std::exp(logs[k] - top);
    const double total = cumulative.back();
    for (double& c : cumulative) c /= total;
  }

  double cdf(double x) const {
    if (x <= low) return 0;
    if (x >= high) return 1;
    const double position = (x - low) / step;
    const auto k = std::min(static_cast<std::size_t>(position), cumulative.size() - 2);
    return cumulative[k] + (position - k) * (cumulative[k + 1] - cumulative[k]);
  }

  double quantile(double u) const {
    const auto above = std::upper_bound(cumulative.begin(), cumulative.end(), u);
    const auto k = static_cast<std::size_t>(std::max<std::ptrdiff_t>(1, above - cumulative.begin()) - 1);
    if (k + 1 >= cumulative.size()) return high;
    const double width = cumulative[k + 1] - cumulative[k];
    return low + (k + (width > 0 ? (u - cumulative[k]) / width : 0)) * step;
  }
};

// ---------------------------------------------------------------------------------------
// Inputs: a small data set of haplotypes or genotypes, fields set by name.

struct InputText {
  int genotypes = 0;
  int model = 0;
  int chromosomes = 4;  // individuals times two with genotypes
  int loci = 2;
  std::string normal = "12 1 1\n4 1 2\n3 2 1\n1 2 2\n";  // frequencies 0.8, 0.2 and 0.75, 0.25
  // Markers far enough apart, for branches of some tens of generations, that the alleles
  // of the ancestors are not all but fixed by their descendants'.
  std::string map = "0 0.1";
  std::string bounds = "0 0.1";  // of the mutation location
  std::string start_location = "0.04";
  std::string iterate = "1 0 1 0";  // ancestral haplotype, age, location, frequencies
  int flipall = 0;
  std::string steps = "30 0.04 0.7 0.7 0.1";  // tree, location, ancestral, internal, frequencies
  std::string age = "100";
  int star = 0;
  std::string root = "1 1";
  std::string patients = "2 1 1\n1 2 1\n1 1 2\n";
  std::string weights = "0\n";  // the sequence-weight section

  std::string text() const {
    std::ostringstream s;
    s << "Data as genotypes\n" << genotypes << "\nGenetic model\n" << model << "\nRead old file\n0\n"
      << "Use fixed random seed\n-7\n# chromosomes\n" << chromosomes << "\n#loci per chromosome\n" << loci << "\n"
      << "Numbers of haplotypes in the normal pop\n" << normal << "Map distance\n" << map << "\n"
      << "Run simulation\n0\nMutation location for simulated data\n0\nMutation's low and high boundary\n" << bounds << "\n"
      << "# simulation runs\n1\nStarting value for the mutation location\n" << start_location << "\n"
      << "Population growth rate\n0.05\nProportion of population sampled\n0.01\n"
      << "Iterate ancestral state, mutation age, mutation location, allele freq\n" << iterate << "\n"
      << "Flip all loci\n" << flipall << "\n"
      << "Adjustment level for tree, recdist, ancestral, and internal states, alleles\n" << steps << "\n"
      << "Burn-in iteration\n10\nIterations\n10\n"
      << "Screen and file updates, save acceptance props, save haplotypes, save individual haplotypes\n"
      << "100 10 0 0 0\nNumber of histogram bars\n20\nAlpha level for histogram\n0.05\n"
      << "Mutation age\n" << age << "\nMutation age boundaries\n10 500\nStar genealogy\n" << star << "\n"
      << "Loci for the root\n" << root << "\nPatient haplo- or genotypes:\n" << patients
      << "Use sequence weights\n" << weights;
    return s.str();
  }
};

// One marker with one allele: every node term is 1, so the likelihood is flat.
InputText flat_input() {
  InputText in;
  in.chromosomes = 5;
  in.loci = 1;
  in.normal = "150 1\n";
  in.map = "0";
  in.bounds = "0 0.01";
  in.start_location = "0.005";
  in.steps = "30 0.004 0.7 0.7 0.1";
  in.root = "1";
  in.patients = "5 1\n";
  return in;
}

// ---------------------------------------------------------------------------------------
// The chain's stored terms, computed afresh from its state with the model's functions.

bool second_haplotypes(const ParameterSet& p) { return p.genotypes == 1 && p.geneticmodel == 0; }

struct FreshTerms {
  std::vector<double> branch_terms;  // column 6 of every row
  double loglik = 0;
  std::vector<double> coaltimes;
  double treelogprior = 0;
  double agelogprior = 0;
  double rootlogprob = 0;
  double otherhaplogprob = 0;
  double locprior = 0;
  double bgloglik = 0;
};

FreshTerms fresh_terms(RunContext& ctx, int c) {
  const ParameterSet& p = ctx.pset();
  const Chain& chain = ctx.chain(c);
  const int n = p.nchrom;
  GenealogyMatrix m = chain.state.treemat;
  FreshTerms f;
  tprob(m, chain.state.location, p.mapdist, f.loglik, chain.state.frequencies, chain.state.root_haplotype,
        kNoAlleleError, kNoMarks);
  for (int r = 0; r < m.rows(); ++r) f.branch_terms.push_back(m.at(r, kLogTerm));
  for (int r = 0; r < m.rows(); ++r) f.coaltimes.push_back(m.at(r, kTime));
  std::sort(f.coaltimes.begin(), f.coaltimes.end());
  f.treelogprior = tprior(n, f.coaltimes, p.propsampled, p.growthrate, chain.state.age);
  f.agelogprior = tpriormut(n, chain.state.age, p.growthrate, p.propsampled);
  f.rootlogprob = probhap(chain.state.frequencies, chain.state.root_haplotype, p.nloci);
  if (second_haplotypes(p)) f.otherhaplogprob = second_haplotype_logprob(m, chain.state.frequencies);
  if (p.useseq != 0 && p.iterloc != 0) f.locprior = sequenceprob(chain.state.location, ctx.input);
  if (p.iterfreq != 0) {
    f.bgloglik =
        getalllik(m, ctx.conditions.maxallele, chain.state.frequencies, ctx.input.normmat, second_haplotypes(p));
  }
  return f;
}

// Brings every stored term of the chain in line with a state that the test has just set.
void rescore(RunContext& ctx, int c) {
  Chain& chain = ctx.chain(c);
  const FreshTerms f = fresh_terms(ctx, c);
  tprob(chain.state.treemat, chain.state.location, ctx.pset().mapdist, chain.state.loglik, chain.state.frequencies,
        chain.state.root_haplotype, kNoAlleleError, kNoMarks);
  chain.state.coaltimes = f.coaltimes;
  chain.state.treelogprior = f.treelogprior;
  chain.state.agelogprior = f.agelogprior;
  chain.state.rootlogprob = f.rootlogprob;
  chain.state.otherhaplogprob = f.otherhaplogprob;
  chain.state.locprior = f.locprior;
  chain.state.bgloglik = f.bgloglik;
  chain.state.bgloglik_stale = false;
  for (int r = 0; r < chain.state.treemat.rows(); ++r) {
    if (chain.state.treemat.parent(r) < 0) chain.state.rootlabel = r;
  }
}

// ---------------------------------------------------------------------------------------
// Discrete states: a few cells of the chain (alleles, phases), each with a small number of
// values, make up one joint state numbered in mixed radix.

struct Cell {
  int values = 2;
  std::function<void(int)> set;
  std::function<int()> get;
};

int state_count(const std::vector<Cell>& cells) {
  int count = 1;
  for (const Cell& cell : cells) count *= cell.values;
  return count;
}

void set_state(const std::vector<Cell>& cells, int k) {
  for (const Cell& cell : cells) {
    cell.set(k % cell.values);
    k /= cell.values;
  }
}

int get_state(const std::vector<Cell>& cells) {
  int k = 0;
  int stride = 1;
  for (const Cell& cell : cells) {
    k += cell.get() * stride;
    stride *= cell.values;
  }
  return k;
}

using ChainWeight = std::function<double(const Chain&)>;

// The log weight of every joint state, each set into the chain and scored afresh.
std::vector<double> log_weights(TestRun& run, const std::vector<Cell>& cells, const ChainWeight& weight) {
  std::vector<double> w(state_count(cells));
  for (int k = 0; k < static_cast<int>(w.size()); ++k) {
    set_state(cells, k);
    rescore(*run.ctx, 0);
    w[k] = weight(run.ctx->chain(0));
  }
  return w;
}

std::vector<double> tempered(std::vector<double> w, double power) {
  for (double& x : w) x *= power;
  return w;
}

// The end states of `replicates` runs of `moves` applications of `move`, each from a draw
// of `start`.
std::vector<long> tally_end_states(TestRun& run, const std::vector<Cell>& cells, const std::vector<double>& start,
                                   const std::function<void(RunContext&)>& move, int replicates, int moves,
                                   std::int32_t seed) {
  RandomStream starts;
  starts.seed = seed;
  std::vector<long> counts(start.size(), 0);
  for (int r = 0; r < replicates; ++r) {
    set_state(cells, draw_index(start, starts));
    rescore(*run.ctx, 0);
    for (int k = 0; k < moves; ++k) move(*run.ctx);
    ++counts[get_state(cells)];
  }
  return counts;
}

void record(const std::string& name, const ChiSquare& x) {
  std::ostringstream s;
  s << x.statistic << " (df " << x.df << ", critical " << x.critical << ")";
  testing::Test::RecordProperty(name, s.str());
}

// The tallies fit `target` and not `wrong`.
void expect_fits(const std::string& what, const std::vector<long>& counts, const std::vector<double>& target,
                 const std::vector<double>& wrong) {
  const ChiSquare fit = chi_square(counts, target, kLevel);
  const ChiSquare power = chi_square(counts, wrong, kLevel);
  record(what, fit);
  record(what + "_wrong_target", power);
  EXPECT_FALSE(fit.rejects()) << what << ": chi-square " << fit.statistic << " on " << fit.df
                              << " degrees of freedom, critical value " << fit.critical;
  EXPECT_TRUE(power.rejects()) << what << ": the wrong target gives only " << power.statistic << " on " << power.df
                               << " degrees of freedom, critical value " << power.critical;
}

// The alleles of a haplotype held as ints (the ancestral haplotype).
std::vector<Cell> haplotype_cells(std::vector<int>& h, const std::vector<int>& maxall) {
  std::vector<Cell> cells;
  for (std::size_t l = 0; l < h.size(); ++l) {
    cells.push_back({maxall[l], [&h, l](int v) { h[l] = v + 1; }, [&h, l] { return h[l] - 1; }});
  }
  return cells;
}

// Allele column j of row r of the chain's genealogy; `sign` -1 for an imputed value.
Cell allele_cell(Chain& chain, int r, int j, int values, int sign) {
  return {values, [&chain, r, j, sign](int v) { chain.state.treemat.allele(r, j) = sign * (v + 1); },
          [&chain, r, j] { return allele_of(chain.state.treemat.allele(r, j)) - 1; }};
}

std::string with_flipall(InputText in, int flipall) {
  in.flipall = flipall;
  return in.text();
}

double loglik_only(const Chain& chain) {
  return chain.state.loglik;
}

// ---------------------------------------------------------------------------------------
// The ancestral haplotype: conditional on the genealogy, exp(loglik + probhap).

TEST(StatisticalMoveTargets, AncestralHaplotype) {
  for (int flipall : {0, 1}) {
    // Three loci, the last with three alleles: 12 haplotypes.
    InputText in;
    in.loci = 3;
    in.normal = "12 1 1 1\n4 1 2 1\n3 2 1 2\n1 2 2 3\n";
    in.map = "0 0.05 0.1";
    in.root = "1 1 1";
    in.patients = "2 1 1 1\n1 2 2 1\n1 1 2 2\n";
    TestRun run(with_flipall(in, flipall));
    ASSERT_EQ(run.input.maxall[2], 3);
    Chain& chain = run.ctx->chain(0);
    const std::vector<Cell> cells = haplotype_cells(chain.state.root_haplotype, run.input.maxall);
    const std::vector<double> with_prior =
        log_weights(run, cells, [](const Chain& c) { return c.state.loglik + c.state.rootlogprob; });
    const std::vector<double> without_prior = log_weights(run, cells, loglik_only);
    const auto counts = tally_end_states(
        run, cells, normalised(with_prior), [](RunContext& ctx) { make_move(ancestral_move, ctx, 0); }, 20000, 20,
        -101 - flipall);
    expect_fits("ancestral_flipall" + std::to_string(flipall), counts, normalised(with_prior),
                normalised(without_prior));
  }
}

// The internal nodes' haplotypes, jointly: exp(loglik) over every joint state of the three
// ancestors of four chromosomes (two loci of two alleles: 64 states).

TEST(StatisticalMoveTargets, InternalNodes) {
  for (int flipall : {0, 1}) {
    TestRun run(with_flipall(InputText{}, flipall));
    Chain& chain = run.ctx->chain(0);
    std::vector<Cell> cells;
    for (int r = 0; r < chain.state.treemat.rows(); ++r) {
      if (chain.state.treemat.is_leaf(r)) continue;
      for (int l = 0; l < run.input.pset.nloci; ++l) cells.push_back(allele_cell(chain, r, l, run.input.maxall[l], 1));
    }
    ASSERT_EQ(state_count(cells), 64);
    const std::vector<double> w = log_weights(run, cells, loglik_only);
    const auto counts = tally_end_states(
        run, cells, normalised(w), [](RunContext& ctx) { make_move(internal_node_move, ctx, 0); }, 20000, 10,
        -201 - flipall);
    expect_fits("internal_flipall" + std::to_string(flipall), counts, normalised(w), normalised(tempered(w, 0.5)));
  }
}

// Every imputed allele of the chain, jointly.
std::vector<Cell> missing_cells(Chain& chain, const std::vector<int>& maxall, int L) {
  std::vector<Cell> cells;
  for (const MissingRecord& record : chain.state.missinglist) {
    for (int j : record.columns) cells.push_back(allele_cell(chain, record.label, j, maxall[j % L], -1));
  }
  return cells;
}

// Haplotype data: the imputed alleles follow exp(loglik).
TEST(StatisticalMoveTargets, MissingAllelesOfHaplotypes) {
  for (int flipall : {0, 1}) {
    InputText in;
    in.patients = "1 1 1\n1 -1 2\n1 2 -1\n1 -1 -1\n";
    TestRun run(with_flipall(in, flipall));
    Chain& chain = run.ctx->chain(0);
    const std::vector<Cell> cells = missing_cells(chain, run.input.maxall, run.input.pset.nloci);
    ASSERT_EQ(state_count(cells), 16);
    const std::vector<double> w = log_weights(run, cells, loglik_only);
    const std::vector<double> flat(w.size(), 0.0);
    const auto counts = tally_end_states(
        run, cells, normalised(w), [](RunContext& ctx) { make_move(missing_allele_move, ctx, 0); }, 20000, 10,
        -301 - flipall);
    expect_fits("missing_haplotypes_flipall" + std::to_string(flipall), counts, normalised(w), normalised(flat));
  }
}

// Genotypes under genetic model 0: the imputed alleles of both halves follow
// exp(loglik + otherhaplogprob), the second haplotype scored by the frequencies alone.
TEST(StatisticalMoveTargets, MissingAllelesOfGenotypesModel0) {
  for (int flipall : {0, 1}) {
    InputText in;
    in.genotypes = 1;
    in.chromosomes = 8;
    in.patients = "1/2 1/1\n-1/1 2/1\n2/2 1/-1\n-1/1 -1/2\n";
    TestRun run(with_flipall(in, flipall));
    Chain& chain = run.ctx->chain(0);
    int carrier = 0;
    int other = 0;
    for (const MissingRecord& record : chain.state.missinglist) carrier += record.cc, other += record.oc;
    ASSERT_GT(carrier, 0);
    ASSERT_GT(other, 0) << "the fixture must put imputed alleles in both halves";
    const std::vector<Cell> cells = missing_cells(chain, run.input.maxall, run.input.pset.nloci);
    ASSERT_EQ(state_count(cells), 16);
    const std::vector<double> w =
        log_weights(run, cells, [](const Chain& c) { return c.state.loglik + c.state.otherhaplogprob; });
    const std::vector<double> without_other = log_weights(run, cells, loglik_only);
    const auto counts = tally_end_states(
        run, cells, normalised(w), [](RunContext& ctx) { make_move(missing_allele_move, ctx, 0); }, 20000, 10,
        -401 - flipall);
    expect_fits("missing_genotypes_model0_flipall" + std::to_string(flipall), counts, normalised(w),
                normalised(without_other));
  }
}

// Genotype phases under genetic model 0: which allele of each heterozygous locus the carrier
// chromosome holds, jointly over the individuals: exp(loglik + otherhaplogprob).
TEST(StatisticalMoveTargets, PhaseOfGenotypesModel0) {
  InputText in;
  in.genotypes = 1;
  in.chromosomes = 8;
  in.patients = "1/2 1/2\n1/1 2/1\n2/1 1/1\n1/2 2/2\n";
  TestRun run(in.text());
  Chain& chain = run.ctx->chain(0);
  const int L = run.input.pset.nloci;
  std::vector<Cell> cells;
  for (int r = 0; r < chain.state.treemat.rows(); ++r) {
    if (!chain.state.treemat.is_leaf(r)) continue;
    for (int l = 0; l < L; ++l) {
      const double a = chain.state.treemat.allele(r, l);
      const double b = chain.state.treemat.allele(r, L + l);
      if (a == b) continue;
      cells.push_back({2,
                       [&chain, r, l, L, a, b](int v) {
                         chain.state.treemat.allele(r, l) = v == 0 ? a : b;
                         chain.state.treemat.allele(r, L + l) = v == 0 ? b : a;
                       },
                       [&chain, r, l, a] { return chain.state.treemat.allele(r, l) == a ? 0 : 1; }});
    }
  }
  ASSERT_EQ(state_count(cells), 32);
  const std::vector<double> w =
      log_weights(run, cells, [](const Chain& c) { return c.state.loglik + c.state.otherhaplogprob; });
  const std::vector<double> without_other = log_weights(run, cells, loglik_only);
  const auto counts = tally_end_states(
      run, cells, normalised(w), [](RunContext& ctx) { make_move(phase_move, ctx, 0); }, 20000, 10, -501);
  expect_fits("phase_model0", counts, normalised(w), normalised(without_other));
}

// Genotype phases under genetic model 1: which partner leaf holds which allele of each
// heterozygous locus: exp(loglik).
TEST(StatisticalMoveTargets, PhaseOfGenotypesModel1) {
  InputText in;
  in.genotypes = 1;
  in.model = 1;
  in.chromosomes = 6;
  in.patients = "1/2 1/2\n2/1 1/1\n1/1 2/1\n";
  TestRun run(in.text());
  Chain& chain = run.ctx->chain(0);
  const int L = run.input.pset.nloci;
  std::vector<Cell> cells;
  for (int r = 0; r < chain.state.treemat.rows(); ++r) {
    if (!chain.state.treemat.is_leaf(r)) continue;
    const int partner = static_cast<int>(chain.state.treemat.at(r, kPartner));
    if (r < partner) continue;
    for (int l = 0; l < L; ++l) {
      const double a = chain.state.treemat.allele(r, l);
      const double b = chain.state.treemat.allele(partner, l);
      if (a == b) continue;
      cells.push_back({2,
                       [&chain, r, partner, l, a, b](int v) {
                         chain.state.treemat.allele(r, l) = v == 0 ? a : b;
                         chain.state.treemat.allele(partner, l) = v == 0 ? b : a;
                       },
                       [&chain, r, l, a] { return chain.state.treemat.allele(r, l) == a ? 0 : 1; }});
    }
  }
  ASSERT_EQ(state_count(cells), 16);
  const std::vector<double> w = log_weights(run, cells, loglik_only);
  const std::vector<double> flat(w.size(), 0.0);
  const auto counts = tally_end_states(
      run, cells, normalised(w), [](RunContext& ctx) { make_move(phase_move, ctx, 0); }, 20000, 10, -601);
  expect_fits("phase_model1", counts, normalised(w), normalised(flat));
}

// ---------------------------------------------------------------------------------------
// The mutation location, conditional on the genealogy: exp(loglik(x)) times the segment
// weight of x with sequence weights, over the interval searched.

// The log density of the location's conditional at x, scored with the chain's state.
double location_log_density(TestRun& run, double x) {
  Chain& chain = run.ctx->chain(0);
  chain.state.location = x;
  rescore(*run.ctx, 0);
  if (run.input.pset.useseq != 1) return chain.state.loglik;
  return is_zero_weight_mark(chain.state.locprior) ? -std::numeric_limits<double>::infinity()
                                                   : chain.state.loglik + chain.state.locprior;
}

constexpr int kGridCells = 20000;

GridDistribution location_target(TestRun& run) {
  const ParameterSet& p = run.input.pset;
  return GridDistribution(p.lowbound, p.highbound, kGridCells, [&run](double x) { return location_log_density(run, x); });
}

std::vector<double> locations_after_moves(TestRun& run, const GridDistribution& start, int replicates, int moves,
                                          std::int32_t seed) {
  RandomStream starts;
  starts.seed = seed;
  std::vector<double> ends;
  Chain& chain = run.ctx->chain(0);
  for (int r = 0; r < replicates; ++r) {
    chain.state.location = start.quantile(ran1(starts));
    rescore(*run.ctx, 0);
    for (int k = 0; k < moves; ++k) make_move(location_move, *run.ctx, 0);
    ends.push_back(chain.state.location);
  }
  return ends;
}

void expect_ks(const std::string& what, const std::vector<double>& draws, const std::function<double(double)>& target,
               const std::function<double(double)>& wrong) {
  const double critical = ks_one_sample_critical(kLevel, draws.size());
  const double d = ks_one_sample(draws, target);
  const double d_wrong = ks_one_sample(draws, wrong);
  testing::Test::RecordProperty(what, std::to_string(d) + " (critical " + std::to_string(critical) + ")");
  testing::Test::RecordProperty(what + "_wrong_target", std::to_string(d_wrong));
  EXPECT_LT(d, critical) << what;
  EXPECT_GT(d_wrong, critical) << what << ": the wrong target is not told apart";
}

TEST(StatisticalMoveTargets, LocationOnAFlatLikelihoodIsUniform) {
  // An interval away from the marker and a step of most of its width: many proposals are
  // reflected at one end or the other.
  InputText in = flat_input();
  in.bounds = "0.002 0.009";
  in.steps = "30 0.006 0.7 0.7 0.1";
  TestRun run(in.text());
  const ParameterSet& p = run.input.pset;
  const double low = p.lowbound;
  const double width = p.highbound - p.lowbound;
  const GridDistribution target = location_target(run);
  const auto uniform = [&](double x) { return std::clamp((x - low) / width, 0.0, 1.0); };
  EXPECT_NEAR(target.cdf(low + 0.3 * width), 0.3, 1e-9) << "the likelihood is flat";
  const std::vector<double> ends = locations_after_moves(run, target, 4000, 20, -701);
  // A density rising by half across the interval.
  const auto tilted = [&](double x) {
    const double u = uniform(x);
    return u + 0.5 * (u * u - u) / 2;
  };
  expect_ks("location_flat", ends, uniform, tilted);
}

TEST(StatisticalMoveTargets, LocationFollowsTheSegmentWeights) {
  InputText in = flat_input();
  // Non-gene 0.5 on (0, 0.002], exon 2 on (0.002, 0.005], intron 0 on (0.005, 0.007], exon
  // 2 on (0.007, 0.009], non-gene beyond.
  in.weights = "1\nWeights for exons, introns, non-genes\n2 0 0.5\n0 n\n0.002 e\n0.005 i\n0.007 e\n0.009 n\n1 n\n";
  TestRun run(in.text());
  const ParameterSet& p = run.input.pset;
  ASSERT_EQ(run.input.numsegs, 5);
  const auto weight = [](double x) { return x <= 0.002 ? 0.5 : x <= 0.005 ? 2.0 : x <= 0.007 ? 0.0 : x <= 0.009 ? 2.0 : 0.5; };
  // The segment weights' distribution function, by hand.
  const auto by_hand = [&](double x) {
    double mass = 0;
    for (double s = 0; s < 0.01 - 1e-12; s += 0.001) mass += weight(s + 0.0005) * (std::clamp(x - s, 0.0, 0.001));
    return mass / 0.0115;
  };
  const GridDistribution target = location_target(run);
  for (double x : {0.001, 0.003, 0.006, 0.008, 0.0095}) EXPECT_NEAR(target.cdf(x), by_hand(x), 1e-6) << x;
  const std::vector<double> ends = locations_after_moves(run, target, 4000, 20, -801);
  for (double x : ends) ASSERT_FALSE(x > 0.005 && x <= 0.007) << "a location of weight 0: " << x;
  const auto uniform = [&](double x) { return std::clamp((x - p.lowbound) / (p.highbound - p.lowbound), 0.0, 1.0); };
  expect_ks("location_segment_weights", ends, by_hand, uniform);
}

TEST(StatisticalMoveTargets, LocationOnAFixedGenealogy) {
  TestRun run(InputText{}.text());
  const GridDistribution target = location_target(run);
  const GridDistribution tempered_target(run.input.pset.lowbound, run.input.pset.highbound, kGridCells,
                                         [&run](double x) { return 0.5 * location_log_density(run, x); });
  const std::vector<double> ends = locations_after_moves(run, target, 4000, 20, -901);
  expect_ks(
      "location_likelihood", ends, [&](double x) { return target.cdf(x); },
      [&](double x) { return tempered_target.cdf(x); });
}

// ---------------------------------------------------------------------------------------
// The genealogy with the age A fixed, on a flat likelihood: the n - 1 internal node times
// are independent draws from the tree prior's node-time density restricted to [0, A]. The
// density of one time is the tree prior of a genealogy of two chromosomes.

struct NodeTimes {
  std::vector<double> root;    // the largest time
  std::vector<double> second;  // the second smallest
};

// P(X_(k) <= h) for the k-th smallest of m independent draws whose distribution function
// at h is F.
double order_statistic_cdf(double F, int k, int m) {
  double sum = 0;
  for (int j = k; j <= m; ++j) sum += std::exp(std::lgamma(m + 1.0) - std::lgamma(j + 1.0) - std::lgamma(m - j + 1.0)) *
                                      std::pow(F, j) * std::pow(1 - F, m - j);
  return sum;
}

GridDistribution node_time_distribution(const ParameterSet& p, double age, double power = 1) {
  return GridDistribution(0, age, kGridCells, [&p, age, power](double t) {
    return power * tprior(2, {0, 0, t}, p.propsampled, p.growthrate, age);
  });
}

// The chain's genealogy on `topology` (whose parents have smaller labels than their
// children, as generated) with the given internal times, the oldest on the root.
void place_times(Chain& chain, const GenealogyMatrix& topology, std::vector<double> times) {
  GenealogyMatrix& m = chain.state.treemat;
  m = topology;
  std::sort(times.rbegin(), times.rend());
  std::size_t k = 0;
  for (int r = 0; r < m.rows(); ++r) {
    if (!m.is_leaf(r)) m.at(r, kTime) = times[k++];
  }
  for (int r = 0; r < m.rows(); ++r) {
    const int parent = m.parent(r);
    m.at(r, kBranch) = (parent < 0 ? chain.state.age : m.at(parent, kTime)) - m.at(r, kTime);
  }
}

void record_times(const Chain& chain, NodeTimes& out) {
  const std::vector<double>& t = chain.state.coaltimes;  // ascending, the leaves' zeros first
  const std::size_t n = (t.size() + 1) / 2;
  out.root.push_back(t.back());
  out.second.push_back(t[n + 1]);
}

void expect_node_times(const std::string& what, const NodeTimes& draws, const GridDistribution& time,
                       const GridDistribution& wrong, int n) {
  const int m = n - 1;
  expect_ks(
      what + "_root", draws.root, [&](double h) { return order_statistic_cdf(time.cdf(h), m, m); },
      [&](double h) { return order_statistic_cdf(wrong.cdf(h), m, m); });
  expect_ks(
      what + "_second", draws.second, [&](double h) { return order_statistic_cdf(time.cdf(h), 2, m); },
      [&](double h) { return order_statistic_cdf(wrong.cdf(h), 2, m); });
}

// From exact draws of the node times on the generated topology, 20 genealogy moves each.
void genealogy_at_a_fixed_age(const std::string& text, const std::string& what) {
  TestRun run(text);
  RunContext& ctx = *run.ctx;
  Chain& chain = ctx.chain(0);
  const ParameterSet& p = run.input.pset;
  ASSERT_EQ(p.iterage, 0);
  const int n = p.nchrom;
  const GridDistribution time = node_time_distribution(p, chain.state.age);
  const GridDistribution wrong = node_time_distribution(p, chain.state.age, 0);  // the tree prior left out
  const GenealogyMatrix topology = chain.state.treemat;
  RandomStream starts;
  starts.seed = -1001;
  NodeTimes draws;
  for (int r = 0; r < 4000; ++r) {
    std::vector<double> times;
    for (int k = 0; k < n - 1; ++k) times.push_back(time.quantile(ran1(starts)));
    place_times(chain, topology, times);
    if (r == 0) testing_support::expect_valid_genealogy(chain.state.treemat, run.input.maxall, chain.state.age);
    rescore(ctx, 0);
    for (int k = 0; k < 20; ++k) make_move(genealogy_move, ctx, 0);
    ASSERT_EQ(chain.state.age, 100);
    record_times(chain, draws);
  }
  EXPECT_GT(chain.record.tallies[MoveId::kGenealogy].accepted, 0);
  expect_node_times(what, draws, time, wrong, n);
}

TEST(StatisticalMoveTargets, GenealogyAtAFixedAge) {
  // A step below the age, and one so large that times are folded at 0 and at the age again
  // and again.
  for (const std::string step : {"30", "150"}) {
    SCOPED_TRACE("step " + step);
    InputText in = flat_input();
    in.steps = step + " 0.004 0.7 0.7 0.1";
    genealogy_at_a_fixed_age(in.text(), "genealogy_fixed_age_step" + step);
  }
}

// A star genealogy (all coalescences just below the age, the age never proposed) reaches
// the same distribution of node times from its start.
TEST(StatisticalMoveTargets, GenealogyFromAStarStart) {
  InputText in = flat_input();
  in.iterate = "1 1 1 0";
  in.star = 1;
  TestRun run(in.text());
  RunContext& ctx = *run.ctx;
  Chain& chain = ctx.chain(0);
  const ParameterSet& p = run.input.pset;
  const int n = p.nchrom;
  ASSERT_NEAR(chain.state.coaltimes.back(), chain.state.age, 1e-4) << "a star genealogy";
  const GridDistribution time = node_time_distribution(p, chain.state.age);
  const GridDistribution wrong = node_time_distribution(p, chain.state.age, 0);
  const GenealogyMatrix start = chain.state.treemat;
  NodeTimes draws;
  for (int r = 0; r < 4000; ++r) {
    chain.state.treemat = start;
    rescore(ctx, 0);
    for (int k = 0; k < 200; ++k) make_move(genealogy_move, ctx, 0);
    ASSERT_EQ(chain.state.age, 100);
    record_times(chain, draws);
  }
  expect_node_times("genealogy_star", draws, time, wrong, n);
}

// The genealogy of three chromosomes at a fixed age A, with the likelihood of two markers:
// six ranked topologies (which two leaves join first, and which of the two ancestors, each
// with its own haplotype, is the younger) and the two node times. The target weight of a
// topology is the integral of exp(loglik + treelogprior) over the times, taken on a grid of
// the older time and the ratio of the younger to it (which removes the edge between the
// two orders of the times); the root's time has the marginal of the same grid.
struct ThreeLeafTree {
  std::vector<int> leaves;
  std::vector<int> ancestors;
  static constexpr int kTopologies = 6;
};

// Topology k: leaves other than leaves[k / 2] join at ancestors[k % 2], at time `young`;
// the other ancestor joins them with leaves[k / 2] at time `old`.
void shape_tree(Chain& chain, const ThreeLeafTree& t, int k, double young, double old) {
  GenealogyMatrix& m = chain.state.treemat;
  const int alone = t.leaves[k / 2];
  const int y = t.ancestors[k % 2];
  const int o = t.ancestors[1 - k % 2];
  std::vector<int> pair;
  for (int leaf : t.leaves) {
    if (leaf != alone) pair.push_back(leaf);
  }
  const auto link = [&m](int parent, int a, int b) {
    m.at(parent, kFirstChild) = a;
    m.at(parent, kSecondChild) = b;
    m.at(a, kParent) = parent;
    m.at(b, kParent) = parent;
  };
  link(y, pair[0], pair[1]);
  link(o, y, alone);
  m.at(o, kParent) = -1;
  m.at(y, kTime) = young;
  m.at(o, kTime) = old;
  for (int r = 0; r < m.rows(); ++r) {
    const int parent = m.parent(r);
    m.at(r, kBranch) = (parent < 0 ? chain.state.age : m.at(parent, kTime)) - m.at(r, kTime);
  }
}

int topology_of(const Chain& chain, const ThreeLeafTree& t) {
  const GenealogyMatrix& m = chain.state.treemat;
  const int younger = m.at(t.ancestors[0], kTime) < m.at(t.ancestors[1], kTime) ? 0 : 1;
  const int root = t.ancestors[1 - younger];
  for (int j = 0; j < 3; ++j) {
    if (m.parent(t.leaves[j]) == root) return 2 * j + younger;
  }
  return -1;
}

TEST(StatisticalMoveTargets, GenealogyOfThreeChromosomesAtAFixedAge) {
  InputText in;
  in.chromosomes = 3;
  in.patients = "1 1 1\n1 2 2\n1 1 2\n";
  TestRun run(in.text());
  RunContext& ctx = *run.ctx;
  Chain& chain = ctx.chain(0);
  ASSERT_EQ(run.input.pset.iterage, 0);
  const double age = chain.state.age;
  ThreeLeafTree tree;
  for (int r = 0; r < chain.state.treemat.rows(); ++r)
    (chain.state.treemat.is_leaf(r) ? tree.leaves : tree.ancestors).push_back(r);
  ASSERT_EQ(tree.leaves.size(), 3u);
  // Grid cells of (older time, younger time / older time), with their weights per topology.
  constexpr int kCells = 200;
  const double step = age / kCells;
  struct GridCell {
    int topology;
    double old, ratio, weight;
  };
  std::vector<GridCell> cells;
  std::vector<double> log_w;
  std::vector<double> log_tempered;
  for (int k = 0; k < ThreeLeafTree::kTopologies; ++k) {
    for (int i = 0; i < kCells; ++i) {
      for (int j = 0; j < kCells; ++j) {
        const double old = (i + 0.5) * step;
        const double ratio = (j + 0.5) / kCells;
        shape_tree(chain, tree, k, ratio * old, old);
        rescore(ctx, 0);
        cells.push_back({k, old, ratio, 0});
        // The younger time is ratio x old: the Jacobian is old.
        log_w.push_back(chain.state.loglik + chain.state.treelogprior + std::log(old));
        log_tempered.push_back(0.5 * chain.state.loglik + chain.state.treelogprior + std::log(old));
      }
    }
  }
  const std::vector<double> w = normalised(log_w);
  const std::vector<double> w_tempered = normalised(log_tempered);
  std::vector<double> topology(ThreeLeafTree::kTopologies, 0.0);
  std::vector<double> topology_tempered(ThreeLeafTree::kTopologies, 0.0);
  std::vector<double> root_cdf(kCells + 1, 0.0);  // at i x step
  for (std::size_t c = 0; c < cells.size(); ++c) {
    cells[c].weight = w[c];
    topology[cells[c].topology] += w[c];
    topology_tempered[cells[c].topology] += w_tempered[c];
    root_cdf[static_cast<int>(cells[c].old / step) + 1] += w[c];
  }
  for (int i = 0; i < kCells; ++i) root_cdf[i + 1] += root_cdf[i];

  RandomStream starts;
  starts.seed = -1101;
  std::vector<long> counts(ThreeLeafTree::kTopologies, 0);
  std::vector<double> roots;
  for (int r = 0; r < 20000; ++r) {
    // A cell drawn by its weight, a point uniform within it.
    const GridCell& c = cells[draw_index(w, starts)];
    const double old = c.old + (ran1(starts) - 0.5) * step;
    const double ratio = c.ratio + (ran1(starts) - 0.5) / kCells;
    shape_tree(chain, tree, c.topology, ratio * old, old);
    rescore(ctx, 0);
    for (int k = 0; k < 20; ++k) make_move(genealogy_move, ctx, 0);
    ASSERT_EQ(chain.state.age, age);
    ++counts[topology_of(chain, tree)];
    roots.push_back(chain.state.coaltimes.back());
  }
  EXPECT_GT(chain.record.tallies[MoveId::kGenealogy].accepted, 0);
  expect_fits("genealogy_three_topology", counts, topology, topology_tempered);
  const auto root_target = [&](double h) {
    const double position = std::clamp(h / step, 0.0, static_cast<double>(kCells));
    const int i = std::min(static_cast<int>(position), kCells - 1);
    return root_cdf[i] + (position - i) * (root_cdf[i + 1] - root_cdf[i]);
  };
  const GridDistribution prior_alone = node_time_distribution(run.input.pset, age);
  expect_ks("genealogy_three_root", roots, root_target,
            [&](double h) { return order_statistic_cdf(prior_alone.cdf(h), 2, 2); });
}

// ---------------------------------------------------------------------------------------
// Bookkeeping: after every move the stored terms are those of the state.

// "" when the chain's stored terms equal a fresh computation, else the first that doesn't.
std::string stale_term(RunContext& ctx, int c) {
  const FreshTerms f = fresh_terms(ctx, c);
  const Chain& chain = ctx.chain(c);
  std::ostringstream s;
  s.precision(17);
  for (int r = 0; r < chain.state.treemat.rows(); ++r) {
    if (chain.state.treemat.at(r, kLogTerm) != f.branch_terms[r]) {
      s << "branch term of row " << r << ": stored " << chain.state.treemat.at(r, kLogTerm) << ", fresh "
        << f.branch_terms[r];
      return s.str();
    }
  }
  // Sums kept up to date by differences may part from a fresh sum in their last bits.
  const auto near = [](double a, double b) { return a == b || std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b)); };
  const struct {
    const char* name;
    double stored, fresh;
    bool exact;
  } terms[] = {{"loglik", chain.state.loglik, f.loglik, true},
               {"treelogprior", chain.state.treelogprior, f.treelogprior, true},
               {"agelogprior", chain.state.agelogprior, f.agelogprior, true},
               {"rootlogprob", chain.state.rootlogprob, f.rootlogprob, true},
               {"locprior", chain.state.locprior, f.locprior, true},
               {"otherhaplogprob", chain.state.otherhaplogprob, f.otherhaplogprob, false},
               // A stale background term is recomputed by the frequency move before it is used.
               {"bgloglik", chain.state.bgloglik_stale ? f.bgloglik : chain.state.bgloglik, f.bgloglik, false}};
  for (const auto& t : terms) {
    if (t.exact ? t.stored != t.fresh : !near(t.stored, t.fresh)) {
      s << t.name << ": stored " << t.stored << ", fresh " << t.fresh;
      return s.str();
    }
  }
  if (chain.state.coaltimes != f.coaltimes) return "coaltimes are not the node times in ascending order";
  return "";
}

struct BookkeepingCase {
  std::string name;
  std::string text;
};

std::vector<BookkeepingCase> bookkeeping_cases() {
  std::vector<BookkeepingCase> cases;
  for (int flipall : {0, 1}) {
    const std::string f = "_flipall" + std::to_string(flipall);
    InputText haplotypes;
    haplotypes.iterate = "1 1 1 1";
    haplotypes.patients = "1 1 1\n1 -1 2\n1 2 -1\n1 -1 -1\n";
    cases.push_back({"haplotypes" + f, with_flipall(haplotypes, flipall)});
    InputText model0 = haplotypes;
    model0.genotypes = 1;
    model0.chromosomes = 8;
    model0.patients = "1/2 1/1\n-1/1 2/1\n2/2 1/-1\n1/1 -1/2\n";
    cases.push_back({"genotypes_model0" + f, with_flipall(model0, flipall)});
    InputText model1 = model0;
    model1.model = 1;
    model1.chromosomes = 6;
    model1.patients = "1/2 -1/2\n2/1 1/1\n-1/1 2/1\n";
    cases.push_back({"genotypes_model1" + f, with_flipall(model1, flipall)});
  }
  InputText weights = flat_input();
  weights.iterate = "1 1 1 1";
  weights.weights = "1\nWeights for exons, introns, non-genes\n2 0 0.5\n0 n\n0.002 e\n0.005 i\n0.007 e\n0.009 n\n1 n\n";
  cases.push_back({"sequence_weights", weights.text()});
  InputText star = flat_input();
  star.star = 1;
  cases.push_back({"star", star.text()});
  return cases;
}

struct NamedMove {
  const char* name;
  std::function<void(RunContext&)> run;
};

class MoveBookkeeping : public testing::TestWithParam<BookkeepingCase> {};

TEST_P(MoveBookkeeping, StoredTermsAreThoseOfTheState) {
  TestRun run(GetParam().text);
  RunContext& ctx = *run.ctx;
  ASSERT_EQ(stale_term(ctx, 0), "") << "after initialisation";
  const std::vector<NamedMove> moves = {
      {"allele frequencies", [](RunContext& c) { make_move(frequency_move, c, 0); }},
      {"missing alleles", [](RunContext& c) { make_move(missing_allele_move, c, 0); }},
      {"genealogy", [](RunContext& c) { make_move(genealogy_move, c, 0); }},
      {"location", [](RunContext& c) { make_move(location_move, c, 0); }},
      {"ancestral haplotype", [](RunContext& c) { make_move(ancestral_move, c, 0); }},
      {"internal nodes", [](RunContext& c) { make_move(internal_node_move, c, 0); }},
      {"phase", [](RunContext& c) { make_move(phase_move, c, 0); }},
  };
  // Each move alone, many times over.
  for (const NamedMove& move : moves) {
    if (std::string(move.name) == "phase" && ctx.pset().genotypes == 0) continue;
    for (int k = 0; k < 100; ++k) {
      move.run(ctx);
      ASSERT_EQ(stale_term(ctx, 0), "") << "after " << k + 1 << " " << move.name << " moves";
    }
  }
  // All of them in the loop's order.
  for (int i = 0; i < 100; ++i) {
    run_moves(ctx, 0, 0, [&](const char* move) {
      ASSERT_EQ(stale_term(ctx, 0), "") << "iteration " << i << ", after the " << move << " move";
    });
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Data, MoveBookkeeping, testing::ValuesIn(bookkeeping_cases()),
                         [](const testing::TestParamInfo<BookkeepingCase>& p) { return p.param.name; });

// The test statistics themselves, against tabulated values.
TEST(MoveTargetStatistics, ChiSquareTailAndGridDistribution) {
  EXPECT_NEAR(chi_square_upper_tail(3.841459, 1), 0.05, 1e-6);
  EXPECT_NEAR(chi_square_upper_tail(10.827566, 1), 0.001, 1e-8);
  EXPECT_NEAR(chi_square_upper_tail(16.266236, 3), 0.001, 1e-8);
  EXPECT_NEAR(chi_square_upper_tail(99.607, 60), 0.001, 1e-6);
  EXPECT_NEAR(chi_square_critical(15, 0.001), 37.697, 1e-3);
  EXPECT_NEAR(chi_square_critical(30, 0.001), 59.703, 1e-3);
  EXPECT_NEAR(chi_square_critical(100, 0.001), 149.449, 1e-3);
  // Counts of 25 and 75 against 1/2 each: (25 - 50)^2 / 50 twice.
  EXPECT_DOUBLE_EQ(chi_square({25, 75}, {0.5, 0.5}, kLevel).statistic, 25.0);
  EXPECT_EQ(chi_square({25, 75}, {0.5, 0.5}, kLevel).df, 1);
  // A cell expected to hold 1 is pooled with the next smallest; a count where nothing is
  // expected can't fit.
  EXPECT_EQ(chi_square({1, 49, 50}, {0.01, 0.49, 0.5}, kLevel).df, 1);
  EXPECT_TRUE(std::isinf(chi_square({1, 49, 50}, {0, 0.5, 0.5}, kLevel).statistic));
  // A triangular density on [0, 2]: F(x) = x^2 / 2 up to 1.
  const GridDistribution g(0, 2, 1000, [](double x) { return std::log(x <= 1 ? x : 2 - x); });
  EXPECT_NEAR(g.cdf(0.5), 0.125, 1e-6);
  EXPECT_NEAR(g.cdf(1), 0.5, 1e-9);
  EXPECT_NEAR(g.quantile(0.125), 0.5, 1e-6);
  EXPECT_NEAR(ks_one_sample({0.25, 0.75}, [](double x) { return x; }), 0.25, 1e-15);
}

}  // namespace
}  // namespace hapfine
