// Statistical checks that both samplers target the model's posterior, each by a
// Kolmogorov-Smirnov test at level 0.001 on draws thinned to be nearly independent (their
// autocorrelation at the thinning lag is below 0.1), with fixed seeds, so the outcome never
// changes between runs. Labelled "statistical": they take seconds.
//  - Where the likelihood is flat (one marker, one allele) the posterior is the prior: the
//    age follows its prior density exactly (computed here by quadrature), the location is
//    uniform over the interval searched, and the height of the genealogy (its root's time)
//    follows the largest of n - 1 node times drawn below the age. This checks the age and
//    genealogy moves of both samplers and the location moves against exact distributions;
//    before the default genealogy move corrected its proposal for the fold of the node times
//    below a moving age, its mean age here was 57 against the prior's 103, and this test
//    failed.
//  - On simulated data (10 chromosomes, 6 markers) the location and age draws of the two
//    samplers agree with the age sampled, and the location draws agree with the age fixed,
//    over the interval between markers 2 and 3 and over the whole map, across which the
//    location jumps. A wrong target (a narrower interval) fails the same test.
//  - On the same data the regraft move leaves the log-likelihood and the location as the
//    other moves of the exploring sampler have them.
//  - Companion chains at allele error rates above 0, exchanging states with each chain,
//    leave the chain's location and log-likelihood as without them (on these data, where the
//    chains mix alone), and where the likelihood is flat the location and age follow the
//    prior with them too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../test_inputs.h"
#include "../test_statistics.h"
#include "chain_test_support.h"
#include "likelihood/priors.h"
#include "sampler/explore/explore_sampler.h"
#include "sampler/loop.h"
#include "sampler_test_support.h"

namespace hapfine {
namespace {

using testing_support::ks_critical;
using testing_support::ks_one_sample;
using testing_support::ks_one_sample_critical;
using testing_support::ks_statistic;

using testing_support::Draws;
using testing_support::expect_same_age_and_location;
using testing_support::fixture;
using testing_support::numbers_by_line;
using testing_support::TestRun;
using testing_support::thinned;

// Four chains of 5000 burn-in and 100000 sampling iterations; the age, the slower of the
// two, has an autocorrelation of about 0.03 at lag 2000.
constexpr int kThin = 2000;
constexpr double kAlpha = 0.001;

// The log-likelihood of every chain on every line of the sample file from the burn-in's end
// on, every kThin iterations (the run's last line, written whatever its iteration, left
// out): a line holds, for each chain, its iteration, location, log posterior, age and
// log-likelihood (then five acceptance rates when they are saved), then the convergence
// statistic.
std::vector<double> sample_file_logliks(const std::string& dat, int chains, int burnin) {
  std::vector<double> logliks;
  for (const std::vector<double>& v : numbers_by_line(dat)) {
    const std::size_t width = v.size() / chains;
    if (width < 5) continue;
    for (int c = 0; c < chains; ++c) {
      const double iteration = v[width * c];
      if (iteration >= burnin && std::fmod(iteration, kThin) == 0) logliks.push_back(v[width * c + 4]);
    }
  }
  return logliks;
}

double root_time(const GenealogyMatrix& m) {
  double oldest = 0;
  for (int r = 0; r < m.rows(); ++r) oldest = std::max(oldest, m.at(r, kTime));
  return oldest;
}

Draws default_draws(const std::string& text, std::size_t thin = kThin) {
  TestRun run(text);
  TextOut dat;
  std::vector<double> root_times;
  const int burnin = run.ctx->pset().burnin;
  LoopWatcher watcher;
  watcher.after_iteration = [&](int i, double) {
    if (i < burnin || (i - burnin + 1) % thin != 0) return;
    for (const Chain& chain : run.state.chains) root_times.push_back(root_time(chain.state.treemat));
  };
  const LoopOutcome outcome = run_sampler(*run.ctx, dat, {}, &watcher);
  EXPECT_FALSE(outcome.interrupted);
  Draws d = thinned(run.state, thin);
  d.root_time = std::move(root_times);
  d.loglik = sample_file_logliks(dat.text(), run.ctx->pset().nchains, run.ctx->pset().burnin);
  return d;
}

Draws explore_draws(const std::string& text, std::size_t thin = kThin, const ExploreMoves& moves = {}) {
  TestRun run(text);
  TextOut dat;
  const LoopOutcome outcome = run_explore_sampler(*run.ctx, dat, 2, {}, nullptr, moves);
  EXPECT_FALSE(outcome.interrupted);
  Draws d = thinned(run.state, thin);
  d.loglik = sample_file_logliks(dat.text(), run.ctx->pset().nchains, run.ctx->pset().burnin);
  return d;
}

// The distribution function of the age's prior density over [low, high], on a fine grid.
struct AgePrior {
  AgePriorTable table;
  AgePrior(int n, double r, double rho, double low, double high) : table(n, r, rho, low, high, 200000) {}
  double operator()(double age) const { return table.cdf(age); }
};

// The distribution function of the genealogy's height where the likelihood is flat: given
// the age A the n - 1 node times are independent draws from the density g of the tree prior
// on [0, A], whose integral from 0 is G(t) = 1 - 2r e(t) / (rho - (rho - 2r) e(t)) with
// e(t) = exp(-r t), so the root's time lies below h with chance (G(min(h, A)) / G(A))^(n-1);
// that chance is averaged over the age's prior on [low, high] by the trapezoid rule.
struct RootTimePrior {
  int n;
  double r, rho;
  std::vector<double> ages, weights;

  RootTimePrior(int chromosomes, double growth, double sampled, double low, double high, int steps)
      : n(chromosomes), r(growth), rho(sampled) {
    std::vector<double> log_density;
    for (int k = 0; k <= steps; ++k) {
      ages.push_back(low + (high - low) * k / steps);
      log_density.push_back(tpriormut(n, ages.back(), r, rho));
    }
    const double top = *std::max_element(log_density.begin(), log_density.end());
    double total = 0;
    for (int k = 0; k <= steps; ++k) {
      weights.push_back(std::exp(log_density[k] - top) * (k == 0 || k == steps ? 0.5 : 1.0));
      total += weights.back();
    }
    for (double& w : weights) w /= total;
  }
  double node_time_cdf(double t) const {
    const double e = std::exp(-r * t);
    return 1 - 2 * r * e / (rho - (rho - 2 * r) * e);
  }
  double operator()(double h) const {
    double f = 0;
    for (std::size_t k = 0; k < ages.size(); ++k) {
      const double a = ages[k];
      f += weights[k] * std::pow(node_time_cdf(std::min(h, a)) / node_time_cdf(a), n - 1);
    }
    return f;
  }
};

// The fixed-age version of the simulated data: age 60, not sampled.
std::string fixed_age(const std::string& text) {
  return testing_support::edited(text, {{"allele freq\n1 1 1 1", "allele freq\n1 0 1 1"},
                                        {"Mutation age (-99 = drawn)\n-99", "Mutation age (-99 = drawn)\n60"}});
}

TEST(ExploreStatistics, KolmogorovSmirnovStatisticOfSmallSamples) {
  EXPECT_DOUBLE_EQ(ks_statistic({1, 2, 3}, {1, 2, 3}), 0.0);
  EXPECT_DOUBLE_EQ(ks_statistic({1, 2, 3, 4}, {5, 6}), 1.0);
  EXPECT_DOUBLE_EQ(ks_statistic({1, 3}, {2, 4}), 0.5);
  EXPECT_NEAR(ks_critical(0.05, 100, 100), 1.3581 * std::sqrt(0.02), 1e-4);
}

TEST(ExploreStatistics, OneSampleStatisticAndThePriorOfTheAge) {
  EXPECT_DOUBLE_EQ(ks_one_sample({0.25, 0.75}, [](double x) { return x; }), 0.25);
  EXPECT_NEAR(ks_one_sample_critical(0.05, 100), 0.1358, 1e-4);
  const AgePrior prior(10, 0.05, 0.01, 10, 500);
  EXPECT_DOUBLE_EQ(prior(10), 0);
  EXPECT_DOUBLE_EQ(prior(500), 1);
  EXPECT_NEAR(prior(98.88), 0.5, 1e-3);  // the median, found independently by a finer sum
  // With two chromosomes the height is the one node time; at a fixed age of 1 with r = 1 and
  // rho = 1, G(t) = 1 - 2 e^-t / (1 + e^-t), so half of the heights lie below G^-1(G(1) / 2).
  const RootTimePrior one_age(2, 1, 1, 1, 1 + 1e-9, 10);
  const double g1 = 1 - 2 * std::exp(-1.0) / (1 + std::exp(-1.0));
  const double median = -std::log((1 - g1 / 2) / (1 + g1 / 2));
  EXPECT_NEAR(one_age(median), 0.5, 1e-6);
  EXPECT_NEAR(one_age(1), 1.0, 1e-8);
}

// The flat-likelihood data: 10 chromosomes, one marker with one allele, the age drawn over
// [10, 500] and the location over [0, 0.01].
constexpr std::size_t kPriorThin = 1000;
const AgePrior& flat_age_prior() {
  static const AgePrior prior(10, 0.05, 0.01, 10, 500);
  return prior;
}

// The exploring sampler's ages follow the prior and its locations are uniform.
void expect_prior(const ExploreMoves& moves) {
  const std::string text = fixture("explore_prior.txt");
  ASSERT_FALSE(text.empty());
  const auto uniform = [](double x) { return x / 0.01; };
  const Draws explore = explore_draws(text, kPriorThin, moves);
  ASSERT_EQ(explore.age.size(), 1600u);
  const double critical = ks_one_sample_critical(kAlpha, explore.age.size());
  const double d_age = ks_one_sample(explore.age, flat_age_prior());
  const double d_location = ks_one_sample(explore.location, uniform);
  testing::Test::RecordProperty("critical", std::to_string(critical));
  testing::Test::RecordProperty("age", std::to_string(d_age));
  testing::Test::RecordProperty("location", std::to_string(d_location));
  EXPECT_LT(d_age, critical);
  EXPECT_LT(d_location, critical);
}

TEST(StatisticalExplore, FollowsThePriorWhereTheLikelihoodIsFlat) { expect_prior({}); }

// The default sampler's age, location and genealogy height follow their priors. Its age
// moves more slowly than the exploring sampler's: thinned at 2000 iterations its
// autocorrelation is below 0.05.
TEST(StatisticalDefault, FollowsThePriorWhereTheLikelihoodIsFlat) {
  const std::string text = fixture("explore_prior.txt");
  ASSERT_FALSE(text.empty());
  const Draws standard = default_draws(text, kThin);
  ASSERT_EQ(standard.age.size(), 800u);
  ASSERT_EQ(standard.root_time.size(), 800u);
  const RootTimePrior height(10, 0.05, 0.01, 10, 500, 20000);
  const double critical = ks_one_sample_critical(kAlpha, standard.age.size());
  const double d_age = ks_one_sample(standard.age, flat_age_prior());
  const double d_location = ks_one_sample(standard.location, [](double x) { return x / 0.01; });
  const double d_height = ks_one_sample(standard.root_time, height);
  RecordProperty("critical", std::to_string(critical));
  RecordProperty("age", std::to_string(d_age));
  RecordProperty("location", std::to_string(d_location));
  RecordProperty("height", std::to_string(d_height));
  EXPECT_LT(d_age, critical);
  EXPECT_LT(d_location, critical);
  EXPECT_LT(d_height, critical);

  // The test has the power to see a wrong target: the heights against those of a genealogy
  // whose age is fixed at the prior's mean.
  const RootTimePrior fixed_age(10, 0.05, 0.01, 103, 103 + 1e-9, 10);
  EXPECT_GT(ks_one_sample(standard.root_time, fixed_age), critical);
}

// With the age sampled, on data where both samplers mix (thinned at 1000 iterations the
// location's and the age's autocorrelations are below 0.1 in both), their location and age
// draws agree.
TEST(StatisticalDefault, AgreesWithTheExploringSamplerWithTheAgeSampled) {
  const std::string text = fixture("explore_target.txt");
  ASSERT_FALSE(text.empty());
  const Draws standard = default_draws(text, 1000);
  const Draws explore = explore_draws(text, 1000);
  ASSERT_EQ(standard.age.size(), 400u);
  ASSERT_EQ(explore.age.size(), 400u);
  expect_same_age_and_location(standard, explore, kAlpha);
}

TEST(StatisticalExplore, LocationAgreesWithTheDefaultSamplerAtAFixedAge) {
  const std::string text = fixed_age(fixture("explore_target.txt"));
  ASSERT_FALSE(text.empty());
  const std::string whole_map =
      testing_support::edited(text, {{"(markers 2 and 3)\n0.0017 0.0068", "(markers 2 and 3)\n0 0.01"}});
  for (const std::string& input : {text, whole_map}) {
    const Draws standard = default_draws(input);
    const Draws explore = explore_draws(input);
    ASSERT_EQ(standard.location.size(), 200u);
    ASSERT_EQ(explore.location.size(), 200u);
    const double critical = ks_critical(kAlpha, standard.location.size(), explore.location.size());
    const double d_location = ks_statistic(standard.location, explore.location);
    RecordProperty("critical", std::to_string(critical));
    RecordProperty("location", std::to_string(d_location));
    EXPECT_LT(d_location, critical) << (input == text ? "between markers 2 and 3" : "over the whole map");
  }

  // The test has the power to see a wrong target: the same data searched over a narrower
  // interval.
  const Draws standard = default_draws(text);
  const Draws narrower = explore_draws(
      testing_support::edited(text, {{"(markers 2 and 3)\n0.0017 0.0068", "(markers 2 and 3)\n0.0017 0.0035"}}));
  const double d_wrong = ks_statistic(standard.location, narrower.location);
  RecordProperty("wrong_target_location", std::to_string(d_wrong));
  EXPECT_GT(d_wrong, ks_critical(kAlpha, standard.location.size(), narrower.location.size()));
}

// The regraft move changes the topology and an ancestor's alleles together. Its proposal
// ratio is checked against the other moves of the exploring sampler, whose location agrees
// with the default sampler's above: the log-likelihood, which depends on the whole
// genealogy and every ancestor's alleles, and the location agree with and without it. The
// regraft without the ratio of its choice of branch fails here (and without any proposal
// ratio it fails the flat-likelihood test); left without only the ratio of its allele
// re-draws, whose forward and reverse probabilities are both near 1 on these data, it
// passes: this test does not see that part, which rests on its construction alone. The
// default sampler is no reference for the
// log-likelihood on these data: at a lag of 2000 iterations it is still correlated at 0.7 to
// 0.85 in three of its four chains.
TEST(StatisticalExplore, RegraftKeepsTheGenealogyOfTheOtherMoves) {
  const std::string text = fixed_age(fixture("explore_target.txt"));
  ASSERT_FALSE(text.empty());
  ExploreMoves without_regraft;
  without_regraft.regraft = false;
  const Draws with = explore_draws(text);
  const Draws without = explore_draws(text, kThin, without_regraft);
  ASSERT_EQ(with.loglik.size(), 200u);
  ASSERT_EQ(without.loglik.size(), 200u);
  const double critical = ks_critical(kAlpha, with.loglik.size(), without.loglik.size());
  const double d_loglik = ks_statistic(with.loglik, without.loglik);
  const double d_location = ks_statistic(with.location, without.location);
  RecordProperty("critical", std::to_string(critical));
  RecordProperty("loglik", std::to_string(d_loglik));
  RecordProperty("location", std::to_string(d_location));
  EXPECT_LT(d_loglik, critical);
  EXPECT_LT(d_location, critical);
}

TEST(StatisticalExplore, CompanionsKeepTheChainsPosterior) {
  const std::string text = fixed_age(fixture("explore_target.txt"));
  ASSERT_FALSE(text.empty());
  const std::string whole_map =
      testing_support::edited(text, {{"(markers 2 and 3)\n0.0017 0.0068", "(markers 2 and 3)\n0 0.01"}});
  ExploreMoves with_companions;
  with_companions.companions = 3;
  const Draws without = explore_draws(whole_map);
  const Draws with = explore_draws(whole_map, kThin, with_companions);
  ASSERT_EQ(with.location.size(), 200u);
  ASSERT_EQ(with.loglik.size(), 200u);
  const double critical = ks_critical(kAlpha, with.location.size(), without.location.size());
  const double d_location = ks_statistic(with.location, without.location);
  const double d_loglik = ks_statistic(with.loglik, without.loglik);
  RecordProperty("critical", std::to_string(critical));
  RecordProperty("location", std::to_string(d_location));
  RecordProperty("loglik", std::to_string(d_loglik));
  EXPECT_LT(d_location, critical);
  EXPECT_LT(d_loglik, critical);
}

TEST(StatisticalExplore, CompanionsFollowThePriorWhereTheLikelihoodIsFlat) {
  ExploreMoves with_companions;
  with_companions.companions = 2;
  expect_prior(with_companions);
}

}  // namespace
}  // namespace hapfine
