// The genealogy matrix: one row per node (n leaves, n - 1 ancestors), fixed columns for the
// topology, times, branch length and cached likelihood term, then the node's alleles.
// Every value is a double; labels and alleles are read by truncation (alleles by absolute
// value: a negative allele is an imputed missing datum).
#pragma once

#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

namespace hapfine {

struct ParameterSet;

// Fixed columns.
inline constexpr int kLabel = 0;
inline constexpr int kFirstChild = 1;
inline constexpr int kSecondChild = 2;
inline constexpr int kParent = 3;
inline constexpr int kTime = 4;
inline constexpr int kBranch = 5;
inline constexpr int kLogTerm = 6;
inline constexpr int kPartner = 7;  // only with genotypes under genetic model 1

struct MatrixShape {
  int nchrom = 0;  // leaves
  int nloci = 0;   // L
  int TMAT = 7;     // fixed columns: 7, 8 or 9
  int TOTLOCI = 0;  // allele columns: L, or 2L with genotypes under genetic model 0
  bool has_partner = false;     // column 7 names the partner leaf
  bool has_individual = false;  // column TMAT - 1 holds the individual index

  int rows() const { return 2 * nchrom - 1; }
  int width() const { return TMAT + TOTLOCI; }
  int individual_column() const { return TMAT - 1; }
};

MatrixShape matrix_shape(const ParameterSet& pset);

class GenealogyMatrix {
 public:
  GenealogyMatrix() = default;
  // A matrix in its initial state: -1 in every label, child, parent, branch, partner,
  // individual and allele column; 0 in the time and the cached term.
  explicit GenealogyMatrix(const MatrixShape& shape);

  const MatrixShape& shape() const { return shape_; }
  int rows() const { return shape_.rows(); }
  int width() const { return width_; }

  double* row(int r) { return cells_.data() + static_cast<std::size_t>(r) * width_; }
  const double* row(int r) const { return cells_.data() + static_cast<std::size_t>(r) * width_; }
  double& at(int r, int column) { return row(r)[column]; }
  double at(int r, int column) const { return row(r)[column]; }

  // Allele column j (0 .. TOTLOCI - 1) of row r, as stored (sign included).
  double& allele(int r, int j) { return row(r)[shape_.TMAT + j]; }
  double allele(int r, int j) const { return row(r)[shape_.TMAT + j]; }

  int label(int r) const { return static_cast<int>(at(r, kLabel)); }
  int first_child(int r) const { return static_cast<int>(at(r, kFirstChild)); }
  int second_child(int r) const { return static_cast<int>(at(r, kSecondChild)); }
  int parent(int r) const { return static_cast<int>(at(r, kParent)); }
  bool is_leaf(int r) const { return at(r, kFirstChild) < 0; }

  void exchange_rows(int a, int b, int ncols);

  // Exchanges the contents of two matrices of the same shape.
  void swap_contents(GenealogyMatrix& other) {
    cells_.swap(other.cells_);
    std::swap(term_magnitude_, other.term_magnitude_);
  }

  // An upper bound of the sum of |column 6| that the likelihood keeps up to date: it bounds
  // the rounding of the sum of the terms. Infinite when unknown.
  double term_magnitude() const { return term_magnitude_; }
  void set_term_magnitude(double m) { term_magnitude_ = m; }

  std::vector<double>& cells() { return cells_; }
  const std::vector<double>& cells() const { return cells_; }

 private:
  MatrixShape shape_;
  int width_ = 0;
  std::vector<double> cells_;
  double term_magnitude_ = std::numeric_limits<double>::infinity();
};

// The allele that a stored value stands for: its absolute value, truncated.
inline int allele_of(double value) { return static_cast<int>(value < 0 ? -value : value); }

// Copies every value, row i into row i; the shapes must agree.
void copytree(const GenealogyMatrix& source, GenealogyMatrix& destination);

// Sorts the first `count` rows into ascending order of the key column, moving the first
// `ncols` values of each row, with the exact exchanges of the run's quicksort (the order of
// rows with equal keys depends on them).
void mysorttreemat(GenealogyMatrix& m, int count, int ncols, int key);

// Reverses the order of the first `count` rows.
void reverse_rows(GenealogyMatrix& m, int count, int ncols);

}  // namespace hapfine
