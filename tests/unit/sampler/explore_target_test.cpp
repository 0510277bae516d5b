// Statistical check that the exploring sampler targets the default sampler's posterior: on
// simulated data (10 chromosomes, 6 markers, the search interval between markers 2 and 3,
// where both samplers mix within seconds) the thinned draws of the mutation location and
// age of both agree by a two-sample Kolmogorov-Smirnov test at level 0.001. The seeds are
// fixed, so the outcome never changes between runs; a run with a wrong target (a narrower
// interval) fails the same test. Labelled "statistical": it takes seconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../test_inputs.h"
#include "chain_test_support.h"
#include "sampler/explore_loop.h"
#include "sampler/loop.h"

namespace hapfine {
namespace {

using testing_support::TestRun;

// Four chains of 5000 burn-in and 100000 sampling iterations; the age, the slower of the
// two, has an autocorrelation of about 0.03 at lag 2000.
constexpr int kThin = 2000;
constexpr double kAlpha = 0.001;

std::string target_input() {
  std::ifstream in(std::string(HAPFINE_TEST_DATA) + "/e2e/fixtures/explore_target.txt");
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Draws {
  std::vector<double> location;
  std::vector<double> age;
};

// Every kThin-th sample of every chain.
Draws thinned(const ChainState& state) {
  Draws d;
  for (const Chain& chain : state.chains) {
    for (std::size_t k = kThin - 1; k < chain.locsamples.size(); k += kThin) {
      d.location.push_back(chain.locsamples[k]);
      d.age.push_back(chain.agesamples[k]);
    }
  }
  return d;
}

Draws default_draws(const std::string& text) {
  TestRun run(text);
  TextOut dat;
  const LoopOutcome outcome = run_sampler(*run.ctx, dat);
  EXPECT_FALSE(outcome.interrupted);
  return thinned(run.state);
}

Draws explore_draws(const std::string& text) {
  TestRun run(text);
  TextOut dat;
  const LoopOutcome outcome = run_explore_sampler(*run.ctx, dat, 2);
  EXPECT_FALSE(outcome.interrupted);
  return thinned(run.state);
}

// The largest distance between the two empirical distribution functions.
double ks_statistic(std::vector<double> a, std::vector<double> b) {
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  std::size_t i = 0;
  std::size_t j = 0;
  double d = 0;
  while (i < a.size() && j < b.size()) {
    const double x = std::min(a[i], b[j]);
    while (i < a.size() && a[i] == x) ++i;
    while (j < b.size() && b[j] == x) ++j;
    d = std::max(d, std::fabs(static_cast<double>(i) / a.size() - static_cast<double>(j) / b.size()));
  }
  return d;
}

// The asymptotic critical value of the two-sample statistic at level alpha.
double ks_critical(double alpha, std::size_t n, std::size_t m) {
  const double c = std::sqrt(-std::log(alpha / 2) / 2);
  return c * std::sqrt(static_cast<double>(n + m) / (static_cast<double>(n) * m));
}

TEST(ExploreStatistics, KolmogorovSmirnovStatisticOfSmallSamples) {
  EXPECT_DOUBLE_EQ(ks_statistic({1, 2, 3}, {1, 2, 3}), 0.0);
  EXPECT_DOUBLE_EQ(ks_statistic({1, 2, 3, 4}, {5, 6}), 1.0);
  EXPECT_DOUBLE_EQ(ks_statistic({1, 3}, {2, 4}), 0.5);
  EXPECT_NEAR(ks_critical(0.05, 100, 100), 1.3581 * std::sqrt(0.02), 1e-4);
}

TEST(StatisticalExplore, TargetsTheDefaultSamplersPosterior) {
  const std::string text = target_input();
  ASSERT_FALSE(text.empty());
  const Draws standard = default_draws(text);
  const Draws explore = explore_draws(text);
  ASSERT_EQ(standard.location.size(), 200u);
  ASSERT_EQ(explore.location.size(), 200u);
  const double critical = ks_critical(kAlpha, standard.location.size(), explore.location.size());
  const double d_location = ks_statistic(standard.location, explore.location);
  const double d_age = ks_statistic(standard.age, explore.age);
  RecordProperty("critical", std::to_string(critical));
  RecordProperty("location", std::to_string(d_location));
  RecordProperty("age", std::to_string(d_age));
  EXPECT_LT(d_location, critical);
  EXPECT_LT(d_age, critical);

  // The test has the power to see a wrong target: the same data searched over a narrower
  // interval.
  const Draws narrower = explore_draws(
      testing_support::edited(text, {{"(markers 2 and 3)\n0.0017 0.0068", "(markers 2 and 3)\n0.0017 0.0035"}}));
  const double d_wrong = ks_statistic(standard.location, narrower.location);
  RecordProperty("wrong_target_location", std::to_string(d_wrong));
  EXPECT_GT(d_wrong, critical);
}

}  // namespace
}  // namespace hapfine
