// The prior of the founder-lineage marks: each of the m non-root nodes marked with chance pi,
// pi ~ Beta(1, b) with b = (m - E) / E integrated out. Its values by hand, its total and its
// mean (E) over every number k of marks, also for an E so small that b is near the largest
// double (the closed form's log-gamma values then lost their difference: E = 1e-300 gave
// every k the same prior), and E = 0, which allows none.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "likelihood/priors.h"

namespace hapfine {
namespace {

constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();

// m = 4, E = 1: b = 3 and B(1, 3) = 1/3, so P(z) = 3 B(1 + k, 7 - k): 3/7 with no mark,
// 3 * 1! 5! / 7! = 1/14 with one, 3 * 4! 2! / 7! = 1/35 with all four. m = 4, E = 2: b = 1
// (pi uniform), P(z) = k! (4 - k)! / 5!: 1/5, 1/30 for k = 2. m = 2, E = 0.5: b = 3,
// P(z) = 3 B(1 + k, 5 - k): 3/5, 3 * 1! 3! / 5! = 3/20, 3 * 2! 2! / 5! = 1/10.
TEST(FounderPrior, ValuesByHand) {
  struct Case {
    int m;
    double expected;
    int k;
    double probability;
  };
  const Case cases[] = {
      {4, 1, 0, 3.0 / 7}, {4, 1, 1, 1.0 / 14}, {4, 1, 4, 1.0 / 35},   {4, 2, 0, 1.0 / 5},
      {4, 2, 2, 1.0 / 30}, {2, 0.5, 0, 3.0 / 5}, {2, 0.5, 1, 3.0 / 20}, {2, 0.5, 2, 1.0 / 10},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(founder_log_prior(c.m, c.expected, c.k), std::log(c.probability), 1e-13)
        << "m " << c.m << ", E " << c.expected << ", k " << c.k;
  }
  // Fewer marks than none or more than the nodes have no prior.
  EXPECT_EQ(founder_log_prior(4, 1, -1), kMinusInfinity);
  EXPECT_EQ(founder_log_prior(4, 1, 5), kMinusInfinity);
}

// Summed over the C(m, k) configurations of each k the prior is a distribution of k (the
// beta-binomial with parameters 1 and b), whose mean is E: fractional values of E included,
// small and large genealogies, E near its bound m.
TEST(FounderPrior, IsADistributionOfTheMarksWithMeanE) {
  struct Case {
    int m;
    double expected;
  };
  const Case cases[] = {{2, 1},      {2, 0.5},    {4, 1},      {4, 2},      {4, 3.5},   {18, 1},
                        {18, 3},     {18, 0.25},  {18, 17.9},  {18, 17.999999}, {18, 1e-6}, {18, 1e-12},
                        {18, 1e-300}, {98, 1},    {198, 2.5},  {998, 0.1},  {1998, 1e-9}};
  for (const Case& c : cases) {
    double total = 0;
    double mean = 0;
    for (int k = 0; k <= c.m; ++k) {
      const double log_configurations = std::lgamma(c.m + 1.0) - std::lgamma(k + 1.0) - std::lgamma(c.m - k + 1.0);
      const double p = std::exp(log_configurations + founder_log_prior(c.m, c.expected, k));
      total += p;
      mean += k * p;
    }
    EXPECT_NEAR(total, 1.0, 1e-10) << "m " << c.m << ", E " << c.expected;
    EXPECT_NEAR(mean, c.expected, 1e-9 * c.m) << "m " << c.m << ", E " << c.expected;
  }
}

// The prior decreases with k below the mean: a flip to one mark more costs the ratio
// (1 + k) / (b + m - k - 1), 1/6 from none to one at m = 4, E = 1.
TEST(FounderPrior, RatioOfOneMarkMore) {
  EXPECT_NEAR(founder_log_prior(4, 1, 1) - founder_log_prior(4, 1, 0), std::log(1.0 / 6), 1e-13);
  EXPECT_NEAR(founder_log_prior(18, 1, 3) - founder_log_prior(18, 1, 2), std::log(3.0 / (17 + 18 - 3)), 1e-12);
}

// A tiny E: no mark has prior b / (b + m), near 1, and one mark 1 / (b + m) of that, near
// E / m. An E so small that b is infinite (the smallest double) leaves no room for a mark.
TEST(FounderPrior, TinyExpectationsKeepTheirPrecision) {
  EXPECT_NEAR(founder_log_prior(18, 1e-300, 0), 0.0, 1e-290);
  EXPECT_NEAR(founder_log_prior(18, 1e-300, 1), std::log(1e-300 / 18), 1e-9);
  const double b = (18 - 1e-12) / 1e-12;
  EXPECT_NEAR(founder_log_prior(18, 1e-12, 0), -std::log1p(18 / b), 1e-24);
  EXPECT_NEAR(founder_log_prior(18, 1e-12, 0), -1e-12, 1e-20);
  EXPECT_NEAR(founder_log_prior(18, 1e-12, 2) - founder_log_prior(18, 1e-12, 1), std::log(2 / (b + 16)), 1e-9);
  const double smallest = std::numeric_limits<double>::denorm_min();
  EXPECT_EQ(founder_log_prior(18, smallest, 0), 0.0);
  EXPECT_EQ(founder_log_prior(18, smallest, 1), kMinusInfinity);
  EXPECT_EQ(founder_prior(18, smallest)(2), kMinusInfinity);
}

// E = 0 puts every mark's chance at 0: no mark has prior 1, any mark prior 0.
TEST(FounderPrior, NoFurtherLineageExpectedAllowsNoMark) {
  for (const int m : {2, 4, 18}) {
    EXPECT_EQ(founder_log_prior(m, 0, 0), 0.0);
    for (int k = 1; k <= m; ++k) EXPECT_EQ(founder_log_prior(m, 0, k), kMinusInfinity) << "m " << m << ", k " << k;
  }
}

// The run's table holds the prior of every k from 0 to m, as the function gives it.
TEST(FounderPrior, TableOfARunHoldsEveryNumberOfMarks) {
  const FounderPrior prior = founder_prior(18, 3);
  EXPECT_TRUE(prior.on);
  EXPECT_EQ(prior.expected, 3);
  ASSERT_EQ(prior.by_marked.size(), 19u);
  for (int k = 0; k <= 18; ++k) EXPECT_EQ(prior(k), founder_log_prior(18, 3, k)) << k;
  const FounderPrior none = founder_prior(4, 0);
  EXPECT_EQ(none(0), 0.0);
  EXPECT_EQ(none(1), kMinusInfinity);
  EXPECT_FALSE(FounderPrior{}.on);
}

}  // namespace
}  // namespace hapfine
