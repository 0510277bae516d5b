// Haplotype likelihood on the genealogy.
#include "likelihood/haplotype_likelihood.h"

#include <cmath>

namespace hapfine {

double freqpr(const GenealogyMatrix& m, int row, const FrequencyTable& freqs, int a, int z) {
  double product = 1.0;
  for (int k = a; k <= z; ++k) product *= freqs(allele_of(m.allele(row, k - 1)), k - 1);
  return product;
}

namespace {

// Where the mutation lies among the markers: 1 at or before the first, L + 1 at or beyond
// the last, otherwise the s with pos[s - 1] < x <= pos[s].
int marker_interval(double x, const std::vector<double>& pos, int L) {
  if (x <= 0) return 1;
  if (x >= pos[L]) return L + 1;
  int s = 2;
  while (x > pos[s]) ++s;
  return s;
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

double node_term(const NodeContext& c, int L) {
  const int s = marker_interval(c.x, c.pos, L);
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

void evaluate_row(GenealogyMatrix& m, int row, double x, const std::vector<double>& mapdist,
                  const FrequencyTable& freqs, const std::vector<int>& roothap) {
  m.at(row, kLogTerm) = node_log_term(m, row, x, mapdist, freqs, roothap);
}

void evaluate_all(GenealogyMatrix& m, double x, const std::vector<double>& mapdist, const FrequencyTable& freqs,
                  const std::vector<int>& roothap) {
  for (int r = 0; r < m.rows(); ++r) evaluate_row(m, r, x, mapdist, freqs, roothap);
}

double sum_of_terms(const GenealogyMatrix& m) {
  double sum = 0;
  for (int r = 0; r < m.rows(); ++r) sum += m.at(r, kLogTerm);
  return sum;
}

}  // namespace

double node_log_term(const GenealogyMatrix& m, int row, double x, const std::vector<double>& mapdist,
                     const FrequencyTable& freqs, const std::vector<int>& roothap) {
  const NodeContext c{m, row, m.parent(row), m.at(row, kBranch), x, mapdist, freqs, roothap};
  return node_term(c, m.shape().nloci);
}

void tprob(GenealogyMatrix& m, double x, const std::vector<double>& mapdist, double& loglik,
           const FrequencyTable& freqs, const std::vector<int>& roothap, int node, int mode) {
  if (node < 0) {
    evaluate_all(m, x, mapdist, freqs, roothap);
    loglik = sum_of_terms(m);
    return;
  }
  evaluate_row(m, node, x, mapdist, freqs, roothap);
  if (mode == 0) {
    // A child of -1 (the node is a leaf) turns its follow-up into a full evaluation.
    for (int child : {m.first_child(node), m.second_child(node)}) {
      if (child < 0) {
        evaluate_all(m, x, mapdist, freqs, roothap);
      } else {
        evaluate_row(m, child, x, mapdist, freqs, roothap);
      }
    }
  } else if (mode == 2 && m.shape().has_partner) {
    evaluate_row(m, static_cast<int>(m.at(node, kPartner)), x, mapdist, freqs, roothap);
  }
  loglik = sum_of_terms(m);
}

}  // namespace hapfine
