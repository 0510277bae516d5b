// The run's in-place quicksort and the sorts built on it. The exact exchange steps matter:
// where entries with equal keys carry other data (bars of a histogram, rows of a genealogy)
// the steps decide their final order, and with it which data go where and which draws
// follow. The recursion is replaced by an explicit stack, since sorted input would nest as
// deep as the number of entries.
#pragma once

#include <cstdint>
#include <utility>

namespace hapfine {

// Sorts entries 0 .. n - 1 by key(i), exchanging entries with swap(i, j):
//   pivot p = key(0); i = 0, j = n;
//   repeat { i++ while i < n and key(i) < p (at least once); j-- while key(j) > p (at
//            least once); if i < j exchange i and j, else leave }
//   exchange i - 1 and 0; sort 0 .. i - 2 and i .. n - 1 the same way.
// The two parts are disjoint, so the order in which they are sorted does not matter: the
// smaller is sorted first and the larger waits on a stack, which therefore never holds
// more than log2(n) ranges.
template <typename KeyAt, typename Swap>
void exact_quicksort(int n, KeyAt key, Swap swap) {
  struct Range {
    int first;
    int count;
  };
  Range pending[64];
  int waiting = 0;
  Range r{0, n};
  for (;;) {
    if (r.count <= 1) {
      if (waiting == 0) return;
      r = pending[--waiting];
      continue;
    }
    const auto p = key(r.first);
    int i = 0;
    int j = r.count;
    for (;;) {
      ++i;
      while (i < r.count && key(r.first + i) < p) ++i;
      --j;
      while (key(r.first + j) > p) --j;
      if (i < j) {
        swap(r.first + i, r.first + j);
      } else {
        break;
      }
    }
    if (i - 1 != 0) swap(r.first + i - 1, r.first);
    const Range lower{r.first, i - 1};
    const Range upper{r.first + i, r.count - i};
    pending[waiting++] = lower.count < upper.count ? upper : lower;
    r = lower.count < upper.count ? lower : upper;
  }
}

// Sorts n doubles into ascending order; the result is that of exact_quicksort.
void exact_sort(double* values, int n);

// Sorts n double keys, applying every exchange to the int arrays a and b as well.
void exact_sort_carrying(double* keys, int* a, int* b, int n);

// Sorts n int keys, applying every exchange to the carried doubles.
void exact_sort_by_keys(double* carried, int* keys, int n);

// Sorts n 32-bit keys, applying every exchange to the carried 32-bit values.
void exact_sort_by_keys(std::int32_t* carried, std::int32_t* keys, int n);

}  // namespace hapfine
