// R-hat and effective sample sizes: each step on arrays small enough to work out by hand, and
// the whole statistics against the numbers of the R package `posterior` for fixed arrays
// (printed by diagnostics_reference.R beside this file; the arrays are the same there).
#include "report/diagnostics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <string>
#include <utility>

namespace hapfine::report {
namespace {

// Relative agreement with a reference printed to 17 digits.
void expect_close(double actual, double expected, const std::string& what) {
  // NaN compares unequal to everything, so EXPECT_NEAR would fail even where both values are NaN.
  // An expected NaN is therefore settled here, before the tolerance is used.
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(actual)) << what << ": expected NA, got " << actual;
    return;
  }
  // The tolerance is relative above 1 and absolute below it: an expected 302 allows about 3e-7, an
  // expected 0.1 allows 1e-9. Without the floor of 1, an expected value near zero would demand
  // more digits than the sums can keep.
  EXPECT_NEAR(actual, expected, 1e-9 * std::max(1.0, std::abs(expected))) << what;
}

TEST(ReportDiagnostics, NormalQuantileHasItsKnownValuesAndLimits) {
  EXPECT_EQ(normal_quantile(0.5), 0);
  EXPECT_NEAR(normal_quantile(0.975), 1.959963984540054, 1e-15);
  EXPECT_NEAR(normal_quantile(0.025), -1.959963984540054, 1e-15);
  EXPECT_NEAR(normal_quantile(0.8413447460685429), 1.0, 1e-14);  // one standard deviation
  EXPECT_EQ(normal_quantile(0), -INFINITY);
  EXPECT_EQ(normal_quantile(1), INFINITY);
  // Only the ends 0 and 1 are infinite; an argument outside them is no probability and gives NaN.
  EXPECT_TRUE(std::isnan(normal_quantile(-0.1)));
  EXPECT_TRUE(std::isnan(normal_quantile(1.5)));
  EXPECT_TRUE(std::isnan(normal_quantile(NAN)));
  // The tolerance is looser than above because 1 - p is rounded before the call. At p = 0.001 the
  // quantile has a slope of about 300, which magnifies that rounding error to some 1e-14.
  for (const double p : {0.001, 0.1, 0.2, 0.42}) {
    EXPECT_NEAR(normal_quantile(p), -normal_quantile(1 - p), 1e-13) << p;
  }
}

TEST(ReportDiagnostics, SplitsEachChainIntoHalvesDroppingAnOddMiddleDraw) {
  // The halves come out chain by chain, first half before second. Lengths 5 and 4 both give halves
  // of 2, since the draw 3 in the middle of the first chain is dropped.
  const ChainDraws halves = split_chains({{1, 2, 3, 4, 5}, {6, 7, 8, 9}});
  const ChainDraws expected = {{1, 2}, {4, 5}, {6, 7}, {8, 9}};
  EXPECT_EQ(halves, expected);
  EXPECT_EQ(split_chains({{7}}), ChainDraws({{7}}));  // one draw has no halves
}

TEST(ReportDiagnostics, RankNormalisesOverAllChainsWithAverageRanksForTies) {
  // Draws 1, 2, 2, 3: ranks 1, 2.5, 2.5, 4; fractional ranks (r - 3/8) / (4 + 1/4).
  const ChainDraws z = rank_normalise({{2, 1}, {3, 2}});
  // The two draws of 2 share rank 2.5, and (2.5 - 0.375) / 4.25 = 2.125 / 4.25 = 0.5, whose normal
  // quantile is 0.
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
  // h = 3 x 0.5 = 1.5 lies halfway between the second and third ordered values, 2 and 3. The input
  // is unsorted on purpose: the function has to order it itself.
  EXPECT_DOUBLE_EQ(sample_quantile({4, 1, 3, 2}, 0.5), 2.5);
  // h = 3 is the index of the last value, so there is no higher neighbour to interpolate with.
  EXPECT_DOUBLE_EQ(sample_quantile({4, 1, 3, 2}, 1), 4);
  EXPECT_TRUE(std::isnan(sample_quantile({}, 0.5)));
}

// basic_rhat takes the chains as they are given, without splitting or ranking them, so the
// expected values follow from whole-chain means and variances.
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
  // The bound 5 log10 5 is about 3.5, above S / 2 = 2.5, so it has no effect here; for the eight
  // draws above it is about 7.2 against 4.
  EXPECT_DOUBLE_EQ(basic_ess({{1, 3, 2, 5, 4}}), 2.5);
  // Three draws: S log10 S = 1.43 bounds it.
  EXPECT_DOUBLE_EQ(basic_ess({{1, 3, 2}}), 3 * std::log10(3.0));
  EXPECT_TRUE(std::isnan(basic_ess({{1, 3}, {2, 2}})));  // fewer than three draws per chain
}

TEST(ReportDiagnostics, ConstantOrMissingDrawsHaveNoStatistics) {
  // Constant draws have no within-chain variance to divide by. In the second set a single NaN
  // among four draws is enough to take away every statistic.
  for (const ChainDraws& draws : {ChainDraws{{3, 3, 3, 3}, {3, 3, 3, 3}}, ChainDraws{{1, 2, NAN, 4}}}) {
    const Diagnostics d = diagnose(draws);
    EXPECT_TRUE(std::isnan(d.rhat_bulk));
    EXPECT_TRUE(std::isnan(d.rhat_tail));
    EXPECT_TRUE(std::isnan(d.ess_bulk));
    EXPECT_TRUE(std::isnan(d.ess_tail));
    EXPECT_TRUE(std::isnan(basic_rhat(draws)));
    EXPECT_TRUE(std::isnan(basic_ess(draws)));
  }
  // The number of draws is still reported when the statistics are NaN: two chains of three.
  EXPECT_EQ(diagnose({{3, 3, 3}, {3, 3, 3}}).draws, 6);
}

TEST(ReportDiagnostics, InfiniteDrawsKeepTheirRanksButNoMomentsOrQuantiles) {
  // As in `posterior`: ranks order an infinite draw like any other; means and quantiles fail.
  const ChainDraws draws = {{1, 5, 3, 2, 4, 6}, {2, INFINITY, 1, 3, 5, 4}};
  // Folding keeps the order too: the median of the twelve draws is 3.5, so the infinite draw lies
  // infinitely far from it and simply gets the highest rank.
  EXPECT_TRUE(std::isfinite(rhat_bulk(draws)));
  EXPECT_TRUE(std::isfinite(rhat_tail(draws)));
  EXPECT_TRUE(std::isfinite(ess_bulk(draws)));
  EXPECT_TRUE(std::isnan(ess_tail(draws)));
  EXPECT_TRUE(std::isnan(basic_rhat(draws)));
  EXPECT_TRUE(std::isnan(basic_ess(draws)));
}

TEST(ReportDiagnostics, HandlesLongChainsQuickly) {
  // 4 x 100000 draws of a slowly mixing chain: the transform keeps this to about a second.
  ChainDraws draws(4, std::vector<double>(100000));
  for (std::size_t c = 0; c < draws.size(); ++c) {
    double x = 0;
    for (std::size_t t = 0; t < draws[c].size(); ++t) {
      // The increments come from a fixed sequence modulo 1000, between -0.5 and 0.499, so the
      // draws are the same on every run. The chain number c shifts the sequence, which keeps the
      // four chains from being copies of each other.
      x = 0.99 * x + static_cast<double>((t * 7919 + c * 104729) % 1000) / 1000 - 0.5;
      draws[c][t] = x;
    }
  }
  const Diagnostics d = diagnose(draws);
  // The bounds are wide because no exact value is known for these draws. 400000 is the number of
  // draws, which a slowly mixing chain must stay below.
  EXPECT_GT(d.ess_bulk, 100);
  EXPECT_LT(d.ess_bulk, 400000);
  EXPECT_LT(d.rhat_bulk, 1.1);
}

// ---- Against the R package `posterior` 1.4.0 (diagnostics_reference.R prints these rows) ----

// Iterations down, chains across in R; here one vector per chain.
ChainDraws ar_chains() {
  // The first draw stays 0 and each later one is phi times the one before plus an increment. For
  // step 7919 the second draw has t = 2: 15838 modulo 1000 is 838, so x[1] = 0.838 - 0.5 = 0.338.
  const auto chain = [](std::size_t n, double phi, long long step) {
    std::vector<double> x(n, 0.0);
    for (std::size_t i = 1; i < n; ++i) {
      // R counts from 1, so t is i + 1; using i itself would shift the increments and give other
      // draws than the reference script.
      const auto t = static_cast<long long>(i + 1);
      x[i] = phi * x[i - 1] + static_cast<double>((t * step) % 1000) / 1000 - 0.5;
    }
    return x;
  };
  return {chain(200, 0.9, 7919), chain(200, 0.9, 104729)};
}

struct ReferenceCase {
  std::string name;
  ChainDraws draws;
};

// The order must be that of kReferences, since the two lists are matched by position. The sets
// cover ties, an odd length, a single chain, alternating draws, a shared trend, autocorrelation,
// constant draws and draws of only 0 and 1.
std::vector<ReferenceCase> reference_cases() {
  return {
      {"two_chains_with_ties",
       {{1.2, 0.8, 1.5, 1.5, 0.3, 2.1, 1.1, 0.9, 1.7, 1.0}, {0.5, 1.9, 1.3, 0.7, 1.5, 2.4, 0.6, 1.8, 1.2, 1.5}}},
      {"four_chains_odd_length",
       {{0.12, -0.40, 0.95, 0.33, -1.20, 0.07, 0.61},
        {0.88, 1.05, 0.47, 1.31, 0.92, 0.29, 1.14},
        {-0.35, 0.18, -0.72, 0.44, 0.03, -0.91, 0.26},
        {0.51, 0.64, 0.39, 0.77, 0.58, 0.46, 0.70}}},
      {"one_chain", {{3.1, 2.7, 3.4, 2.9, 3.8, 3.3, 2.5, 3.0, 3.6, 2.8, 3.2, 3.5}}},
      {"antithetic",
       {{1.0, -1.0, 1.1, -0.9, 1.2, -1.1, 0.9, -1.2, 1.05, -0.95, 1.15, -1.05},
        {-1.0, 1.0, -1.1, 0.9, -1.2, 1.1, -0.9, 1.2, -1.05, 0.95, -1.15, 1.05}}},
      {"trend",
       {{-60.1, -58.4, -57.9, -56.2, -55.8, -54.1, -53.6, -52.2, -51.9, -50.3,
         -50.8, -49.6, -49.1, -48.4, -48.9, -47.7, -47.2, -47.9, -46.8, -46.5},
        {-59.2, -58.8, -57.1, -56.9, -55.2, -54.7, -53.1, -52.8, -51.4, -51.0,
         -50.2, -49.9, -49.3, -48.6, -48.1, -48.3, -47.5, -47.0, -47.4, -46.9}}},
      {"ar_two_chains", ar_chains()},
      {"constant", {{3, 3, 3, 3, 3, 3, 3, 3}, {3, 3, 3, 3, 3, 3, 3, 3}}},
      {"indicator_like", {{0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 1, 0, 0, 0}}},
  };
}

// rhat_bulk, rhat_tail, rhat, ess_bulk, ess_tail, ess_q05, ess_q95, rhat_basic and ess_basic
// of the unsplit chains, and the standard deviation over the square root of the latter.
struct Reference {
  std::string name;
  // The order is that of `computed` and `names` in the test below, which are indexed alongside it.
  // The checks of diagnose pick out indices 0, 1, 3 and 4, so a new value belongs at the end.
  std::array<double, 10> values;
};

// Some values show what a statistic can and cannot see. In "trend" both chains climb alike, so the
// unsplit R-hat is 0.97 while the split one is 1.77. In "antithetic" the ESS stops at its bound,
// 24 log10 24 = 33.125. In "indicator_like" the 95% quantile is 1, every draw is at or below it,
// and the constant indicator leaves ess_q95 and with it ess_tail as NaN.
const Reference kReferences[] = {
    {"two_chains_with_ties",
     {0.95847658653741108, 0.90845657326746032, 0.95847658653741108, 10, 10, 10, 10, 0.96256460159560098,
      26.020599913279625, 0.10847577033536228}},
    {"four_chains_odd_length",
     {1.2112426288244131, 1.0944463527964212, 1.2112426288244131, 12, 12, 12, 12, 1.3440119241024668,
      15.488500651808872, 0.15483944661551466}},
    {"one_chain",
     {0.92947099185451476, 0.91817966293199915, 0.92947099185451476, 12.9501749525715, 12.705882352941179,
      12.705882352941179, 12.9501749525715, NAN, 12.9501749525715, 0.10827397353013724}},
    {"antithetic",
     {0.94173713074723264, 0.9128709291752769, 0.94173713074723264, 33.125069801078538, 33.125069801078538,
      33.125069801078538, 33.125069801078538, 0.95766619556322552, 33.125069801078538, 0.18720321873022602}},
    {"trend",
     {1.7690274075902317, 1.0492642220961779, 1.7690274075902317, 4.5265322947724984, 17.307692307692314,
      43.939393939393938, 17.307692307692314, 0.97467943448089633, 6.6912309021598322, 1.5776073335229603}},
    {"ar_two_chains",
     {0.99704711206588914, 1.080192004298526, 1.080192004298526, 108.37129324324323, 142.7957868565554,
      301.99441613324558, 142.7957868565554, 0.99795024378819608, 117.84957393297964, 0.037872361683352632}},
    {"constant", {NAN, NAN, NAN, NAN, NAN, NAN, NAN, NAN, NAN, NAN}},
    {"indicator_like",
     {0.91287092917527679, 0.91287092917527679, 0.91287092917527679, 8, NAN, 8, NAN, 0.95971486993739308,
      19.265919722494797, 0.09183998613580549}},
};

TEST(ReportDiagnostics, AgreesWithThePosteriorPackage) {
  const std::vector<ReferenceCase> cases = reference_cases();
  // The loop indexes both lists by i, so unequal lengths must stop the test before it reads past
  // the end of the shorter one.
  ASSERT_EQ(cases.size(), std::size(kReferences));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const ChainDraws& x = cases[i].draws;
    const Reference& ref = kReferences[i];
    // Stops at the first pair out of step, instead of comparing one data set with the figures of
    // another.
    ASSERT_EQ(cases[i].name, ref.name);
    const double bulk = rhat_bulk(x);
    const double tail = rhat_tail(x);
    // The third value is the larger R-hat. std::max(bulk, tail) returns bulk when tail is NaN,
    // because the comparison is false, so NaN is tested for first.
    const double computed[] = {bulk,
                               tail,
                               std::isnan(bulk) || std::isnan(tail) ? NAN : std::max(bulk, tail),
                               ess_bulk(x),
                               ess_tail(x),
                               ess_quantile(x, 0.05),
                               ess_quantile(x, 0.95),
                               basic_rhat(x),
                               basic_ess(x),
                               mean_standard_error(x)};
    const char* names[] = {"rhat_bulk", "rhat_tail", "rhat",       "ess_bulk",  "ess_tail",
                           "ess_q05",   "ess_q95",   "rhat_basic", "ess_basic", "mcse"};
    for (std::size_t k = 0; k < ref.values.size(); ++k)
      expect_close(computed[k], ref.values[k], ref.name + " " + names[k]);
    // diagnose must give the same figures as the separate functions, whatever work it shares
    // between them.
    const Diagnostics d = diagnose(x);
    expect_close(d.rhat_bulk, ref.values[0], ref.name + " diagnose");
    expect_close(d.rhat_tail, ref.values[1], ref.name + " diagnose");
    expect_close(d.ess_bulk, ref.values[3], ref.name + " diagnose");
    expect_close(d.ess_tail, ref.values[4], ref.name + " diagnose");
  }
}

TEST(ReportDiagnostics, NormalQuantileAgreesWithR) {
  // 1 - 1e-12 is rounded to a double before either program sees it. The tail left over is slightly
  // below 1e-12, which moves the quantile from about 7.0344838 to the 7.0344869 listed.
  const std::pair<double, double> cases[] = {
      {1e-300, -37.047096299361201},
      {1e-10, -6.3613409024040557},
      {0.02, -2.0537489106318225},
      {0.3, -0.52440051270804067},
      {0.5, 0},
      {0.7, 0.52440051270804067},
      {0.975, 1.9599639845400536},
      {1 - 1e-12, 7.0344869100478356},
  };
  for (const auto& [p, z] : cases) EXPECT_NEAR(normal_quantile(p), z, 1e-15 * std::max(1.0, std::abs(z))) << p;
}

TEST(ReportDiagnostics, RankNormalisationAgreesWithR) {
  const double z[] = {-0.12410193272093781, -0.74414274222016752, 0.38032564176363104,  0.38032564176363104,
                      -1.8682416548639302,  1.4034126358514005,   -0.31457229183888502, -0.58945579784977853,
                      0.74414274222016752,  -0.44776751848294866, -1.4034126358514005,  1.1281436452787634,
                      0.061931623455317254, -0.91913552204621018, 0.38032564176363104,  1.8682416548639302,
                      -1.1281436452787634,  0.91913552204621018,  -0.12410193272093781, 0.38032564176363104};
  // The first case has two chains of ten draws, laid end to end in z: i / 10 is the chain and i %
  // 10 the draw. The four draws of 1.5 share ranks 12 to 15, so each gets (13.5 - 0.375) / 20.25 =
  // 0.648, whose quantile is 0.3803.
  const ChainDraws normalised = rank_normalise(reference_cases().front().draws);
  for (std::size_t i = 0; i < std::size(z); ++i) EXPECT_NEAR(normalised[i / 10][i % 10], z[i], 1e-15) << i;
}

}  // namespace
}  // namespace hapfine::report
