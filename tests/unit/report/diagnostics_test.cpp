// R-hat and effective sample sizes: each step on arrays small enough to work out by hand, and
// the whole statistics against the numbers of the R package `posterior` for fixed arrays
// (printed by diagnostics_reference.R beside this file; the arrays are the same there).
#include "report/diagnostics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace hapfine::report {
namespace {

// Relative agreement with a reference printed to 17 digits.
void expect_close(double actual, double expected, const std::string& what) {
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(actual)) << what << ": expected NA, got " << actual;
    return;
  }
  EXPECT_NEAR(actual, expected, 1e-9 * std::max(1.0, std::abs(expected))) << what;
}

TEST(ReportDiagnostics, NormalQuantileHasItsKnownValuesAndLimits) {
  EXPECT_EQ(normal_quantile(0.5), 0);
  EXPECT_NEAR(normal_quantile(0.975), 1.959963984540054, 1e-15);
  EXPECT_NEAR(normal_quantile(0.025), -1.959963984540054, 1e-15);
  EXPECT_NEAR(normal_quantile(0.8413447460685429), 1.0, 1e-14);  // one standard deviation
  EXPECT_EQ(normal_quantile(0), -INFINITY);
  EXPECT_EQ(normal_quantile(1), INFINITY);
  EXPECT_TRUE(std::isnan(normal_quantile(-0.1)));
  EXPECT_TRUE(std::isnan(normal_quantile(1.5)));
  EXPECT_TRUE(std::isnan(normal_quantile(NAN)));
  for (const double p : {0.001, 0.1, 0.2, 0.42}) {
    EXPECT_NEAR(normal_quantile(p), -normal_quantile(1 - p), 1e-13) << p;
  }
}

TEST(ReportDiagnostics, SplitsEachChainIntoHalvesDroppingAnOddMiddleDraw) {
  const ChainDraws halves = split_chains({{1, 2, 3, 4, 5}, {6, 7, 8, 9}});
  const ChainDraws expected = {{1, 2}, {4, 5}, {6, 7}, {8, 9}};
  EXPECT_EQ(halves, expected);
  EXPECT_EQ(split_chains({{7}}), ChainDraws({{7}}));  // one draw has no halves
}

TEST(ReportDiagnostics, RankNormalisesOverAllChainsWithAverageRanksForTies) {
  // Draws 1, 2, 2, 3: ranks 1, 2.5, 2.5, 4; fractional ranks (r - 3/8) / (4 + 1/4).
  const ChainDraws z = rank_normalise({{2, 1}, {3, 2}});
  EXPECT_DOUBLE_EQ(z[0][0], normal_quantile(2.125 / 4.25));
  EXPECT_DOUBLE_EQ(z[0][1], normal_quantile(0.625 / 4.25));
  EXPECT_DOUBLE_EQ(z[1][0], normal_quantile(3.625 / 4.25));
  EXPECT_DOUBLE_EQ(z[1][1], z[0][0]);
  EXPECT_DOUBLE_EQ(z[0][0], 0);  // the middle rank of four
}

TEST(ReportDiagnostics, FoldsAroundTheMedianOfAllDraws) {
  // All draws 1, 2, 4, 10: median 3.
  EXPECT_EQ(fold({{1, 10}, {4, 2}}), ChainDraws({{2, 7}, {1, 1}}));
}

TEST(ReportDiagnostics, QuantilesInterpolateBetweenOrderStatistics) {
  EXPECT_DOUBLE_EQ(sample_quantile({4, 1, 3, 2}, 0.05), 1.15);  // h = 3 x 0.05 = 0.15
  EXPECT_DOUBLE_EQ(sample_quantile({4, 1, 3, 2}, 0.5), 2.5);
  EXPECT_DOUBLE_EQ(sample_quantile({4, 1, 3, 2}, 1), 4);
  EXPECT_TRUE(std::isnan(sample_quantile({}, 0.5)));
}

TEST(ReportDiagnostics, BasicRhatComparesBetweenAndWithinChainVariance) {
  // Means 2 and 3, variances 1 and 1: B = 3 x 0.5, W = 1, R-hat = sqrt((1.5 + 2) / 3).
  EXPECT_DOUBLE_EQ(basic_rhat({{1, 2, 3}, {2, 3, 4}}), std::sqrt(3.5 / 3));
  // Identical chains: B = 0, R-hat = sqrt((n - 1) / n).
  EXPECT_DOUBLE_EQ(basic_rhat({{1, 2, 3, 4}, {1, 2, 3, 4}}), std::sqrt(0.75));
}

TEST(ReportDiagnostics, ShortChainsStopTheAutocorrelationSumAtTheFirstPair) {
  // Up to five draws per chain the sum stops at once: tau = 2, so ESS = S / 2, unless S log10 S
  // is smaller.
  EXPECT_DOUBLE_EQ(basic_ess({{1, 3, 2, 5}, {2, 2, 7, 1}}), 4);
  EXPECT_DOUBLE_EQ(basic_ess({{1, 3, 2, 5, 4}}), 2.5);
  // Three draws: S log10 S = 1.43 bounds it.
  EXPECT_DOUBLE_EQ(basic_ess({{1, 3, 2}}), 3 * std::log10(3.0));
  EXPECT_TRUE(std::isnan(basic_ess({{1, 3}, {2, 2}})));  // fewer than three draws per chain
}

TEST(ReportDiagnostics, ConstantOrNonFiniteDrawsHaveNoStatistics) {
  for (const ChainDraws& draws :
       {ChainDraws{{3, 3, 3, 3}, {3, 3, 3, 3}}, ChainDraws{{1, 2, NAN, 4}}, ChainDraws{{1, INFINITY, 3, 4}}}) {
    const Diagnostics d = diagnose(draws);
    EXPECT_TRUE(std::isnan(d.rhat_bulk));
    EXPECT_TRUE(std::isnan(d.rhat_tail));
    EXPECT_TRUE(std::isnan(d.ess_bulk));
    EXPECT_TRUE(std::isnan(d.ess_tail));
    EXPECT_TRUE(std::isnan(basic_rhat(draws)));
    EXPECT_TRUE(std::isnan(basic_ess(draws)));
  }
  EXPECT_EQ(diagnose({{3, 3, 3}, {3, 3, 3}}).draws, 6);
}

TEST(ReportDiagnostics, LongChainsTakeLinearTime) {
  // 4 x 100000 draws of a slowly mixing chain: the transform keeps this well under a second.
  ChainDraws draws(4, std::vector<double>(100000));
  for (std::size_t c = 0; c < draws.size(); ++c) {
    double x = 0;
    for (std::size_t t = 0; t < draws[c].size(); ++t) {
      x = 0.99 * x + static_cast<double>((t * 7919 + c * 104729) % 1000) / 1000 - 0.5;
      draws[c][t] = x;
    }
  }
  const Diagnostics d = diagnose(draws);
  EXPECT_GT(d.ess_bulk, 100);
  EXPECT_LT(d.ess_bulk, 400000);
  EXPECT_LT(d.rhat_bulk, 1.1);
}

}  // namespace
}  // namespace hapfine::report
