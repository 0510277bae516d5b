// The histogram and highest-density summary of a sample trace.
#include "driver/histogram.h"

#include <algorithm>
#include <cmath>

#include "base/exact_sort.h"
#include "base/text_output.h"

namespace hapfine {

namespace {

struct Bars {
  std::vector<double> centres;
  std::vector<int> counts;
  std::vector<int> flags;
};

// Bars of width w from t[0]; a sample on an edge belongs to the bar above it, and whatever
// is left after the second-to-last edge falls in the last bar.
Bars count_bars(const double* t, int n, int bars, double w) {
  Bars b{std::vector<double>(bars), std::vector<int>(bars, 0), std::vector<int>(bars, 1)};
  int j = 0;
  for (int k = 0; k < bars - 1; ++k) {
    const double upper_edge = t[0] + (k + 1) * w;
    while (j < n && t[j] < upper_edge) {
      ++b.counts[k];
      ++j;
    }
  }
  b.counts[bars - 1] += n - j;
  for (int k = 0; k < bars; ++k) {
    const double edge = k == 0 ? t[0] : t[0] + k * w;
    b.centres[k] = edge + w / 2;
  }
  return b;
}

// Flags the least populated bars that together hold at least `target` samples with 0 and
// returns how many bars were flagged; the bars end in ascending order of centre.
int drop_sparse_bars(Bars& b, int target) {
  const int bars = static_cast<int>(b.counts.size());
  exact_sort_by_keys(b.centres.data(), b.counts.data(), bars);
  std::fill(b.flags.begin(), b.flags.end(), 1);
  long long sum = 0;
  int dropped = 0;
  for (int k = 0; k < bars; ++k) {
    sum += b.counts[k];
    b.flags[k] = 0;
    ++dropped;
    if (sum >= target) break;
  }
  exact_sort_carrying(b.centres.data(), b.counts.data(), b.flags.data(), bars);
  return dropped;
}

int target_for(int iterations, double coverage) {
  return static_cast<int>(iterations - std::floor(iterations * coverage));
}

}  // namespace

void Histogram(const std::vector<const double*>& traces, int n, int bars, TextOut& out, double alpha, int iterations) {
  static constexpr double kLevels[] = {0.99, 0.95, 0.90, 0.80, 0.50};
  for (const double* t : traces) {
    const double w = (t[n - 1] - t[0]) / bars;
    Bars b = count_bars(t, n, bars, w);
    drop_sparse_bars(b, target_for(iterations, 1 - alpha));
    for (int k = 0; k < bars; ++k) {
      out << b.centres[k] << ' ' << static_cast<double>(b.counts[k]) / n << ' ' << b.counts[k] << ' ' << b.flags[k]
          << '\n';
    }
    for (double level : kLevels) {
      const int remaining = bars - drop_sparse_bars(b, target_for(iterations, level));
      out << level * 100 << "% = " << remaining * w << ' ';
    }
    out << '\n';
  }
}

}  // namespace hapfine
