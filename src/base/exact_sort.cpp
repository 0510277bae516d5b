// The sorts of the run.
#include "base/exact_sort.h"

#include <algorithm>
#include <cmath>

namespace hapfine {

void exact_sort(double* values, int n) {
  // On plain numbers every correct ascending sort gives the same array, as long as equal
  // keys are identical values. Zeros of both signs and not-a-numbers break that, so those
  // take the run's exact quicksort; everything else takes the library sort, which stays
  // fast on traces that are already in order.
  const bool plain = std::none_of(values, values + n, [](double v) { return std::isnan(v) || (v == 0 && std::signbit(v)); });
  if (plain) {
    std::sort(values, values + n);
    return;
  }
  exact_quicksort(
      n, [&](int i) { return values[i]; }, [&](int i, int j) { std::swap(values[i], values[j]); });
}

void exact_sort_carrying(double* keys, int* a, int* b, int n) {
  exact_quicksort(
      n, [&](int i) { return keys[i]; },
      [&](int i, int j) {
        std::swap(keys[i], keys[j]);
        std::swap(a[i], a[j]);
        std::swap(b[i], b[j]);
      });
}

void exact_sort_by_keys(double* carried, int* keys, int n) {
  exact_quicksort(
      n, [&](int i) { return keys[i]; },
      [&](int i, int j) {
        std::swap(keys[i], keys[j]);
        std::swap(carried[i], carried[j]);
      });
}

void exact_sort_by_keys(std::int32_t* carried, std::int32_t* keys, int n) {
  exact_quicksort(
      n, [&](int i) { return keys[i]; },
      [&](int i, int j) {
        std::swap(keys[i], keys[j]);
        std::swap(carried[i], carried[j]);
      });
}

}  // namespace hapfine
