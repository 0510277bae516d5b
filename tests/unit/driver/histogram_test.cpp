// The histogram and highest-density summaries: bar counting, the marks, the coverage
// lengths, and the exact quicksort exchanges that place bars of equal keys.
#include "driver/histogram.h"

#include <gtest/gtest.h>

#include "base/text_output.h"

namespace hapfine {
namespace {

std::string histogram_of(std::vector<double> samples, int bars, double alpha = 0.05) {
  std::sort(samples.begin(), samples.end());
  TextOut out;
  const int n = static_cast<int>(samples.size());
  Histogram({samples.data()}, n, bars, out, alpha, n);
  return out.text();
}

std::vector<double> repeated(std::vector<std::pair<double, int>> values) {
  std::vector<double> samples;
  for (auto [v, count] : values) samples.insert(samples.end(), count, v);
  return samples;
}

TEST(Histogram, AllSamplesEqual) {
  // Width 0: every sample falls in the last bar, and every mark is dropped (the target 1
  // is reached only with the full bar). Sorting back by centre exchanges bars of equal
  // centre, which brings the full bar to the first line.
  EXPECT_EQ(histogram_of(std::vector<double>(5, 0.3), 4),
            "0.3 1 5 0\n0.3 0 0 0\n0.3 0 0 0\n0.3 0 0 0\n"
            "99% = 0 95% = 0 90% = 0 80% = 0 50% = 0 \n");
}

TEST(Histogram, OneBarHoldsEverything) {
  EXPECT_EQ(histogram_of({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 1), "5.5 1 10 0\n99% = 0 95% = 0 90% = 0 80% = 0 50% = 0 \n");
}

TEST(Histogram, SampleOnAnInnerEdgeCountsInTheUpperBar) {
  // Edge at 2: the bars hold 0, 1 and 2, 3, 4. At alpha 0.5 the target is 5 - 2 = 3, which
  // only both bars together reach; at 99% to 80% it is 1 (the smaller bar alone).
  EXPECT_EQ(histogram_of({0, 1, 2, 3, 4}, 2, 0.5),
            "1 0.4 2 0\n3 0.6 3 0\n99% = 2 95% = 2 90% = 2 80% = 2 50% = 0 \n");
}

TEST(Histogram, EqualCountsDropTheLowerCentreFirst) {
  const std::string text = histogram_of(repeated({{0.5, 5}, {1.5, 5}, {2.5, 89}, {3.0, 1}}), 3);
  EXPECT_EQ(text.substr(0, text.find("99%")), "0.916667 0.05 5 0\n1.75 0.05 5 1\n2.58333 0.9 90 1\n");
}

TEST(Histogram, ThousandSamplesAtAlphaFivePercent) {
  // Bars of 10, 30, 400, 500 and 60 samples. The target is 50: the bars of 10, 30 and 60
  // are dropped. At 99% the target is 10 (one bar), at 80% and 50% it is 200 and 500.
  const auto samples = repeated({{0.5, 10}, {1.5, 30}, {2.5, 400}, {3.5, 500}, {4.5, 59}, {5.0, 1}});
  EXPECT_EQ(histogram_of(samples, 5),
            "0.95 0.01 10 0\n1.85 0.03 30 0\n2.75 0.4 400 1\n3.65 0.5 500 1\n4.55 0.06 60 0\n"
            "99% = 3.6 95% = 1.8 90% = 1.8 80% = 0.9 50% = 0.9 \n");
}

TEST(Histogram, OneBlockPerChain) {
  const std::vector<double> a = {1, 2, 3, 4}, b = {5, 5, 5, 5};
  TextOut out;
  Histogram({a.data(), b.data()}, 4, 3, out, 0.05, 4);
  EXPECT_EQ(std::count(out.text().begin(), out.text().end(), '\n'), 2 * (3 + 1));
}

}  // namespace
}  // namespace hapfine
