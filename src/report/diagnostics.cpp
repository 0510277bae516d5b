// R-hat and effective sample sizes. Every step mirrors the R package `posterior`
// (convergence.R): the same split, the same rank offset, the same autocovariance estimate and
// the same cut of the autocorrelation sum, down to its handling of very short chains.
#include "report/diagnostics.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <numeric>

namespace hapfine::report {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Blom's offset of the fractional ranks.
constexpr double kRankOffset = 3.0 / 8.0;

// Horner's scheme, with the coefficients in ascending order of power and `count` at least 1. For
// {1, 2, 3} at x = 2 the value goes 3, then 3 * 2 + 2 = 8, then 8 * 2 + 1 = 17.
double polynomial(const double* coefficients, int count, double x) {
  double value = coefficients[count - 1];
  for (int i = count - 2; i >= 0; --i) value = value * x + coefficients[i];
  return value;
}

std::size_t draw_count(const ChainDraws& chains) {
  std::size_t count = 0;
  for (const auto& chain : chains) count += chain.size();
  return count;
}

std::vector<double> all_draws(const ChainDraws& chains) {
  std::vector<double> draws;
  draws.reserve(draw_count(chains));
  for (const auto& chain : chains) draws.insert(draws.end(), chain.begin(), chain.end());
  return draws;
}

bool has_nan(const ChainDraws& chains) {
  for (const auto& chain : chains) {
    for (const double v : chain) {
      if (std::isnan(v)) return true;
    }
  }
  return false;
}

// `posterior` answers NA for draws with a missing or infinite value, or all equal.
bool undefined_for(const ChainDraws& chains) {
  const std::vector<double> draws = all_draws(chains);
  if (draws.empty()) return true;
  // This test has to come before minmax_element, whose ordering does not hold with a NaN among the
  // values.
  for (const double v : draws) {
    if (!std::isfinite(v)) return true;
  }
  const auto [low, high] = std::minmax_element(draws.begin(), draws.end());
  // The tolerance is absolute, not relative to the size of the draws: a quantity whose whole range
  // is below about 2.2e-16 counts as constant.
  return std::abs(*high - *low) < std::numeric_limits<double>::epsilon();
}

double mean_of(const std::vector<double>& values) {
  double sum = 0;
  for (const double v : values) sum += v;
  return sum / static_cast<double>(values.size());
}

// Sample variance with the n - 1 divisor; NaN for fewer than two values.
double variance_of(const std::vector<double>& values) {
  if (values.size() < 2) return kNaN;
  const double mean = mean_of(values);
  double sum = 0;
  for (const double v : values) sum += (v - mean) * (v - mean);
  return sum / static_cast<double>(values.size() - 1);
}

// In-place radix-2 transform; `inverse` leaves out the 1/n factor.
void fourier_transform(std::vector<std::complex<double>>& a, bool inverse) {
  const std::size_t n = a.size();
  // Puts the elements in bit-reversed order, which the in-place passes below rely on. j counts
  // along with i but carries from the top bit down: for n = 8, i = 1, 2, 3 gives j = 4, 2, 6.
  // Swapping only when i < j keeps a pair from being swapped back. The length must be a power of
  // two.
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  const double sign = inverse ? 1.0 : -1.0;
  // Each pass joins neighbouring transforms of length / 2 into transforms of `length`, so the
  // passes must run from short to long.
  for (std::size_t length = 2; length <= n; length <<= 1) {
    const double angle = sign * 2 * std::numbers::pi / static_cast<double>(length);
    const std::complex<double> step(std::cos(angle), std::sin(angle));
    for (std::size_t start = 0; start < n; start += length) {
      std::complex<double> w(1.0, 0.0);
      for (std::size_t k = 0; k < length / 2; ++k) {
        const std::complex<double> even = a[start + k];
        const std::complex<double> odd = a[start + k + length / 2] * w;
        a[start + k] = even + odd;
        a[start + k + length / 2] = even - odd;
        w *= step;
      }
    }
  }
}

// The biased autocovariance (divisor n at every lag, as Geyer recommends) at lags 0 … n - 1,
// through a transform padded to at least 2n so that the circular sums are the linear ones.
std::vector<double> autocovariance(const std::vector<double>& x) {
  const std::size_t n = x.size();
  std::size_t size = 1;
  while (size < 2 * n) size <<= 1;
  const double mean = mean_of(x);
  std::vector<std::complex<double>> a(size);
  for (std::size_t i = 0; i < n; ++i) a[i] = x[i] - mean;
  fourier_transform(a, false);
  // The squared magnitudes are the transform of the series' autocovariance sums, so transforming
  // back yields all lags at once instead of one sum per lag.
  for (auto& v : a) v = std::norm(v);
  fourier_transform(a, true);
  std::vector<double> acov(n);
  // Dividing by `size` supplies the factor the inverse transform leaves out, and dividing by n
  // makes the sum a covariance. For x = {1, 2, 3} the size is 8, the deviations are -1, 0, 1, and
  // the lags come out as 2/3, 0 and -1/3.
  for (std::size_t lag = 0; lag < n; ++lag) acov[lag] = a[lag].real() / static_cast<double>(size) / n;
  return acov;
}

// The mean over chains of the autocovariance at `lag`.
double mean_at_lag(const std::vector<std::vector<double>>& acov, std::size_t lag) {
  double sum = 0;
  for (const auto& chain : acov) sum += chain[lag];
  return sum / static_cast<double>(acov.size());
}

// Geyer's initial monotone sequence: no pair sum may exceed the pair before it.
void make_monotone(std::vector<double>& rho, std::size_t max_t) {
  // Pairs are handled in order, so each is compared with a predecessor that may itself have been
  // lowered. After (0.5, 0.3), a pair (0.6, 0.4) becomes (0.4, 0.4). The loop stops short of
  // rho[max_t], which basic_ess adds as a single term.
  for (std::size_t t = 2; t + 2 <= max_t; t += 2) {
    if (rho[t] + rho[t + 1] > rho[t - 2] + rho[t - 1]) {
      rho[t] = (rho[t - 2] + rho[t - 1]) / 2;
      rho[t + 1] = rho[t];
    }
  }
}

}  // namespace

double normal_quantile(double p) {
  static constexpr double a[] = {3.3871328727963666080e0,  1.3314166789178437745e+2, 1.9715909503065514427e+3,
                                 1.3731693765509461125e+4, 4.5921953931549871457e+4, 6.7265770927008700853e+4,
                                 3.3430575583588128105e+4, 2.5090809287301226727e+3};
  static constexpr double b[] = {1.0,
                                 4.2313330701600911252e+1,
                                 6.8718700749205790830e+2,
                                 5.3941960214247511077e+3,
                                 2.1213794301586595867e+4,
                                 3.9307895800092710610e+4,
                                 2.8729085735721942674e+4,
                                 5.2264952788528545610e+3};
  static constexpr double c[] = {1.42343711074968357734e0,  4.63033784615654529590e0, 5.76949722146069140550e0,
                                 3.64784832476320460504e0,  1.27045825245236838258e0, 2.41780725177450611770e-1,
                                 2.27238449892691845833e-2, 7.74545014278341407640e-4};
  static constexpr double d[] = {1.0,
                                 2.05319162663775882187e0,
                                 1.67638483018380384940e0,
                                 6.89767334985100004550e-1,
                                 1.48103976427480074590e-1,
                                 1.51986665636164571966e-2,
                                 5.47593808499534494600e-4,
                                 1.05075007164441684324e-9};
  static constexpr double e[] = {6.65790464350110377720e0,  5.46378491116411436990e0,  1.78482653991729133580e0,
                                 2.96560571828504891230e-1, 2.65321895265761230930e-2, 1.24266094738807843860e-3,
                                 2.71155556874348757815e-5, 2.01033439929228813265e-7};
  static constexpr double f[] = {1.0,
                                 5.99832206555887937690e-1,
                                 1.36929880922735805310e-1,
                                 1.48753612908506148525e-2,
                                 7.86869131145613259100e-4,
                                 1.84631831751005468180e-5,
                                 1.42151175831644588870e-7,
                                 2.04426310338993978564e-15};
  if (std::isnan(p) || p < 0 || p > 1) return kNaN;
  if (p == 0) return -std::numeric_limits<double>::infinity();
  if (p == 1) return std::numeric_limits<double>::infinity();
  const double q = p - 0.5;
  // The central range, p from 0.075 to 0.925. The constant 0.180625 is 0.425 squared, so r runs
  // from 0 at the edges of the range to 0.180625 at p = 0.5.
  if (std::abs(q) <= 0.425) {
    const double r = 0.180625 - q * q;
    return q * polynomial(a, 8, r) / polynomial(b, 8, r);
  }
  // Both tails use the smaller tail probability, and the sign is put back at the end. The cases p
  // = 0 and p = 1 have returned by now, so the logarithm is finite. The limit r = 5 corresponds to
  // a tail of e^-25, about 1.4e-11.
  double r = std::sqrt(-std::log(q < 0 ? p : 1 - p));
  double value = 0;
  if (r <= 5) {
    r -= 1.6;
    value = polynomial(c, 8, r) / polynomial(d, 8, r);
  } else {
    r -= 5;
    value = polynomial(e, 8, r) / polynomial(f, 8, r);
  }
  return q < 0 ? -value : value;
}

ChainDraws split_chains(const ChainDraws& chains) {
  ChainDraws halves;
  for (const auto& chain : chains) {
    // A single draw has no halves; `posterior` keeps it whole.
    if (chain.size() < 2) {
      halves.push_back(chain);
      continue;
    }
    // Both halves take this length, the second counted from the end, so chains of equal length
    // give halves of equal length, as basic_rhat and basic_ess need. Five draws give the first two
    // and the last two.
    const std::size_t half = chain.size() / 2;
    halves.emplace_back(chain.begin(), chain.begin() + half);
    halves.emplace_back(chain.end() - half, chain.end());
  }
  return halves;
}

ChainDraws rank_normalise(const ChainDraws& chains) {
  const std::vector<double> draws = all_draws(chains);
  const std::size_t count = draws.size();
  std::vector<std::size_t> order(count);
  std::iota(order.begin(), order.end(), 0);
  // Sorts positions rather than draws, so that ranks can be written back to where each draw came
  // from. A NaN would break the ordering the sort requires, which is why callers test has_nan
  // first.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t i, std::size_t j) { return draws[i] < draws[j]; });
  std::vector<double> ranks(count);
  for (std::size_t first = 0; first < count;) {
    std::size_t last = first;
    while (last + 1 < count && draws[order[last + 1]] == draws[order[first]]) ++last;
    // first and last are 0-based positions of a run of equal draws. For {5, 7, 7, 9} the two
    // sevens sit at 1 and 2 and both get (1 + 2 + 2) / 2 = 2.5.
    const double average_rank = (static_cast<double>(first + last) + 2) / 2;  // 1-based ranks
    for (std::size_t k = first; k <= last; ++k) ranks[order[k]] = average_rank;
    first = last + 1;
  }
  ChainDraws z = chains;
  std::size_t index = 0;
  for (auto& chain : z) {
    for (double& v : chain) {
      // index walks the chains in the order all_draws joined them. The fraction stays strictly
      // between 0 and 1, so z is finite even for infinite draws: rank 1 of 4 gives 0.625 / 4.25,
      // about 0.147.
      v = normal_quantile((ranks[index++] - kRankOffset) / (static_cast<double>(count) - 2 * kRankOffset + 1));
    }
  }
  return z;
}

double sample_quantile(std::vector<double> values, double probability) {
  if (values.empty()) return kNaN;
  std::sort(values.begin(), values.end());
  // R's arithmetic, 1-based: index = 1 + (n - 1) p, then (1 - h) x[lo] + h x[hi].
  const double index = 1 + (static_cast<double>(values.size()) - 1) * probability;
  const double lo = std::floor(index);
  const double low_value = values[static_cast<std::size_t>(lo) - 1];
  const double high_value = values[static_cast<std::size_t>(std::ceil(index)) - 1];
  // Equal neighbours are returned untouched because interpolating could round the result just
  // below them, and ess_quantile compares draws with it by <=. Otherwise, for {10, 20, 30, 40} and
  // probability 0.05, index is 1.15 and the result 11.5.
  if (!(index > lo) || high_value == low_value) return low_value;
  const double h = index - lo;
  return (1 - h) * low_value + h * high_value;
}

double median_of(std::vector<double> values) {
  if (values.empty()) return kNaN;
  std::sort(values.begin(), values.end());
  const std::size_t half = values.size() / 2;
  return values.size() % 2 == 1 ? values[half] : (values[half - 1] + values[half]) / 2;
}

ChainDraws fold(const ChainDraws& chains) {
  // One median for all chains together, so a chain that differs from the others in spread gets
  // folded draws of a different size.
  const double median = median_of(all_draws(chains));
  ChainDraws folded = chains;
  for (auto& chain : folded) {
    for (double& v : chain) v = std::abs(v - median);
  }
  return folded;
}

double basic_rhat(const ChainDraws& chains) {
  if (chains.empty() || undefined_for(chains)) return kNaN;
  const double n = static_cast<double>(chains.front().size());
  std::vector<double> chain_means;
  std::vector<double> chain_variances;
  for (const auto& chain : chains) {
    chain_means.push_back(mean_of(chain));
    chain_variances.push_back(variance_of(chain));
  }
  // With a single chain there is one mean, whose variance is NaN, and so is the result. The rhat_
  // functions avoid this by splitting first.
  const double between = n * variance_of(chain_means);
  const double within = mean_of(chain_variances);
  // For {1, 2, 3} and {3, 4, 5}, between is 3 * 2 = 6 and within is 1, giving sqrt(8 / 3), about
  // 1.63. Chains that are each constant but at different values have within = 0 and give infinity.
  return std::sqrt((between / within + n - 1) / n);
}

double basic_ess(const ChainDraws& chains) {
  if (chains.empty() || chains.front().size() < 3 || undefined_for(chains)) return kNaN;
  const std::size_t n = chains.front().size();
  const double nd = static_cast<double>(n);
  std::vector<std::vector<double>> acov;
  std::vector<double> chain_means;
  for (const auto& chain : chains) {
    acov.push_back(autocovariance(chain));
    chain_means.push_back(mean_of(chain));
  }
  // Turns the divisor n of lag 0 into n - 1; the next line turns it back before the spread between
  // chains is added.
  const double mean_variance = mean_at_lag(acov, 0) * nd / (nd - 1);
  double variance_plus = mean_variance * (nd - 1) / nd;
  // Chains that disagree in their means enlarge variance_plus, which raises the autocorrelation at
  // each lag and so lowers the effective size.
  if (chains.size() > 1) variance_plus += variance_of(chain_means);
  const auto rho_at = [&](std::size_t lag) { return 1 - (mean_variance - mean_at_lag(acov, lag)) / variance_plus; };

  // Geyer's initial positive sequence: sum pairs of autocorrelations while the pairs are positive.
  std::vector<double> rho(n, 0.0);
  std::size_t t = 0;
  double rho_even = 1;
  double rho_odd = rho_at(1);
  rho[0] = rho_even;
  rho[1] = rho_odd;
  // The bound keeps the lags read in the loop, up to t + 3, inside the chain. With five draws or
  // fewer the loop never runs and max_t stays 0.
  while (t + 5 < n && !std::isnan(rho_even + rho_odd) && rho_even + rho_odd > 0) {
    t += 2;
    rho_even = rho_at(t);
    rho_odd = rho_at(t + 1);
    // A negative pair is not stored, but t has already moved on to it. max_t is therefore the even
    // lag of the pair that ended the loop, or of the last pair the chain length allowed.
    if (rho_even + rho_odd >= 0) {
      rho[t] = rho_even;
      rho[t + 1] = rho_odd;
    }
  }
  const std::size_t max_t = t;
  // The last even autocorrelation joins the sum: it lowers the variance for antithetic chains.
  if (rho_even > 0) rho[max_t] = rho_even;
  make_monotone(rho, max_t);
  // `posterior` sums rho[1:max_t] in R, which for max_t = 0 is the first term alone.
  double sum = 0;
  // Lags below max_t count twice in tau, lag 0 once through the -1, and rho[max_t] once. With
  // max_t = 0, tau starts as -1 + 2 + 1 = 2.
  for (std::size_t i = 0; i < std::max<std::size_t>(max_t, 1); ++i) sum += rho[i];
  const double draws = nd * static_cast<double>(chains.size());
  // Negative autocorrelations can bring the first term near or below zero, so the floor keeps tau
  // positive. For 4000 draws the floor is about 0.278, which limits the result to about 14,400.
  const double tau = std::max(-1 + 2 * sum + rho[max_t], 1 / std::log10(draws));
  return draws / tau;
}

// Ranks need every draw comparable; `posterior` gives NA for a missing one.
double rhat_bulk(const ChainDraws& chains) {
  if (chains.empty() || has_nan(chains)) return kNaN;
  return basic_rhat(rank_normalise(split_chains(chains)));
}

double rhat_tail(const ChainDraws& chains) {
  if (chains.empty() || has_nan(chains)) return kNaN;
  // Folding comes before the split so that the median covers the middle draw of an odd chain too.
  const ChainDraws folded = fold(chains);
  if (has_nan(folded)) return kNaN;  // infinite draws folded around an infinite median
  return basic_rhat(rank_normalise(split_chains(folded)));
}

double ess_bulk(const ChainDraws& chains) {
  if (chains.empty() || has_nan(chains)) return kNaN;
  // Constant draws all share one rank and become the same z, which basic_ess then reports as NaN.
  return basic_ess(rank_normalise(split_chains(chains)));
}

// The quantile is taken over every draw, an odd middle one included, before the split.
double ess_quantile(const ChainDraws& chains, double probability) {
  if (undefined_for(chains)) return kNaN;
  // At probability 1 the quantile would be the largest draw and the indicator 1 everywhere, hence
  // NaN. The shifted value falls between the two largest draws: for 100 draws it is 0.995, at
  // index 99.505.
  if (probability == 1) {
    const double count = static_cast<double>(draw_count(chains));
    probability = (count - 0.5) / count;
  }
  const double quantile = sample_quantile(all_draws(chains), probability);
  ChainDraws indicator = chains;
  for (auto& chain : indicator) {
    // If ties make the quantile equal to the largest draw, the indicator is constant and the
    // result is NaN.
    for (double& v : chain) v = v <= quantile ? 1.0 : 0.0;
  }
  return basic_ess(split_chains(indicator));
}

double ess_tail(const ChainDraws& chains) {
  const double low = ess_quantile(chains, 0.05);
  const double high = ess_quantile(chains, 0.95);
  // std::min(low, high) would return low when only high is NaN, hiding the failed quantile, so
  // both are tested first.
  if (std::isnan(low) || std::isnan(high)) return kNaN;
  return std::min(low, high);
}

Diagnostics diagnose(const ChainDraws& chains) {
  Diagnostics d;
  d.rhat_bulk = rhat_bulk(chains);
  d.rhat_tail = rhat_tail(chains);
  d.ess_bulk = ess_bulk(chains);
  d.ess_tail = ess_tail(chains);
  // Counts the draws as given, including middle draws that the split leaves out of the statistics
  // above.
  d.draws = static_cast<long long>(draw_count(chains));
  return d;
}

double mean_standard_error(const ChainDraws& chains) {
  const std::vector<double> draws = all_draws(chains);
  // The deviation is taken over the pooled draws, so differences between chains widen it as well
  // as shrinking the effective size. Chains of fewer than three draws give NaN through basic_ess.
  return std::sqrt(variance_of(draws)) / std::sqrt(basic_ess(chains));
}

}  // namespace hapfine::report
