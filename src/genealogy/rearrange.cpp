// Genealogy rearrangement operations.
#include "genealogy/rearrange.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include "base/exact_sort.h"

namespace hapfine {

void rotate_nodes(GenealogyMatrix& m, int n, RandomStream& rng) {
  for (int i = 0; i < 2 * n - 1; ++i) {
    if (ran1(rng) > 0.5) std::swap(m.at(i, kFirstChild), m.at(i, kSecondChild));
  }
}

void time_order(const GenealogyMatrix& m, std::vector<int>& order) {
  order.resize(m.rows());
  std::iota(order.begin(), order.end(), 0);
  exact_quicksort(
      m.rows(), [&](int i) { return m.at(order[i], kTime); }, [&](int i, int j) { std::swap(order[i], order[j]); });
}

void internal_time_order(const GenealogyMatrix& m, std::vector<int>& order) {
  const int rows = m.rows();
  order.resize(rows);
  int leaves = 0;
  int internal = m.shape().nchrom;
  for (int r = 0; r < rows; ++r) {
    if (m.is_leaf(r)) {
      if (leaves == m.shape().nchrom) return time_order(m, order);
      order[leaves++] = r;
    } else {
      if (internal == rows || !(m.at(r, kTime) > 0)) return time_order(m, order);
      order[internal++] = r;
    }
  }
  const auto first = order.begin() + m.shape().nchrom;
  std::sort(first, order.end(), [&](int a, int b) { return m.at(a, kTime) < m.at(b, kTime); });
  for (auto it = first + 1; it < order.end(); ++it) {
    if (!(m.at(*(it - 1), kTime) < m.at(*it, kTime))) return time_order(m, order);
  }
}

int last_in_time_order(const GenealogyMatrix& m, std::vector<int>& scratch) {
  int oldest = 0;
  bool unique = true;
  for (int r = 1; r < m.rows(); ++r) {
    if (m.at(r, kTime) > m.at(oldest, kTime)) {
      oldest = r;
      unique = true;
    } else if (!(m.at(r, kTime) < m.at(oldest, kTime))) {
      unique = false;
    }
  }
  if (unique) return oldest;
  time_order(m, scratch);
  return scratch.back();
}

void getlabelorder(int node, int total, std::vector<int>& sequence, const GenealogyMatrix& m,
                   RearrangeScratch& scratch) {
  // In-order walk with an explicit stack: a deep genealogy would nest as deep as its height.
  sequence.resize(total);
  std::vector<int>& stack = scratch.stack;
  stack.clear();
  int written = 0;
  int v = node;
  while (written < total && (v != -1 || !stack.empty())) {
    while (v != -1) {
      stack.push_back(v);
      v = m.first_child(v);
    }
    v = stack.back();
    stack.pop_back();
    sequence[written++] = m.label(v);
    v = m.second_child(v);
  }
}

double fold_time(double t, double age) {
  if (t < 0) t = -t;
  if (!(age > 0)) return t;  // no time fits below a mutation age of 0; the move rejects it
  // Each reflection at the age takes 2 x age off a time above 2 x age; reflect one by one
  // as long as that is quick, then fold the rest in one step.
  for (int k = 0; k < 64 && t > age; ++k) t = std::fabs(age - (t - age));
  if (t > age) {
    t = std::fmod(t, 2 * age);
    if (t > age) t = 2 * age - t;
  }
  return t;
}

double fold_images(double to, double from, double age, double step) {
  const double period = 2 * age;
  const double d = to - from;
  const double direct = std::ceil((step - d) / period) - std::floor((-step - d) / period) - 1;
  const double m = to + from;
  const double mirrored = std::ceil((m + step) / period) - std::floor((m - step) / period) - 1;
  return direct + mirrored;
}

void adjcoaltimes(GenealogyMatrix& m, int n, RandomStream& rng, double step, double age) {
  for (int i = 0; i < 2 * n - 1; ++i) {
    double t = m.at(i, kTime);
    if (t > 0) t = (2 * ran1(rng) - 1) * step + t;
    m.at(i, kTime) = fold_time(t, age);
  }
}

namespace {

// The label sequence as a doubly linked list (neighbours by label), so that joining a node
// with its neighbours costs the same wherever it stands.
struct LinkedSequence {
  std::vector<int>& left;
  std::vector<int>& right;

  LinkedSequence(const std::vector<int>& sequence, RearrangeScratch& scratch) : left(scratch.left), right(scratch.right) {
    left.assign(sequence.size(), -1);
    right.assign(sequence.size(), -1);
    for (std::size_t k = 0; k < sequence.size(); ++k) {
      if (k > 0) left[sequence[k]] = sequence[k - 1];
      if (k + 1 < sequence.size()) right[sequence[k]] = sequence[k + 1];
    }
  }

  // Removes the neighbours a and b of v, leaving v in their place.
  void join(int v, int a, int b) {
    left[v] = left[a];
    if (left[a] != -1) right[left[a]] = v;
    right[v] = right[b];
    if (right[b] != -1) left[right[b]] = v;
  }
};

}  // namespace

void reassignnodes(GenealogyMatrix& target, const std::vector<int>& by_time, std::vector<int>& sequence, double age,
                   RearrangeScratch& scratch) {
  const int n = target.shape().nchrom;
  LinkedSequence seq(sequence, scratch);
  // Internal nodes from the youngest to the oldest; rows stay in label order throughout.
  for (int k = n; k <= 2 * n - 2; ++k) {
    const int v = by_time[k];
    const int a = seq.left[v];
    const int b = seq.right[v];
    target.at(v, kFirstChild) = a;
    target.at(v, kSecondChild) = b;
    target.at(a, kParent) = v;
    target.at(b, kParent) = v;
    seq.join(v, a, b);
    if (k == 2 * n - 2) target.at(v, kParent) = -1;
  }
  sequence.assign(1, by_time[2 * n - 2]);
  for (int i = 0; i < target.rows(); ++i) {
    if (target.at(i, kParent) == -1) {
      target.at(i, kBranch) = age - target.at(i, kTime);
    } else {
      target.at(i, kBranch) = target.at(target.parent(i), kTime) - target.at(i, kTime);
    }
  }
}

}  // namespace hapfine
