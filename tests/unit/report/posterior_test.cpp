// Estimates read off histograms and the pooled histogram of several chains, on small
// histograms whose answers can be worked out by hand.
#include "report/posterior.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "report/result_io.h"
#include "report/run_results.h"

namespace hapfine::report {
namespace {

HistogramBlock block(const std::vector<double>& centres, const std::vector<double>& counts,
                     const std::vector<int>& flags = {}) {
  HistogramBlock b;
  double total = 0;
  for (const double c : counts) total += c;
  for (std::size_t k = 0; k < centres.size(); ++k) {
    b.bars.push_back({centres[k], total > 0 ? counts[k] / total : 0, counts[k], !flags.empty() && flags[k] == 1});
  }
  return b;
}

// Centres 1..5 (width 1), ten samples.
const HistogramBlock kSkewed = block({1, 2, 3, 4, 5}, {1, 1, 4, 2, 2}, {0, 1, 1, 0, 1});

TEST(ReportPosterior, ReadsModeMedianAndMeanOffTheBars) {
  const auto e = estimate(kSkewed);
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->samples, 10);
  EXPECT_EQ(e->mode, 3);
  EXPECT_DOUBLE_EQ(e->mean, 3.3);
  // Two samples lie below bar 3, which spans [2.5, 3.5] with four: the fifth sample sits 3/4 into it.
  EXPECT_DOUBLE_EQ(e->median, 3.25);
  EXPECT_FALSE(e->single_value);
}

TEST(ReportPosterior, MergesNeighbouringMarkedBarsIntoIntervals) {
  EXPECT_DOUBLE_EQ(bar_width(kSkewed), 1);
  const auto intervals = region_intervals(kSkewed);
  ASSERT_EQ(intervals.size(), 2u);
  EXPECT_DOUBLE_EQ(intervals[0].low, 1.5);
  EXPECT_DOUBLE_EQ(intervals[0].high, 3.5);
  EXPECT_DOUBLE_EQ(intervals[1].low, 4.5);
  EXPECT_DOUBLE_EQ(intervals[1].high, 5.5);
  EXPECT_TRUE(region_intervals(block({1, 2}, {3, 4}, {0, 0})).empty());
}

TEST(ReportPosterior, TakesTheFirstOfEquallyFullBarsAsMode) {
  EXPECT_EQ(estimate(block({1, 2, 3}, {2, 5, 5}))->mode, 2);
}

TEST(ReportPosterior, TreatsAOneValueHistogramAsThatValue) {
  // All samples equal: bars of no width, all samples in one bar and no bar marked.
  const auto e = estimate(block({7, 7, 7}, {0, 9, 0}, {0, 0, 0}));
  ASSERT_TRUE(e.has_value());
  EXPECT_TRUE(e->single_value);
  EXPECT_EQ(e->mode, 7);
  EXPECT_EQ(e->median, 7);
  EXPECT_EQ(e->mean, 7);
  ASSERT_EQ(e->region.size(), 1u);
  EXPECT_EQ(e->region[0].low, 7);
  EXPECT_EQ(e->region[0].high, 7);
  EXPECT_FALSE(estimate(block({7}, {9}))->single_value);  // one bar alone tells nothing of its width
}

TEST(ReportPosterior, HasNoEstimateWithoutSamplesOrWithBrokenCentres) {
  EXPECT_FALSE(estimate(block({1, 2}, {0, 0})).has_value());
  EXPECT_FALSE(estimate(block({1, NAN}, {3, 4})).has_value());
  EXPECT_FALSE(estimate(HistogramBlock{}).has_value());
}

double total(const HistogramBlock& b) {
  double sum = 0;
  for (const auto& bar : b.bars) sum += bar.count;
  return sum;
}

TEST(ReportPosterior, PoolsIdenticalChainsIntoTheSameShape) {
  const HistogramBlock pooled = pool_chains({kSkewed, kSkewed}, 5, 0.8);
  ASSERT_EQ(pooled.bars.size(), 5u);
  const double expected[] = {2, 2, 8, 4, 4};
  for (int k = 0; k < 5; ++k) {
    EXPECT_NEAR(pooled.bars[k].centre, k + 1, 1e-12);
    EXPECT_NEAR(pooled.bars[k].count, expected[k], 1e-9);
  }
  // 80%: the three fullest bars hold 16 of the 20 samples.
  EXPECT_FALSE(pooled.bars[0].in_region);
  EXPECT_FALSE(pooled.bars[1].in_region);
  EXPECT_TRUE(pooled.bars[2].in_region && pooled.bars[3].in_region && pooled.bars[4].in_region);
  EXPECT_NEAR(pooled.coverage_lengths[4], 2, 1e-12);  // 50%: the fullest bar (8) and the leftmost of the next (4)
  EXPECT_NEAR(pooled.coverage_lengths[0], 5, 1e-12);  // 99%: every bar
  const auto e = estimate(pooled);
  EXPECT_EQ(e->mode, 3);
  EXPECT_NEAR(e->median, 3.25, 1e-12);
}

TEST(ReportPosterior, PoolsChainsOverTheirCommonSpanKeepingEverySample) {
  const HistogramBlock far = block({11, 12, 13, 14, 15}, {1, 1, 1, 1, 6});
  const HistogramBlock pooled = pool_chains({kSkewed, far}, 5, 0.95);
  EXPECT_NEAR(pooled.bars.front().centre, 2, 1e-12);  // span 0.5 .. 15.5 in bars of width 3
  EXPECT_NEAR(pooled.bars.back().centre, 14, 1e-12);
  EXPECT_NEAR(total(pooled), 20, 1e-9);
  EXPECT_NEAR(pooled.bars.back().count, 1 + 1 + 6, 1e-9);  // the last bar, 12.5 .. 15.5, holds centres 13 to 15
  EXPECT_DOUBLE_EQ(*pooled_mean({kSkewed, far}), (33 + 11 + 12 + 13 + 14 + 90) / 20.0);
}

TEST(ReportPosterior, PooledRegionHoldsItsCoverageEvenForChainsFarApart) {
  // Pooled bars of width 3 hold 6, 4, 0, 2 and 8 samples: 95% of 20 needs all but the empty one.
  const HistogramBlock far = block({11, 12, 13, 14, 15}, {1, 1, 1, 1, 6});
  const auto e = estimate(pool_chains({kSkewed, far}, 5, 0.95));
  ASSERT_TRUE(e.has_value());
  ASSERT_EQ(e->region.size(), 2u);
  EXPECT_NEAR(e->region[0].low, 0.5, 1e-12);
  EXPECT_NEAR(e->region[0].high, 6.5, 1e-12);
  EXPECT_NEAR(e->region[1].low, 9.5, 1e-12);
  EXPECT_NEAR(e->region[1].high, 15.5, 1e-12);
}

TEST(ReportPosterior, PoolsAOneValueChainAtItsValue) {
  const HistogramBlock point = block({3, 3, 3}, {0, 0, 10});
  const HistogramBlock pooled = pool_chains({kSkewed, point}, 5, 0.95);
  EXPECT_NEAR(pooled.bars[2].count, 14, 1e-9);
  EXPECT_NEAR(total(pooled), 20, 1e-9);
  EXPECT_DOUBLE_EQ(*pooled_mean({kSkewed, point}), 3.15);

  const auto only_points = estimate(pool_chains({point, point}, 5, 0.95));
  ASSERT_TRUE(only_points.has_value());
  EXPECT_TRUE(only_points->single_value);
  EXPECT_EQ(only_points->mode, 3);
}

TEST(ReportPosterior, PoolsNothingFromChainsWithoutSamples) {
  EXPECT_TRUE(pool_chains({block({1, 2}, {0, 0})}, 5, 0.95).bars.empty());
  EXPECT_FALSE(pooled_mean({block({1, 2}, {0, 0})}).has_value());
}

// The regions at the five levels by the sampler's rule, on every golden run's histograms:
// at the run's own coverage they are the marked bars, and their lengths are the ones written.
TEST(ReportPosterior, ChainRegionsReproduceTheSamplersMarksAndLengths) {
  int blocks_checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(HAPFINE_TEST_DATA) + "/e2e/cases")) {
    ResultTexts texts;
    ASSERT_TRUE(read_result_texts(entry.path().string() + "/expected/input.txt", texts).is_ok());
    RunResults results;
    const Status parsed = parse_results("input.txt", texts, results);
    ASSERT_TRUE(parsed.is_ok()) << entry.path() << parsed.text();
    if (!results.log.data) continue;
    const double coverage = 1 - results.log.data->settings.alpha;
    for (const auto* file : {&results.locations, &results.ages}) {
      if (!file->data) continue;
      for (const HistogramBlock& block : file->data->chains) {
        const auto e = estimate(block);
        if (!e || e->single_value) continue;
        const auto marked = region_intervals(block);
        const auto computed = chain_region(block, coverage);
        ASSERT_EQ(computed.size(), marked.size()) << entry.path();
        for (std::size_t i = 0; i < marked.size(); ++i) {
          EXPECT_DOUBLE_EQ(computed[i].low, marked[i].low) << entry.path();
          EXPECT_DOUBLE_EQ(computed[i].high, marked[i].high) << entry.path();
        }
        for (std::size_t level = 0; level < kCoveragePercents.size(); ++level) {
          double length = 0;
          for (const auto& interval : chain_region(block, kCoveragePercents[level] / 100.0)) {
            length += interval.high - interval.low;
          }
          // The file holds the length to 6 digits; compare the numbers of bars kept.
          const double width = bar_width(block);
          EXPECT_EQ(std::lround(length / width), std::lround(block.coverage_lengths[level] / width))
              << entry.path() << " level " << kCoveragePercents[level];
        }
        ++blocks_checked;
      }
    }
  }
  EXPECT_GE(blocks_checked, 10);
}

TEST(ReportPosterior, PooledRegionHoldsItsCoverageWithTheFullestBars) {
  // Counts 1, 1, 4, 2, 2 of ten: 50% takes bars 3 and 4 (the leftmost of the two 2s); 80% adds bar 5.
  const auto half = pooled_region(kSkewed, 0.5);
  ASSERT_EQ(half.size(), 1u);
  EXPECT_DOUBLE_EQ(half[0].low, 2.5);
  EXPECT_DOUBLE_EQ(half[0].high, 4.5);
  const auto most = pooled_region(kSkewed, 0.8);
  ASSERT_EQ(most.size(), 1u);
  EXPECT_DOUBLE_EQ(most[0].low, 2.5);
  EXPECT_DOUBLE_EQ(most[0].high, 5.5);
}

TEST(ReportPosterior, ChainRegionDropsTheEmptiestBarsUntilTheyHoldTheRest) {
  // Ten samples at 50%: drop until at least 10 - 5 = 5 are dropped; the sort leaves the two 1s
  // first, then the two 2s in the order its exchanges give, so bars 1, 2, 4 and 5 go after 1+1+2+2 >= 5.
  const auto half = chain_region(kSkewed, 0.5);
  ASSERT_EQ(half.size(), 1u);
  EXPECT_DOUBLE_EQ(half[0].low, 2.5);
  EXPECT_DOUBLE_EQ(half[0].high, 3.5);
  // At 80% two samples must go: the two bars with one sample each.
  const auto most = chain_region(kSkewed, 0.8);
  ASSERT_EQ(most.size(), 1u);
  EXPECT_DOUBLE_EQ(most[0].low, 2.5);
  EXPECT_DOUBLE_EQ(most[0].high, 5.5);
}

TEST(ReportPosterior, ChainRegionDropsEqualBarsInTheOrderOfTheSamplersSort) {
  // Counts 2 1 1 1 2 (seven samples) at 80%: 7 - floor(5.6) = 2 samples go. The exchanges of
  // the sort (pivot the first count) leave the three 1s in the order of bars 3, 4, 2, so bars 3
  // and 4 go, where a stable sort would drop bars 2 and 3.
  const auto region = chain_region(block({1, 2, 3, 4, 5}, {2, 1, 1, 1, 2}), 0.8);
  ASSERT_EQ(region.size(), 2u);
  EXPECT_DOUBLE_EQ(region[0].low, 0.5);
  EXPECT_DOUBLE_EQ(region[0].high, 2.5);
  EXPECT_DOUBLE_EQ(region[1].low, 4.5);
  EXPECT_DOUBLE_EQ(region[1].high, 5.5);
}

}  // namespace
}  // namespace hapfine::report
