// Haplotype likelihood on the genealogy.
#include "likelihood/haplotype_likelihood.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>

namespace hapfine {

double freqpr(const GenealogyMatrix& m, int row, const FrequencyTable& freqs, int a, int z) {
  double product = 1.0;
  for (int k = a; k <= z; ++k) product *= freqs(allele_of(m.allele(row, k - 1)), k - 1);
  return product;
}

double founder_log_term(const GenealogyMatrix& m, int row, const FrequencyTable& freqs) {
  double result = 0;
  for (int k = 0; k < m.shape().nloci; ++k) result = result + std::log(freqs(allele_of(m.allele(row, k)), k));
  return result;
}

int marker_interval(double x, const std::vector<double>& pos, int L) {
  if (x <= 0) return 1;
  if (x >= pos[L]) return L + 1;
  int s = 2;
  while (x > pos[s]) ++s;
  return s;
}

namespace {

// The largest number of markers a node's tables hold (from 1, with one to spare).
constexpr int kMaxLoci = 101;

// A node's term when each inherited marker shows the parent's allele with chance 1 - e and
// a background allele with chance e (e > 0): the same placements of the first crossover on
// each side as the model's term, but a mismatch only weighs a placement beyond it by e times
// the allele's frequency instead of excluding it. Arrays from 1: the node's and its parent's
// alleles and the background frequencies of the node's alleles. A side's sum stops once the
// chance that every marker so far was inherited falls below 1e-17 of it: what is left adds
// less than that (each placement's chance and frequency product is at most 1), and the
// cut-off is the same on every evaluation, so the companions' target stays one function.
// `chance_unbroken_right(k)` is exp(-(pos[k] - x) b) and `chance_unbroken_left(k)`
// exp(-(x - pos[k]) b): computed here, or kept by a caller that scores one branch many times.
template <typename RightChance, typename LeftChance>
double softened_log_term(const int* allele, const int* parent, const double* g, int L, int s, double e,
                         RightChance chance_unbroken_right, LeftChance chance_unbroken_left) {
  const auto kept = [&](int k) { return (1 - e) * (allele[k] == parent[k] ? 1.0 : 0.0) + e * g[k]; };
  double right = 1;
  if (s <= L) {  // markers s .. L lie right of x; placement m: first crossover before marker m
    double background[kMaxLoci + 2];  // f(m, L)
    background[L + 1] = 1;
    for (int k = L; k >= s; --k) background[k] = background[k + 1] * g[k];
    double before = chance_unbroken_right(s);  // no crossover between x and marker m - 1
    right = background[s] * (1 - before);
    double inherited = kept(s);
    for (int m = s + 1; m <= L + 1 && !(inherited < 1e-17 * right); ++m) {
      double chance = before;
      if (m <= L) {
        const double next = chance_unbroken_right(m);
        chance = before - next;
        before = next;
      }
      right += inherited * background[m] * chance;
      if (m <= L) inherited *= kept(m);
    }
  }
  double left = 1;
  if (s >= 2) {  // markers 1 .. s - 1 lie left of x; placement m: first crossover after marker m
    double background[kMaxLoci + 2];  // f(1, m)
    background[0] = 1;
    for (int k = 1; k <= s - 1; ++k) background[k] = background[k - 1] * g[k];
    double before = chance_unbroken_left(s - 1);
    left = background[s - 1] * (1 - before);
    double inherited = kept(s - 1);
    for (int m = s - 2; m >= 0 && !(inherited < 1e-17 * left); --m) {
      double chance = before;
      if (m >= 1) {
        const double next = chance_unbroken_left(m);
        chance = before - next;
        before = next;
      }
      left += inherited * background[m] * chance;
      if (m >= 1) inherited *= kept(m);
    }
  }
  return std::log(left * right);
}

struct NodeContext {
  const GenealogyMatrix& m;
  int row;
  int parent;
  double b;
  double x;
  const std::vector<double>& pos;
  const FrequencyTable& freqs;
  const std::vector<int>& roothap;

  int parent_allele(int k) const { return parent < 0 ? roothap[k - 1] : allele_of(m.allele(parent, k - 1)); }
  bool matches(int k) const { return allele_of(m.allele(row, k - 1)) == parent_allele(k); }
  double f(int a, int z) const { return freqpr(m, row, freqs, a, z); }

  // Right of x: term m is the chance that the first crossover falls between marker m - 1
  // (or x) and marker m, markers s .. m - 1 inherited and m .. L from the background.
  double right_term(int mk, int s, int L) const {
    if (mk == s) return f(s, L) * (1 - std::exp(-(pos[s] - x) * b));
    if (mk <= L) return f(mk, L) * (std::exp(-pos[mk - 1] * b) - std::exp(-pos[mk] * b)) * std::exp(x * b);
    return std::exp(x * b) * std::exp(-pos[L] * b);
  }

  // Left of x: term m is the chance that the first crossover falls between marker m and
  // marker m + 1 (or x), markers m + 1 .. s - 1 inherited and 1 .. m from the background.
  double left_term(int mk, int s) const {
    if (mk == s - 1) return f(1, mk) * (1 - std::exp(-(x - pos[mk]) * b));
    if (mk >= 2) return f(1, mk) * (std::exp(pos[mk + 1] * b) - std::exp(pos[mk] * b)) * std::exp(-x * b);
    if (mk == 1) return f(1, 1) * (std::exp(pos[2] * b) - 1) * std::exp(-x * b);
    return std::exp(-x * b);
  }
};

double node_term(const NodeContext& c, int L, double error) {
  const int s = marker_interval(c.x, c.pos, L);
  if (error > 0) {
    int allele[kMaxLoci + 1];
    int parent[kMaxLoci + 1];
    double g[kMaxLoci + 1];
    for (int k = 1; k <= L; ++k) {
      allele[k] = allele_of(c.m.allele(c.row, k - 1));
      parent[k] = c.parent_allele(k);
      g[k] = c.freqs(allele[k], k - 1);
    }
    const double* pos = c.pos.data();
    const double x = c.x;
    const double b = c.b;
    return softened_log_term(
        allele, parent, g, L, s, error, [&](int k) { return std::exp(-(pos[k] - x) * b); },
        [&](int k) { return std::exp(-(x - pos[k]) * b); });
  }
  double S = 0;
  if (s == 1) {  // only markers to the right; pos[1] = 0, so the m = s term is f(1, L)(1 - exp(xb))
    int e = 1;
    while (e <= L && c.matches(e)) ++e;
    for (int mk = 1; mk <= e; ++mk) S += c.right_term(mk, 1, L);
  } else if (s == L + 1) {  // only markers to the left
    int e = L;
    while (e > 0 && c.matches(e)) --e;
    for (int mk = e; mk <= L; ++mk) S += c.left_term(mk, L + 1);
  } else {
    int eL = s - 1;
    while (eL > 0 && c.matches(eL)) --eL;
    int eR = s;
    while (eR <= L && c.matches(eR)) ++eR;
    double right = 0;
    for (int mk = s; mk <= eR; ++mk) right += c.right_term(mk, s, L);
    double left = 0;
    for (int mk = eL; mk <= s - 1; ++mk) left += c.left_term(mk, s);
    S = left * right;
  }
  return std::log(S);
}

}  // namespace

// The kernel that tprob runs: the same terms in the same order as node_term above, with
// every exponential computed once per node, the frequencies of the node's alleles looked up
// once, and the products of the left side carried from one term to the next (they extend
// one another in the same order of multiplication). Tests compare it with node_term bit for
// bit.
class FastTerm {
 public:
  // With `keep_exponentials` the exponentials of the last few branch lengths are kept, for
  // callers that evaluate the same rows many times with other alleles.
  FastTerm(const GenealogyMatrix& m, double x, const std::vector<double>& pos, const FrequencyTable& freqs,
           const std::vector<int>& roothap, double allele_error, LineageMarks marks, bool keep_exponentials = false)
      : allele_error_(allele_error),
        marks_(marks),
        m_(m),
        x_(x),
        pos_(pos.data()),
        freqs_(freqs),
        root_(roothap.data()),
        L_(m.shape().nloci),
        s_(marker_interval(x, pos, L_)),
        kept_(keep_exponentials ? std::make_unique<std::array<BranchExponentials, kKeptBranches>>() : nullptr) {}

  double operator()(int row) {
    if (starts_lineage(m_, row, marks_)) return founder_log_term(m_, row, freqs_);
    load(row);
    if (allele_error_ > 0) {
      return softened_log_term(
          allele_, parent_allele_, g_, L_, s_, allele_error_,
          [this](int k) { return exp_of(&BranchExponentials::unbroken_right, k, -(pos_[k] - x_) * b_); },
          [this](int k) { return exp_of(&BranchExponentials::unbroken_left, k, -(x_ - pos_[k]) * b_); });
    }
    double S = 0;
    if (s_ == 1) {
      int e = 1;
      while (e <= L_ && matches(e)) ++e;
      S = right_side(1, e);
    } else if (s_ == L_ + 1) {
      int e = L_;
      while (e > 0 && matches(e)) --e;
      S = left_side(L_ + 1, e);
    } else {
      int eL = s_ - 1;
      while (eL > 0 && matches(eL)) --eL;
      int eR = s_;
      while (eR <= L_ && matches(eR)) ++eR;
      const double right = right_side(s_, eR);
      const double left = left_side(s_, eL);
      S = left * right;
    }
    return std::log(S);
  }

 private:
  void load(int row) {
    const double* r = m_.row(row);
    b_ = r[kBranch];
    if (kept_ != nullptr) choose_kept(b_);
    const int parent = static_cast<int>(r[kParent]);
    const int tmat = m_.shape().TMAT;
    const double* own = r + tmat;
    const double* up = parent < 0 ? nullptr : m_.row(parent) + tmat;
    for (int k = 1; k <= L_; ++k) {
      allele_[k] = allele_of(own[k - 1]);
      parent_allele_[k] = up == nullptr ? root_[k - 1] : allele_of(up[k - 1]);
      g_[k] = freqs_(allele_[k], k - 1);
    }
  }

  bool matches(int k) const { return allele_[k] == parent_allele_[k]; }

  // The exponentials one branch length needs, each computed when first asked for (NaN until
  // then): the same std::exp of the same argument as without keeping them.
  static constexpr int kKeptBranches = 4;
  struct BranchExponentials {
    std::uint64_t branch_bits = 0;
    bool used = false;
    double first_right;      // exp(-(pos[s] - x) b)
    double last_left;        // exp(-(x - pos[s - 1]) b)
    double plus_x;           // exp(x b)
    double minus_x;          // exp(-x b)
    double minus_pos[kMaxLoci + 2];  // exp(-pos[k] b)
    double plus_pos[kMaxLoci + 2];   // exp(pos[k] b)
    double unbroken_right[kMaxLoci + 2];  // exp(-(pos[k] - x) b), for the softened term
    double unbroken_left[kMaxLoci + 2];   // exp(-(x - pos[k]) b), for the softened term
  };

  void choose_kept(double b) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &b, sizeof bits);
    for (BranchExponentials& e : *kept_) {
      if (e.used && e.branch_bits == bits) {
        current_ = &e;
        return;
      }
    }
    current_ = &(*kept_)[next_kept_];
    next_kept_ = (next_kept_ + 1) % kKeptBranches;
    const double unknown = std::numeric_limits<double>::quiet_NaN();
    current_->branch_bits = bits;
    current_->used = true;
    current_->first_right = current_->last_left = current_->plus_x = current_->minus_x = unknown;
    for (double* cells : {current_->minus_pos, current_->plus_pos, current_->unbroken_right, current_->unbroken_left}) {
      std::fill(cells, cells + L_ + 2, unknown);
    }
  }

  // std::exp(argument), through `cell` of the kept exponentials when they are kept.
  double exp_of(double BranchExponentials::*cell, double argument) const {
    if (kept_ == nullptr) return std::exp(argument);
    double& value = current_->*cell;
    if (std::isnan(value)) value = std::exp(argument);
    return value;
  }
  double exp_of(double (BranchExponentials::*cells)[kMaxLoci + 2], int k, double argument) const {
    if (kept_ == nullptr) return std::exp(argument);
    double& value = (current_->*cells)[k];
    if (std::isnan(value)) value = std::exp(argument);
    return value;
  }

  // f(a, L): the product from marker a on, in the order freqpr multiplies.
  double suffix_product(int a) const {
    double product = 1.0;
    for (int k = a; k <= L_; ++k) product *= g_[k];
    return product;
  }

  double right_side(int s, int e) const {
    double sum = 0;
    double ex = 0;
    double e_previous = 0;  // exp(-pos[m - 1] b)
    for (int mk = s; mk <= e; ++mk) {
      if (mk == s) {
        sum += suffix_product(s) * (1 - exp_of(&BranchExponentials::first_right, -(pos_[s] - x_) * b_));
        continue;
      }
      if (mk == s + 1) {
        ex = exp_of(&BranchExponentials::plus_x, x_ * b_);
        e_previous = exp_of(&BranchExponentials::minus_pos, s, -pos_[s] * b_);
      }
      if (mk <= L_) {
        const double e_current = exp_of(&BranchExponentials::minus_pos, mk, -pos_[mk] * b_);
        sum += suffix_product(mk) * (e_previous - e_current) * ex;
        e_previous = e_current;
      } else {
        sum += ex * e_previous;
      }
    }
    return sum;
  }

  double left_side(int s, int e) const {
    double sum = 0;
    double product = 1.0;  // f(1, k)
    int k = 0;
    double emx = 0;
    bool have_emx = false;
    double e_next = 0;  // exp(pos[m + 1] b), carried as the next term's exp(pos[m] b)
    bool have_next = false;
    for (int mk = e; mk <= s - 1; ++mk) {
      while (k < mk) product *= g_[++k];
      if (mk == s - 1) {
        sum += product * (1 - exp_of(&BranchExponentials::last_left, -(x_ - pos_[mk]) * b_));
        continue;
      }
      if (!have_emx) {
        emx = exp_of(&BranchExponentials::minus_x, -x_ * b_);
        have_emx = true;
      }
      if (mk >= 2) {
        const double e_current = have_next ? e_next : exp_of(&BranchExponentials::plus_pos, mk, pos_[mk] * b_);
        e_next = exp_of(&BranchExponentials::plus_pos, mk + 1, pos_[mk + 1] * b_);
        have_next = true;
        sum += product * (e_next - e_current) * emx;
      } else if (mk == 1) {
        e_next = exp_of(&BranchExponentials::plus_pos, 2, pos_[2] * b_);
        have_next = true;
        sum += product * (e_next - 1) * emx;
      } else {
        sum += emx;
      }
    }
    return sum;
  }

  const double allele_error_;
  const LineageMarks marks_;
  const GenealogyMatrix& m_;
  double x_;
  const double* pos_;
  const FrequencyTable& freqs_;
  const int* root_;
  int L_;
  int s_;
  double b_ = 0;
  int allele_[kMaxLoci];
  int parent_allele_[kMaxLoci];
  double g_[kMaxLoci];
  std::unique_ptr<std::array<BranchExponentials, kKeptBranches>> kept_;
  BranchExponentials* current_ = nullptr;
  int next_kept_ = 0;
};

namespace {

// One count per thread: chains that advance on several threads never share it.
thread_local std::uint64_t terms_evaluated = 0;

void evaluate_row(GenealogyMatrix& m, int row, FastTerm& term) {
  ++terms_evaluated;
  m.at(row, kLogTerm) = term(row);
}

// The magnitude a full evaluation records: the sum of |term| in row order.
void set_exact_magnitude(GenealogyMatrix& m) {
  double magnitude = 0;
  for (int r = 0; r < m.rows(); ++r) magnitude += std::fabs(m.at(r, kLogTerm));
  // The sum of magnitudes is itself rounded: a relative margin keeps it an upper bound.
  m.set_term_magnitude(magnitude * (1 + 1e-9));
}

void evaluate_all(GenealogyMatrix& m, FastTerm& term) {
  for (int r = 0; r < m.rows(); ++r) evaluate_row(m, r, term);
  set_exact_magnitude(m);
}

void evaluate_changed(GenealogyMatrix& m, int row, FastTerm& term, ChangedRows& changed) {
  for (int k = 0; k < changed.count; ++k) {
    if (changed.row[k] == row) return evaluate_row(m, row, term);
  }
  changed.row[changed.count] = row;
  changed.before[changed.count++] = m.at(row, kLogTerm);
  evaluate_row(m, row, term);
}

// The rows of a single-node evaluation.
ChangedRows evaluate_node(GenealogyMatrix& m, FastTerm& term, int node, NodeTerms which) {
  ChangedRows changed;
  evaluate_changed(m, node, term, changed);
  if (which == NodeTerms::kWithChildren) {
    // A child of -1 (the node is a leaf) turns its follow-up into a full evaluation.
    for (int child : {m.first_child(node), m.second_child(node)}) {
      if (child < 0) {
        evaluate_all(m, term);
        changed.all = true;
      } else {
        evaluate_changed(m, child, term, changed);
      }
    }
  } else if (which == NodeTerms::kWithPartner && m.shape().has_partner) {
    evaluate_changed(m, static_cast<int>(m.at(node, kPartner)), term, changed);
  }
  return changed;
}

}  // namespace

double node_log_term(const GenealogyMatrix& m, int row, double x, const std::vector<double>& mapdist,
                     const FrequencyTable& freqs, const std::vector<int>& roothap, double allele_error,
                     LineageMarks marks) {
  if (starts_lineage(m, row, marks)) return founder_log_term(m, row, freqs);
  const NodeContext c{m, row, m.parent(row), m.at(row, kBranch), x, mapdist, freqs, roothap};
  return node_term(c, m.shape().nloci, allele_error);
}

std::uint64_t node_terms_evaluated() { return terms_evaluated; }

NodeTermScorer::NodeTermScorer(const GenealogyMatrix& m, double x, const std::vector<double>& mapdist,
                               const FrequencyTable& freqs, const std::vector<int>& roothap, double allele_error,
                               LineageMarks marks)
    : term_(std::make_unique<FastTerm>(m, x, mapdist, freqs, roothap, allele_error, marks, true)) {}

NodeTermScorer::~NodeTermScorer() = default;

double NodeTermScorer::operator()(int row) { return (*term_)(row); }

double sum_of_terms(const GenealogyMatrix& m) {
  double sum = 0;
  for (int r = 0; r < m.rows(); ++r) sum += m.at(r, kLogTerm);
  return sum;
}

ChangedRows evaluate_node_terms(GenealogyMatrix& m, double x, const std::vector<double>& mapdist,
                                const FrequencyTable& freqs, const std::vector<int>& roothap, int node, NodeTerms which,
                                double allele_error, LineageMarks marks) {
  FastTerm term(m, x, mapdist, freqs, roothap, allele_error, marks);
  ChangedRows changed = evaluate_node(m, term, node, which);
  if (changed.all) return changed;
  for (int k = 0; k < changed.count; ++k) {
    changed.touched += std::fabs(m.at(changed.row[k], kLogTerm)) + std::fabs(changed.before[k]);
  }
  // The new terms may be larger than the old: the magnitude stays an upper bound for both.
  m.set_term_magnitude(m.term_magnitude() + changed.touched);
  return changed;
}

double sum_of_terms_before(const GenealogyMatrix& m, const ChangedRows& changed) {
  double sum = 0;
  for (int r = 0; r < m.rows(); ++r) {
    double term = m.at(r, kLogTerm);
    for (int k = 0; k < changed.count; ++k) {
      if (changed.row[k] == r) term = changed.before[k];
    }
    sum += term;
  }
  return sum;
}

double pending_sum_bound(int rows, int changed, double magnitude, double current, double touched) {
  // A sum of N terms in any order lies within (N - 1) eps of the exact sum times the sum of
  // the magnitudes, for the current log-likelihood and for the new one; the estimate adds a
  // few roundings of the changed terms and of the current value.
  constexpr double kEps = 0x1p-53;
  const double terms = static_cast<double>(rows) + changed;
  return (2 * terms + 8) * kEps * (magnitude + std::fabs(current) + touched) * 1.01;
}

void evaluate_rows(GenealogyMatrix& m, double x, const std::vector<double>& mapdist, const FrequencyTable& freqs,
                   const std::vector<int>& roothap, std::initializer_list<int> rows, double& loglik,
                   double allele_error, LineageMarks marks) {
  FastTerm term(m, x, mapdist, freqs, roothap, allele_error, marks);
  for (int r : rows) evaluate_row(m, r, term);
  set_exact_magnitude(m);
  loglik = sum_of_terms(m);
}

void tprob(GenealogyMatrix& m, double x, const std::vector<double>& mapdist, double& loglik,
           const FrequencyTable& freqs, const std::vector<int>& roothap, double allele_error, LineageMarks marks) {
  FastTerm term(m, x, mapdist, freqs, roothap, allele_error, marks);
  evaluate_all(m, term);
  loglik = sum_of_terms(m);
}

}  // namespace hapfine
