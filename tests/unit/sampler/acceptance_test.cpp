// Deciding a proposal before its log-likelihood is summed: the bound holds on sums that
// cancel, and every quick decision is the one the exact delta gives.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "likelihood/haplotype_likelihood.h"
#include "sampler/context.h"

namespace hapfine {
namespace {

double sequential_sum(const std::vector<double>& x) {
  double sum = 0;
  for (double v : x) sum += v;
  return sum;
}

TEST(PendingSum, BoundHoldsForTermsOfEveryMagnitude) {
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int trial = 0; trial < 3000; ++trial) {
    const int n = 2 + static_cast<int>(random() % 3000);
    std::vector<double> terms(n);
    for (double& t : terms) t = -std::ldexp(unit(random), static_cast<int>(random() % 40) - 20) + (random() % 50 == 0 ? 1e-15 : 0);
    double magnitude = 0;
    for (double t : terms) magnitude += std::fabs(t);
    magnitude *= 1 + 1e-9;
    const double current = sequential_sum(terms);
    double difference = 0, touched = 0;
    const int changed = 1 + static_cast<int>(random() % 3);
    for (int k = 0; k < changed; ++k) {
      double& t = terms[random() % n];
      const double after = -std::ldexp(unit(random), static_cast<int>(random() % 40) - 20);
      difference += after - t;
      touched += std::fabs(after) + std::fabs(t);
      t = after;
    }
    const double estimate = current + difference;
    const double bound = pending_sum_bound(n, changed, magnitude + touched, current, touched);
    ASSERT_LE(std::fabs(sequential_sum(terms) - estimate), bound) << "trial " << trial;
  }
}

TEST(QuickDecision, AgreesWithTheExactRuleNearTheBoundary) {
  std::mt19937_64 random(9);
  std::uniform_real_distribution<double> unit(0, 1);
  int decided = 0;
  for (int trial = 0; trial < 200000; ++trial) {
    const double slack = std::ldexp(unit(random), -30 - static_cast<int>(random() % 20));
    // Every fourth delta lies within the slack of 0, on either side.
    const double exact = trial % 4 == 3 ? (2 * unit(random) - 1) * slack : -unit(random) * 8;
    const double estimate = exact + (2 * unit(random) - 1) * slack;
    const double alpha = exact < 0 ? std::exp(exact) : 1.0;
    // Values of u right at alpha, or anywhere; u is always below 1.
    double u = trial % 2 ? alpha * (1 + (2 * unit(random) - 1) * 1e-9) : unit(random);
    if (u >= 1) u = std::nextafter(1.0, 0.0);
    const QuickDecision quick = quick_decision(estimate, slack, u);
    if (quick == QuickDecision::kUnsure) continue;
    ++decided;
    ASSERT_EQ(quick == QuickDecision::kAccept, u < alpha) << "trial " << trial;
  }
  EXPECT_GT(decided, 100000);
  EXPECT_EQ(quick_decision(0.5, 0.1, 0.9999), QuickDecision::kAccept);
  // A delta within rounding of 0, as when a proposal changed no term: accepted unless u lies
  // within the slack of 1.
  EXPECT_EQ(quick_decision(0.0, 1e-9, 0.999), QuickDecision::kAccept);
  EXPECT_EQ(quick_decision(-1e-10, 1e-9, 0.5), QuickDecision::kAccept);
  EXPECT_EQ(quick_decision(0.0, 1e-9, 1 - 1e-10), QuickDecision::kUnsure);
  EXPECT_EQ(quick_decision(-INFINITY, 0.1, 0.5), QuickDecision::kUnsure);
  EXPECT_EQ(quick_decision(-1.0, INFINITY, 0.5), QuickDecision::kUnsure);
}

}  // namespace
}  // namespace hapfine
