// The priors against their closed forms, and the background probabilities.
#include "likelihood/priors.h"

#include <gtest/gtest.h>

#include <cmath>

#include "likelihood/background.h"

namespace hapfine {
namespace {

TEST(Priors, WorkedExampleTwoChromosomes) {
  const double e1 = std::exp(-1.0);
  EXPECT_DOUBLE_EQ(tpriormut(2, 1.0, 1.0, 1.0), std::log(4.0) - 1 + std::log(1 - e1) - 3 * std::log(1 + e1));
  const double q = 2 / (1 + std::exp(-0.5));
  const std::vector<double> times = {0, 0, 0.5};
  EXPECT_DOUBLE_EQ(tprior(2, times, 1.0, 1.0, 1.0), std::log(q * q / 2) - 0.5 - std::log(1 - 2 * e1 / (1 + e1)));
}

TEST(Priors, AgeDensityIntegratesToOne) {
  const int n = 5;
  const double r = 0.2, rho = 0.05;
  double integral = 0;
  const double h = 0.01;
  for (double t = h / 2; t < 400; t += h) integral += std::exp(tpriormut(n, t, r, rho)) * h;
  EXPECT_NEAR(integral, 1.0, 1e-4);
}

// The table's distribution function against a finer midpoint sum of the density, and its
// inverse against it.
TEST(Priors, AgePriorTableAndItsInverse) {
  const int n = 5;
  const double r = 0.2, rho = 0.05, low = 1, high = 100;
  const AgePriorTable table(n, r, rho, low, high, 10000);
  const auto mass = [&](double to) {
    double sum = 0;
    const double h = 0.0005;
    for (double t = low + h / 2; t < to; t += h) sum += std::exp(tpriormut(n, t, r, rho)) * h;
    return sum;
  };
  const double total = mass(high);
  for (double age : {2.0, 5.0, 10.0, 20.0, 50.0}) {
    EXPECT_NEAR(table.cdf(age), mass(age) / total, 1e-6) << age;
    EXPECT_NEAR(table.quantile(table.cdf(age)), age, 1e-6) << age;
  }
  EXPECT_EQ(table.cdf(low), 0);
  EXPECT_EQ(table.cdf(0.5), 0);
  EXPECT_EQ(table.cdf(high), 1);
  EXPECT_EQ(table.cdf(200), 1);
  EXPECT_EQ(table.quantile(0), low);
  EXPECT_EQ(table.quantile(1), high);
  EXPECT_EQ(table.quantile(-0.5), low);
  EXPECT_EQ(table.quantile(1.5), high);
}

// With 1000 chromosomes the density at 10 generations is some e^2700 times below its peak:
// taken relative to the bound it would overflow; relative to the peak every quantile is a
// number, in order, within the bounds.
TEST(Priors, AgePriorTableOfManyChromosomes) {
  const AgePriorTable table(1000, 0.05, 0.01, 10, 500, 20000);
  double previous = 10;
  for (double u = 0.01; u < 1; u += 0.01) {
    const double age = table.quantile(u);
    ASSERT_TRUE(std::isfinite(age)) << u;
    EXPECT_GT(age, previous) << u;
    EXPECT_LT(age, 500) << u;
    previous = age;
  }
}

TEST(Priors, MovingOneTimeChangesOnlyItsTerm) {
  std::vector<double> a = {0, 0, 0, 0.3, 0.8, 1.2}, b = a;
  b[4] = 0.9;
  const double ga = tprior(3, a, 0.5, 0.7, 2.0), gb = tprior(3, b, 0.5, 0.7, 2.0);
  const auto term = [](double t) {
    const double q = 2 * 0.5 * 0.7 / (0.5 - (0.5 - 2 * 0.7) * std::exp(-0.7 * t));
    return std::log(q * q / (2 * 0.5)) - 0.7 * t;
  };
  EXPECT_NEAR(gb - ga, term(0.9) - term(0.8), 1e-12);
}

TEST(Background, ProbhapAndGetalllik) {
  FrequencyTable f(4, 2);
  f(1, 0) = 1, f(1, 1) = 1;
  EXPECT_EQ(probhap(f, {1, 1}, 2), 0.0);
  f(2, 0) = 0.25, f(3, 1) = 0.5, f(2, 1) = 0;
  EXPECT_EQ(probhap(f, {2, 3}, 2), std::log(0.25) + std::log(0.5));

  AlleleCountTable counts{4, 2, std::vector<int>(8, 0)};
  counts(2, 0) = 3;
  counts(3, 1) = 2;
  // Allele 2 at locus 1 has frequency 0 but count 0: it costs nothing.
  MatrixShape s;
  s.nchrom = 2;
  s.nloci = 2;
  s.TOTLOCI = 4;
  GenealogyMatrix m(s);
  const double normal = 3 * std::log(0.25) + 2 * std::log(0.5);
  EXPECT_EQ(getalllik(m, 3, f, counts, false), normal);
  // Second haplotypes of the leaves (rows whose first child is -1): all three rows here.
  for (int r = 0; r < 3; ++r) {
    m.allele(r, 2) = -2;  // imputed 2
    m.allele(r, 3) = 3;
  }
  const double second = 3 * (std::log(0.25) + std::log(0.5));
  EXPECT_DOUBLE_EQ(getalllik(m, 3, f, counts, true), normal + second);
  EXPECT_DOUBLE_EQ(second_haplotype_logprob(m, f), second);
}

}  // namespace
}  // namespace hapfine
