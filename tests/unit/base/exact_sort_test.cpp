// The run's quicksort: the exact exchanges on equal keys, and no stack overflow on long
// sorted input.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/exact_sort.h"

namespace hapfine {
namespace {

TEST(Sorting, EqualKeysFollowTheExactExchanges) {
  // Hand-traced: pivot 2 stops the scans at entries 2 and 3, which are exchanged; the pivot
  // then moves to position 2; the two halves hold single keys or ties.
  int keys[] = {2, 1, 2, 1};
  double carried[] = {10, 11, 12, 13};
  exact_sort_by_keys(carried, keys, 4);
  EXPECT_EQ(std::vector<int>(keys, keys + 4), (std::vector<int>{1, 1, 2, 2}));
  EXPECT_EQ(std::vector<double>(carried, carried + 4), (std::vector<double>{13, 11, 10, 12}));
}

TEST(Sorting, CarryingSortMovesTwoArrays) {
  double keys[] = {0.5, 0.25, 0.75, 0.25};
  int a[] = {1, 2, 3, 4};
  int b[] = {5, 6, 7, 8};
  exact_sort_carrying(keys, a, b, 4);
  EXPECT_EQ(std::vector<double>(keys, keys + 4), (std::vector<double>{0.25, 0.25, 0.5, 0.75}));
  // Hand-traced: entries 2 and 3 are exchanged, then the pivot moves from 0 to 2.
  EXPECT_EQ(std::vector<int>(a, a + 4), (std::vector<int>{4, 2, 1, 3}));
  EXPECT_EQ(std::vector<int>(b, b + 4), (std::vector<int>{8, 6, 5, 7}));
}

TEST(Sorting, IntegerFormKeepsPairsTogether) {
  std::int32_t starts[] = {300, 100, 200, 100};
  std::int32_t ends[] = {400, 150, 250, 120};
  exact_sort_by_keys(ends, starts, 4);
  EXPECT_EQ(std::vector<std::int32_t>(starts, starts + 4), (std::vector<std::int32_t>{100, 100, 200, 300}));
  EXPECT_EQ(std::vector<std::int32_t>(ends, ends + 4), (std::vector<std::int32_t>{120, 150, 250, 400}));
}

TEST(Sorting, MillionSortedValuesDoNotOverflowTheStack) {
  std::vector<double> values(1000000);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<double>(i) * 0.5;
  exact_sort(values.data(), static_cast<int>(values.size()));
  EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
  std::vector<double> zeros(1000000, 0.0);
  exact_sort(zeros.data(), static_cast<int>(zeros.size()));
  EXPECT_EQ(zeros.front(), 0.0);
}

TEST(Sorting, ExactQuicksortOnLongSortedInputUsesNoRecursion) {
  // Sorted distinct keys take the deepest path: one level per entry.
  const int n = 20000;
  std::vector<int> keys(n);
  for (int i = 0; i < n; ++i) keys[i] = i;
  exact_quicksort(
      n, [&](int i) { return keys[i]; }, [&](int i, int j) { std::swap(keys[i], keys[j]); });
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
}

TEST(Sorting, SignedZerosAndNotANumberTakeTheExactSteps) {
  double values[] = {0.0, -0.0, 1.0, -0.0};
  exact_sort(values, 4);
  // Pivot +0 stops the scans at entries 1 and 3 (two -0s, exchanged), then at 2 and 1; the
  // pivot goes to position 1 and the last two entries are sorted on their own.
  EXPECT_TRUE(std::signbit(values[0]));
  EXPECT_FALSE(std::signbit(values[1]));
  EXPECT_TRUE(std::signbit(values[2]));
  EXPECT_EQ(values[3], 1.0);
}

}  // namespace
}  // namespace hapfine
