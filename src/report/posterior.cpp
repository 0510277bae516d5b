// Estimates from histograms. A bar stands for its samples spread evenly over its width, so
// the median is interpolated within the bar that holds the middle sample.
#include "report/posterior.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include "base/exact_sort.h"

namespace hapfine::report {

namespace {

bool usable(const HistogramBlock& block) {
  double total = 0;
  for (const auto& bar : block.bars) {
    if (!std::isfinite(bar.centre) || !std::isfinite(bar.count)) return false;
    total += bar.count;
  }
  return total > 0;
}

double total_count(const HistogramBlock& block) {
  double total = 0;
  for (const auto& bar : block.bars) total += bar.count;
  return total;
}

double interpolated_median(const HistogramBlock& block, double total, double width) {
  const double half = total / 2;
  double below = 0;
  for (const auto& bar : block.bars) {
    if (bar.count > 0 && below + bar.count >= half) {
      return bar.centre - width / 2 + width * (half - below) / bar.count;
    }
    below += bar.count;
  }
  return block.bars.back().centre;
}

// Marks the fullest bars (ties: the leftmost first) until the marked bars hold at least a
// share `coverage` of the samples, and returns how many are marked. Unlike the sampler's
// marks, which drop the emptiest bars until the dropped ones hold 1 - coverage and can so
// drop a whole chain's peak from a coarse pool, this region always holds its coverage.
int mark_region(std::vector<HistogramBar>& bars, double coverage) {
  std::vector<std::size_t> order(bars.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return bars[a].count > bars[b].count; });
  double total = 0;
  for (auto& bar : bars) {
    bar.in_region = false;
    total += bar.count;
  }
  const double target = total * coverage - 1e-9 * total;  // slack for the spread counts' rounding
  double kept = 0;
  int marked = 0;
  for (const std::size_t i : order) {
    if (kept >= target) break;
    bars[i].in_region = true;
    kept += bars[i].count;
    ++marked;
  }
  return marked;
}

// Sorts the bar counts as the sampler sorts its own, step by step, carrying the bar indices:
// bars of equal counts end up in the order of its files, so they are dropped in its order.
void sort_as_the_sampler(std::vector<double>& counts, std::vector<std::size_t>& bars) {
  exact_quicksort(
      static_cast<int>(counts.size()), [&](int i) { return counts[i]; },
      [&](int i, int j) {
        std::swap(counts[i], counts[j]);
        std::swap(bars[i], bars[j]);
      });
}

struct Span {
  double low = 0;
  double high = 0;
};

// The smallest span that holds every usable chain's bars at their full width.
std::optional<Span> common_span(const std::vector<HistogramBlock>& chains) {
  std::optional<Span> span;
  for (const auto& chain : chains) {
    if (!usable(chain)) continue;
    const double half = bar_width(chain) / 2;
    const Span own{chain.bars.front().centre - half, chain.bars.back().centre + half};
    span = span ? Span{std::min(span->low, own.low), std::max(span->high, own.high)} : own;
  }
  return span;
}

// Adds one chain bar's count to the pooled bars it overlaps, in proportion to the overlap.
void spread_bar(const HistogramBar& bar, double width, const Span& span, double pooled_width,
                std::vector<HistogramBar>& pooled) {
  const int last = static_cast<int>(pooled.size()) - 1;
  const auto index_of = [&](double x) {
    const double k = std::floor((x - span.low) / pooled_width);
    if (!(k > 0)) return 0;  // also a NaN
    return k >= last ? last : static_cast<int>(k);
  };
  if (width <= 0) {
    pooled[index_of(bar.centre)].count += bar.count;
    return;
  }
  const double low = bar.centre - width / 2;
  const double high = bar.centre + width / 2;
  for (int k = index_of(low); k <= index_of(high); ++k) {
    const double overlap =
        std::min(high, span.low + (k + 1) * pooled_width) - std::max(low, span.low + k * pooled_width);
    if (overlap > 0) pooled[k].count += bar.count * overlap / width;
  }
}

}  // namespace

double bar_width(const HistogramBlock& block) {
  if (block.bars.size() < 2) return 0;
  const double width = (block.bars.back().centre - block.bars.front().centre) / (block.bars.size() - 1);
  return std::isfinite(width) && width > 0 ? width : 0;
}

std::vector<Interval> region_intervals(const HistogramBlock& block) {
  const double half = bar_width(block) / 2;
  std::vector<Interval> intervals;
  bool previous_marked = false;
  for (const auto& bar : block.bars) {
    if (bar.in_region && previous_marked) {
      intervals.back().high = bar.centre + half;
    } else if (bar.in_region) {
      intervals.push_back({bar.centre - half, bar.centre + half});
    }
    previous_marked = bar.in_region;
  }
  return intervals;
}

std::optional<PosteriorEstimate> estimate(const HistogramBlock& block) {
  if (!usable(block)) return std::nullopt;
  PosteriorEstimate e;
  e.samples = total_count(block);
  double weighted = 0;
  const HistogramBar* mode = &block.bars.front();
  for (const auto& bar : block.bars) {
    weighted += bar.centre * bar.count;
    if (bar.count > mode->count) mode = &bar;
  }
  e.mode = mode->centre;
  e.mean = weighted / e.samples;
  const double width = bar_width(block);
  e.median = interpolated_median(block, e.samples, width);
  // One bar alone says nothing of its width, so it never counts as one value.
  e.single_value = block.bars.size() > 1 && width == 0 && block.bars.front().centre == block.bars.back().centre;
  // The sampler clears every flag of a one-value histogram; its region is that one value.
  e.region = e.single_value ? std::vector<Interval>{{e.mode, e.mode}} : region_intervals(block);
  return e;
}

std::vector<Interval> chain_region(const HistogramBlock& block, double coverage) {
  const std::optional<PosteriorEstimate> e = estimate(block);
  if (!e) return {};
  if (e->single_value) return {{e->mode, e->mode}};
  std::vector<double> counts;
  std::vector<std::size_t> order(block.bars.size());
  std::iota(order.begin(), order.end(), 0);
  for (const auto& bar : block.bars) counts.push_back(bar.count);
  sort_as_the_sampler(counts, order);
  const double samples = std::round(e->samples);
  const double target = samples - std::floor(samples * coverage);
  HistogramBlock marked = block;
  for (auto& bar : marked.bars) bar.in_region = true;
  double dropped = 0;
  for (const std::size_t i : order) {
    dropped += marked.bars[i].count;
    marked.bars[i].in_region = false;
    if (dropped >= target) break;
  }
  return region_intervals(marked);
}

std::vector<Interval> pooled_region(const HistogramBlock& pooled, double coverage) {
  const std::optional<PosteriorEstimate> e = estimate(pooled);
  if (!e) return {};
  if (e->single_value) return {{e->mode, e->mode}};
  HistogramBlock marked = pooled;
  mark_region(marked.bars, coverage);
  return region_intervals(marked);
}

HistogramBlock pool_chains(const std::vector<HistogramBlock>& chains, int bars, double coverage) {
  HistogramBlock pooled;
  const std::optional<Span> span = common_span(chains);
  if (!span || bars < 1) return pooled;
  const double width = (span->high - span->low) / bars;
  pooled.bars.resize(bars);
  for (int k = 0; k < bars; ++k) pooled.bars[k].centre = span->low + (k + 0.5) * width;
  if (!(width > 0) || !std::isfinite(width)) {
    // Every sample of every chain has one value: one point, held by the last bar.
    for (auto& bar : pooled.bars) bar.centre = span->low;
    for (const auto& chain : chains) {
      if (usable(chain)) pooled.bars.back().count += total_count(chain);
    }
  } else {
    for (const auto& chain : chains) {
      if (!usable(chain)) continue;
      for (const auto& bar : chain.bars) spread_bar(bar, bar_width(chain), *span, width, pooled.bars);
    }
  }
  const double total = total_count(pooled);
  for (auto& bar : pooled.bars) bar.share = total > 0 ? bar.count / total : 0;
  for (std::size_t i = 0; i < kCoveragePercents.size(); ++i) {
    pooled.coverage_lengths[i] = mark_region(pooled.bars, kCoveragePercents[i] / 100.0) * width;
  }
  mark_region(pooled.bars, coverage);
  return pooled;
}

std::optional<double> pooled_mean(const std::vector<HistogramBlock>& chains) {
  double weighted = 0;
  double total = 0;
  for (const auto& chain : chains) {
    if (!usable(chain)) continue;
    for (const auto& bar : chain.bars) {
      weighted += bar.centre * bar.count;
      total += bar.count;
    }
  }
  if (total <= 0) return std::nullopt;
  return weighted / total;
}

}  // namespace hapfine::report
