// The allele-frequency move's proposal with its ratio samples a known target. The move's own
// kernel (a uniform step of one allele, reflected into [0, 1], the others rescaled) and the
// Jacobian of the rescaling run as a Metropolis sampler of a Dirichlet(2, 1, 1, 3) density at
// one locus of four alleles. Each marginal of a Dirichlet is a Beta distribution, checked by a
// Kolmogorov-Smirnov test at level 0.001 on draws thinned to be nearly independent, with a
// fixed seed, so the outcome never changes; without the Jacobian the same test fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "base/random.h"
#include "sampler/moves.h"

namespace hapfine {
namespace {

constexpr int kAlleles = 4;
constexpr std::array<int, kAlleles + 1> kShape = {0, 2, 1, 1, 3};  // by allele label 1 .. 4
constexpr double kStep = 0.3;
constexpr int kSteps = 600000;
constexpr int kThin = 50;  // the autocorrelation of every frequency at this lag is below 0.1
constexpr double kAlpha = 0.001;

double log_dirichlet(const FrequencyTable& f) {
  double sum = 0;
  for (int a = 1; a <= kAlleles; ++a) sum += (kShape[a] - 1) * std::log(f(a, 0));
  return sum;
}

// Every kThin-th state of each allele's frequency.
std::array<std::vector<double>, kAlleles + 1> run_kernel(bool with_jacobian) {
  RandomStream rng;
  rng.seed = -20261217;
  FrequencyTable f(kAlleles + 1, 1);
  for (int a = 1; a <= kAlleles; ++a) f(a, 0) = 1.0 / kAlleles;
  std::array<std::vector<double>, kAlleles + 1> draws;
  for (int step = 1; step <= kSteps; ++step) {
    FrequencyTable proposal = f;
    const int a = random2(kAlleles, rng) + 1;
    const FrequencyStep moved = step_frequency(proposal, 0, kAlleles, a, ran1(rng), kStep);
    double delta = log_dirichlet(proposal) - log_dirichlet(f);
    if (with_jacobian) delta += rescaling_log_jacobian(kAlleles, moved);
    if (delta >= 0 || ran1(rng) < std::exp(delta)) f = proposal;
    if (step % kThin == 0) {
      for (int b = 1; b <= kAlleles; ++b) draws[b].push_back(f(b, 0));
    }
  }
  return draws;
}

// The distribution function of a Beta(a, b) with whole a and b: the chance of at least a
// successes in a + b - 1 trials of probability x.
double beta_cdf(int a, int b, double x) {
  const int trials = a + b - 1;
  double sum = 0;
  for (int j = a; j <= trials; ++j) {
    sum += std::exp(std::lgamma(trials + 1.0) - std::lgamma(j + 1.0) - std::lgamma(trials - j + 1.0)) *
           std::pow(x, j) * std::pow(1 - x, trials - j);
  }
  return sum;
}

double ks_distance(std::vector<double> draws, int a, int b) {
  std::sort(draws.begin(), draws.end());
  const double n = static_cast<double>(draws.size());
  double d = 0;
  for (std::size_t i = 0; i < draws.size(); ++i) {
    const double f = beta_cdf(a, b, draws[i]);
    d = std::max({d, std::fabs((i + 1) / n - f), std::fabs(f - i / n)});
  }
  return d;
}

// The largest distance of the four marginals from their Beta distributions.
double largest_distance(const std::array<std::vector<double>, kAlleles + 1>& draws) {
  int total = 0;
  for (int a = 1; a <= kAlleles; ++a) total += kShape[a];
  double d = 0;
  for (int a = 1; a <= kAlleles; ++a) d = std::max(d, ks_distance(draws[a], kShape[a], total - kShape[a]));
  return d;
}

TEST(FrequencyKernel, BetaDistributionFunctionOfWholeShapes) {
  EXPECT_DOUBLE_EQ(beta_cdf(1, 1, 0.3), 0.3);
  EXPECT_NEAR(beta_cdf(2, 1, 0.5), 0.25, 1e-15);
  EXPECT_NEAR(beta_cdf(1, 3, 0.5), 1 - 0.125, 1e-15);
}

TEST(FrequencyKernel, JacobianOfTheRescaling) {
  // Three other alleles held 0.6 and hold 0.3 after the step: two free frequencies halve.
  EXPECT_DOUBLE_EQ(rescaling_log_jacobian(4, {0.6, 0.3}), 2 * (std::log(0.3) - std::log(0.6)));
  EXPECT_EQ(rescaling_log_jacobian(2, {0.6, 0.3}), 0.0);  // one other allele: nothing is free
  EXPECT_EQ(rescaling_log_jacobian(4, {0.0, 0.3}), 0.0);  // the others shared the rest equally
  EXPECT_EQ(rescaling_log_jacobian(4, {0.6, 0.0}), 0.0);
  EXPECT_EQ(rescaling_log_jacobian(4, {0.6, 0.6}), 0.0);
  EXPECT_EQ(rescaling_log_jacobian(1, {}), 0.0);
}

TEST(FrequencyKernel, SamplesADirichletWithTheJacobianOfTheRescaling) {
  const double critical = std::sqrt(-std::log(kAlpha / 2) / 2) / std::sqrt(kSteps / kThin);
  const double with = largest_distance(run_kernel(true));
  const double without = largest_distance(run_kernel(false));
  RecordProperty("critical", std::to_string(critical));
  RecordProperty("with_jacobian", std::to_string(with));
  RecordProperty("without_jacobian", std::to_string(without));
  EXPECT_LT(with, critical);
  EXPECT_GT(without, critical);
}

}  // namespace
}  // namespace hapfine
