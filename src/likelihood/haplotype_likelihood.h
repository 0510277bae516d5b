// The log-likelihood of the marker alleles of every node of a genealogy, given its branch
// lengths, the mutation location, the ancestral haplotype and the background frequencies.
// Each node contributes one term for the branch above it: the node inherits its parent's
// alleles on an unbroken stretch around the mutation and background alleles beyond the
// first crossover on each side, crossovers falling as a Poisson process with rate equal to
// the branch length. The log of each term is cached in the node's column 6.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

#include "genealogy/matrix.h"
#include "input/parameters.h"

namespace hapfine {

// Every evaluation takes an allele error rate e, the likelihood's last argument. The
// exploring sampler's companion chains target the likelihood at e > 0: on the stretch a
// node inherits, each marker shows the parent's allele with chance 1 - e and a background
// allele with chance e. A mismatch with the parent no longer cuts the stretch off, so a
// companion's location crosses markers where the model's chains are held by terms near
// zero. The model's own likelihood is e = 0, and then nothing is evaluated differently.
inline constexpr double kNoAlleleError = 0.0;

// Every evaluation also takes the founder-lineage marks of the genealogy's nodes, by label
// (1: the node starts a further founder lineage). A marked node does not inherit: its term is
// the background probability of its own alleles (founder_log_term), whatever its parent, its
// branch, the location and the allele error rate; its children inherit from it as from any
// node. Without marks (kNoMarks, or a node marked 0) every term is the model's with one
// founder, evaluated exactly as without them.
using LineageMarks = std::span<const std::uint8_t>;
inline constexpr LineageMarks kNoMarks{};

// Whether the node in `row` is marked.
inline bool starts_lineage(const GenealogyMatrix& m, int row, LineageMarks marks) {
  if (marks.empty()) return false;
  const int label = m.label(row);
  return label >= 0 && static_cast<std::size_t>(label) < marks.size() && marks[static_cast<std::size_t>(label)] != 0;
}

// The term of a node that starts a further founder lineage: the sum over the markers of the
// log background frequency of the node's allele (an imputed allele by its absolute value),
// added in marker order as the ancestral haplotype's prior is.
double founder_log_term(const GenealogyMatrix& m, int row, const FrequencyTable& freqs);

// Product of the background frequencies of the node's alleles at markers a .. z (from 1);
// 1.0 when a > z.
double freqpr(const GenealogyMatrix& m, int row, const FrequencyTable& freqs, int a, int z);

// Where the mutation lies among the markers (from 1): 1 at or before the first, L + 1 at or
// beyond the last, otherwise the s with pos[s - 1] < x <= pos[s].
int marker_interval(double x, const std::vector<double>& pos, int L);

// The log term of the node in `row` (not stored), from the formulas as written.
double node_log_term(const GenealogyMatrix& m, int row, double x, const std::vector<double>& mapdist,
                     const FrequencyTable& freqs, const std::vector<int>& roothap, double allele_error,
                     LineageMarks marks);

// Node terms at one location, evaluated without being stored, for moves that score many
// alternatives: each call reads the node's and its parent's alleles as they are then (the
// matrix and the ancestral haplotype are referred to, not copied). Equal bit for bit to
// node_log_term.
class FastTerm;
class NodeTermScorer {
 public:
  NodeTermScorer(const GenealogyMatrix& m, double x, const std::vector<double>& mapdist, const FrequencyTable& freqs,
                 const std::vector<int>& roothap, double allele_error, LineageMarks marks);
  ~NodeTermScorer();
  NodeTermScorer(const NodeTermScorer&) = delete;
  NodeTermScorer& operator=(const NodeTermScorer&) = delete;
  double operator()(int row);

 private:
  std::unique_ptr<FastTerm> term_;
};

// The full evaluation: every node's term into column 6, and `loglik` set to the
// log-likelihood, the sum of column 6 in row order. The matrix must be in label order.
void tprob(GenealogyMatrix& m, double x, const std::vector<double>& mapdist, double& loglik,
           const FrequencyTable& freqs, const std::vector<int>& roothap, double allele_error, LineageMarks marks);

// The terms of `rows` evaluated again when every other row's term is current (a move that
// changed a few branches): column 6, the term magnitude and `loglik` are then exactly those
// of a full evaluation, for the cost of the few terms and two passes of additions.
void evaluate_rows(GenealogyMatrix& m, double x, const std::vector<double>& mapdist, const FrequencyTable& freqs,
                   const std::vector<int>& roothap, std::initializer_list<int> rows, double& loglik,
                   double allele_error, LineageMarks marks);

// The terms a single-node evaluation recomputes around node v. With every other term
// current, the sum of column 6 afterwards is that of a full evaluation.
enum class NodeTerms {
  kWithChildren,  // v and its two children (the internal-node move)
  kAlone,         // v alone (the ancestral-haplotype move, v the root)
  kWithPartner,   // v and, when leaves have partners, v's partner (the leaf moves)
};

// The rows that a single-node evaluation recomputed, with their terms before it.
struct ChangedRows {
  int count = 0;
  int row[3] = {0, 0, 0};
  double before[3] = {0, 0, 0};
  bool all = false;  // a leaf's missing child turned a follow-up into a full evaluation
  double touched = 0;  // sum of |term| of the changed rows, before and after
};

// A single-node evaluation without the final sum: column 6 of the rows it recomputes is
// rewritten, and the matrix's term magnitude kept an upper bound.
ChangedRows evaluate_node_terms(GenealogyMatrix& m, double x, const std::vector<double>& mapdist,
                                const FrequencyTable& freqs, const std::vector<int>& roothap, int node, NodeTerms which,
                                double allele_error, LineageMarks marks);

// The log-likelihood: the sum of column 6 over all rows in row order.
double sum_of_terms(const GenealogyMatrix& m);

// The same sum with the changed rows at their terms before the evaluation.
double sum_of_terms_before(const GenealogyMatrix& m, const ChangedRows& changed);

// How far the sum of column 6 in row order can be from `current` plus the changes of the
// changed rows, when `current` is the sum before them: `rows` terms of total magnitude at
// most `magnitude`, of which `changed` (of magnitudes `touched`) were recomputed.
double pending_sum_bound(int rows, int changed, double magnitude, double current, double touched);

// Node terms evaluated by tprob on the calling thread since it started (for the benchmarks).
std::uint64_t node_terms_evaluated();

}  // namespace hapfine
