// The genealogy matrix and its row utilities.
#include "genealogy/matrix.h"

#include <algorithm>

#include "base/exact_sort.h"
#include "input/parameters.h"

namespace hapfine {

// Sets the column layout of a genealogy's node table and supplies the operations on whole rows.
// The constructor allocates from the shape computed here, and sorting and reversing both work
// through exchange_rows. Neither rewrites the child and parent columns, so after a reordering
// those values no longer match row positions.
MatrixShape matrix_shape(const ParameterSet& pset) {
  MatrixShape s;
  s.nchrom = pset.nchrom;
  s.nloci = pset.nloci;
  s.has_partner = pset.genotypes == 1 && pset.geneticmodel == 1;
  s.has_individual = pset.storeindhaps == 1;
  // The individual column comes last, so without a partner column TMAT is 8 and the individual
  // index sits in column 7, the number kPartner also has.
  s.TMAT = 7 + (s.has_partner ? 1 : 0) + (s.has_individual ? 1 : 0);
  s.TOTLOCI = (pset.genotypes == 1 && pset.geneticmodel == 0) ? 2 * pset.nloci : pset.nloci;
  return s;
}

GenealogyMatrix::GenealogyMatrix(const MatrixShape& shape)
    : shape_(shape), width_(shape.width()), cells_(static_cast<std::size_t>(shape.rows()) * shape.width(), -1.0) {
  for (int r = 0; r < rows(); ++r) {
    at(r, kTime) = 0;
    at(r, kLogTerm) = 0;
  }
}

void GenealogyMatrix::exchange_rows(int a, int b, int ncols) {
  std::swap_ranges(row(a), row(a) + ncols, row(b));
}

void copytree(const GenealogyMatrix& source, GenealogyMatrix& destination) {
  // Copies without resizing, so the destination must already be allocated.
  std::copy(source.cells().begin(), source.cells().end(), destination.cells().begin());
  destination.set_term_magnitude(source.term_magnitude());
}

void mysorttreemat(GenealogyMatrix& m, int count, int ncols, int key) {
  exact_quicksort(
      count, [&](int i) { return m.at(i, key); }, [&](int i, int j) { m.exchange_rows(i, j, ncols); });
}

void reverse_rows(GenealogyMatrix& m, int count, int ncols) {
  for (int i = 0; i < count / 2; ++i) m.exchange_rows(i, count - 1 - i, ncols);
}

}  // namespace hapfine
