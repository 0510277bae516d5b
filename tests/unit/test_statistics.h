// The distributions the statistical tests judge by: the chi-square tail and critical value,
// and the two-sample Kolmogorov-Smirnov distance and its asymptotic critical value.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace hapfine::testing_support {

// P(X > x) for X chi-square with df degrees of freedom: the regularised upper incomplete
// gamma function Q(df / 2, x / 2), by its series below a + 1 and its continued fraction
// (modified Lentz) above.
inline double chi_square_upper_tail(double x, int df) {
  const double a = df / 2.0;
  const double z = x / 2.0;
  if (!(z > 0)) return 1;
  if (std::isinf(z)) return 0;
  const double log_prefix = a * std::log(z) - z - std::lgamma(a);
  if (z < a + 1) {
    double term = 1 / a;
    double sum = term;
    for (int k = 1; k < 10000 && term > sum * 1e-17; ++k) {
      term *= z / (a + k);
      sum += term;
    }
    return 1 - std::exp(log_prefix) * sum;
  }
  constexpr double kTiny = 1e-300;
  double b = z + 1 - a;
  double c = 1 / kTiny;
  double d = 1 / b;
  double h = d;
  for (int i = 1; i < 10000; ++i) {
    const double an = -i * (i - a);
    b += 2;
    d = an * d + b;
    if (std::fabs(d) < kTiny) d = kTiny;
    c = b + an / c;
    if (std::fabs(c) < kTiny) c = kTiny;
    d = 1 / d;
    h *= d * c;
    if (std::fabs(d * c - 1) < 1e-16) break;
  }
  return std::exp(log_prefix) * h;
}

// The value that a chi-square statistic with df degrees of freedom exceeds with probability
// `level`, by bisection of the tail.
inline double chi_square_critical(int df, double level) {
  double low = 0;
  double high = df + 100.0 * std::sqrt(2.0 * df) + 100;
  for (int k = 0; k < 200; ++k) {
    const double mid = (low + high) / 2;
    (chi_square_upper_tail(mid, df) > level ? low : high) = mid;
  }
  return (low + high) / 2;
}

// The largest distance between the empirical distribution functions of two samples.
inline double ks_statistic(std::vector<double> a, std::vector<double> b) {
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
inline double ks_critical(double alpha, std::size_t n, std::size_t m) {
  const double c = std::sqrt(-std::log(alpha / 2) / 2);
  return c * std::sqrt(static_cast<double>(n + m) / (static_cast<double>(n) * m));
}

}  // namespace hapfine::testing_support
