// Genealogy and mutation-age priors.
#include "likelihood/priors.h"

#include <cmath>

namespace hapfine {

double tprior(int n, const std::vector<double>& times, double rho, double r, double age) {
  // Each internal time has density g(t) = 2 rho r^2 e(t) / (rho - (rho - 2r) e(t))^2 with
  // e(t) = exp(-r t), restricted to [0, age].
  double sum = 0;
  for (int k = 2 * n - 2; k >= n; --k) {
    const double t = times[k];
    const double q = 2 * rho * r / (rho - (rho - 2 * r) * std::exp(-r * t));
    sum = sum + (std::log(1 / (2 * rho) * std::pow(q, 2.0)) - r * t);
  }
  const double E = std::exp(-r * age);
  return sum - (n - 1) * std::log(1 - 2 * r * E / (rho - (rho - 2 * r) * E));
}

double tpriormut(int n, double age, double r, double rho) {
  const double E = std::exp(-r * age);
  double result = std::log(r);
  result += std::log(r);
  result += std::log(2.0 * n);
  result += n * std::log(rho);
  result -= r * age;
  result += (n - 1) * std::log(1 - E);
  result -= (n + 1) * std::log(rho - (rho - 2 * r) * E);
  return result;
}

}  // namespace hapfine
