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
#include <vector>

#include "genealogy/matrix.h"
#include "input/parameters.h"

namespace hapfine {

// The likelihood that the exploring sampler's companion chains target: on the stretch a node
// inherits, each marker shows the parent's allele with chance 1 - e and a background allele
// with chance e. The model's own likelihood is e = 0, and then nothing here is evaluated
// differently. A mismatch with the parent no longer cuts the stretch off, so a companion's
// location crosses markers where the model's chains are held by terms near zero.
//
// The rate applies to every evaluation made on the calling thread while the scope lives (a
// companion's moves are the chains' own moves, run inside a scope with its rate), and the
// previous rate returns when it ends.
class AlleleErrorScope {
 public:
  explicit AlleleErrorScope(double rate);
  ~AlleleErrorScope();
  AlleleErrorScope(const AlleleErrorScope&) = delete;
  AlleleErrorScope& operator=(const AlleleErrorScope&) = delete;

 private:
  double previous_;
};

// The rate in force on the calling thread: 0 outside any scope.
double allele_error_rate();

// Product of the background frequencies of the node's alleles at markers a .. z (from 1);
// 1.0 when a > z.
double freqpr(const GenealogyMatrix& m, int row, const FrequencyTable& freqs, int a, int z);

// Where the mutation lies among the markers (from 1): 1 at or before the first, L + 1 at or
// beyond the last, otherwise the s with pos[s - 1] < x <= pos[s].
int marker_interval(double x, const std::vector<double>& pos, int L);

// The log term of the node in `row` (not stored).
double node_log_term(const GenealogyMatrix& m, int row, double x, const std::vector<double>& mapdist,
                     const FrequencyTable& freqs, const std::vector<int>& roothap);

// Node terms at one location, evaluated without being stored, for moves that score many
// alternatives: each call reads the node's and its parent's alleles as they are then (the
// matrix and the ancestral haplotype are referred to, not copied). Equal bit for bit to
// node_log_term.
class FastTerm;
class NodeTermScorer {
 public:
  NodeTermScorer(const GenealogyMatrix& m, double x, const std::vector<double>& mapdist, const FrequencyTable& freqs,
                 const std::vector<int>& roothap);
  ~NodeTermScorer();
  NodeTermScorer(const NodeTermScorer&) = delete;
  NodeTermScorer& operator=(const NodeTermScorer&) = delete;
  double operator()(int row);

 private:
  std::unique_ptr<FastTerm> term_;
};

// Evaluates node terms into column 6 and sets `loglik` to the log-likelihood, the sum of
// column 6 in row order. The matrix must be in label order.
//   node < 0:          every node (a full evaluation);
//   node v, mode 0:    v and its two children (the internal-node move);
//   node v, mode 1:    v alone (the ancestral-haplotype move, v the root);
//   node v, mode 2:    v and, when leaves have partners, v's partner (the leaf moves).
// A single-node evaluation equals a full one only when every other term is current.
void tprob(GenealogyMatrix& m, double x, const std::vector<double>& mapdist, double& loglik,
           const FrequencyTable& freqs, const std::vector<int>& roothap, int node, int mode);

// The terms of `rows` evaluated again when every other row's term is current (a move that
// changed a few branches): column 6, the term magnitude and `loglik` are then exactly those
// of a full evaluation, for the cost of the few terms and two passes of additions.
void evaluate_rows(GenealogyMatrix& m, double x, const std::vector<double>& mapdist, const FrequencyTable& freqs,
                   const std::vector<int>& roothap, std::initializer_list<int> rows, double& loglik);

// The rows that a single-node evaluation recomputed, with their terms before it.
struct ChangedRows {
  int count = 0;
  int row[3] = {0, 0, 0};
  double before[3] = {0, 0, 0};
  bool all = false;  // a leaf's missing child turned a follow-up into a full evaluation
  double touched = 0;  // sum of |term| of the changed rows, before and after
};

// The single-node modes of tprob (node >= 0) without the final sum: column 6 of the rows
// they recompute is rewritten, and the matrix's term magnitude kept an upper bound.
ChangedRows evaluate_node_terms(GenealogyMatrix& m, double x, const std::vector<double>& mapdist,
                                const FrequencyTable& freqs, const std::vector<int>& roothap, int node, int mode);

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
