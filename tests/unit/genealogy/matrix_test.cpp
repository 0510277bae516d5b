// The matrix layout and its row utilities.
#include "genealogy/matrix.h"

#include <gtest/gtest.h>

#include "input/parameters.h"

namespace hapfine {
namespace {

// Checks how a genealogy matrix is laid out and how its rows are sorted, reversed and copied. Most
// tests build a one-locus matrix from this shape; n chromosomes give 2n - 1 rows, so 2 give 3 and
// 3 give 5. Rows are told apart by label, and an allele derived from the label shows whether whole
// rows move.
MatrixShape small_shape(int n) {
  MatrixShape s;
  s.nchrom = n;
  s.nloci = 1;
  s.TOTLOCI = 1;
  return s;
}

TEST(MatrixShape, ColumnsFollowTheDataType) {
  struct Row {
    int genotypes, model, storeind, tmat, totloci;
    bool partner;
  };
  // Seven columns are the base; a stored individual index and a partner each add one. Genotypes
  // under model 0 keep both alleles of a marker, so 3 loci become 6.
  for (const Row& row : {Row{0, 0, 0, 7, 3, false}, Row{0, 0, 1, 8, 3, false}, Row{1, 0, 0, 7, 6, false},
                         Row{1, 1, 0, 8, 3, true}, Row{1, 1, 1, 9, 3, true}}) {
    ParameterSet p;
    p.nchrom = 4;
    p.nloci = 3;
    p.genotypes = row.genotypes;
    p.geneticmodel = row.model;
    p.storeindhaps = row.storeind;
    const MatrixShape s = matrix_shape(p);
    EXPECT_EQ(s.TMAT, row.tmat);
    EXPECT_EQ(s.TOTLOCI, row.totloci);
    EXPECT_EQ(s.has_partner, row.partner);
    // This holds even with storeind 0, so the index alone does not prove that an individual column
    // exists.
    EXPECT_EQ(s.individual_column(), row.tmat - 1);
  }
}

TEST(GenealogyMatrix, InitialContents) {
  const GenealogyMatrix m(small_shape(2));
  ASSERT_EQ(m.rows(), 3);
  for (int r = 0; r < 3; ++r) {
    for (int c : {kLabel, kFirstChild, kSecondChild, kParent, kBranch}) EXPECT_EQ(m.at(r, c), -1);
    EXPECT_EQ(m.at(r, kTime), 0);
    EXPECT_EQ(m.at(r, kLogTerm), 0);
    EXPECT_EQ(m.allele(r, 0), -1);
  }
}

// The sort is not stable: the rows tied at time 0 end as 13, 10, 11. Changing the algorithm could
// keep the times sorted and still fail here.
TEST(GenealogyMatrix, SortOnTimeFollowsTheExactExchanges) {
  // Labels 10..14 with times 0, 0, 3, 0, 1. Hand-traced: rows 1 and 3 (both time 0) are
  // exchanged, the pivot goes to row 1, and the last three rows sort to 1, 3.
  GenealogyMatrix m(small_shape(3));
  const double times[] = {0, 0, 3, 0, 1};
  for (int r = 0; r < 5; ++r) {
    m.at(r, kLabel) = 10 + r;
    m.at(r, kTime) = times[r];
    m.allele(r, 0) = 100 + r;
  }
  mysorttreemat(m, 5, m.width(), kTime);
  const int labels[] = {13, 10, 11, 14, 12};
  for (int r = 0; r < 5; ++r) {
    EXPECT_EQ(m.label(r), labels[r]) << r;
    EXPECT_EQ(m.allele(r, 0), 90 + labels[r]) << "the whole row moves";
  }
}

TEST(GenealogyMatrix, SortingALabelOrderedMatrixMovesNothingAndReverseMirrors) {
  GenealogyMatrix m(small_shape(3));
  for (int r = 0; r < 5; ++r) m.at(r, kLabel) = r;
  mysorttreemat(m, 5, m.width(), kLabel);
  for (int r = 0; r < 5; ++r) EXPECT_EQ(m.label(r), r);
  reverse_rows(m, 5, m.width());
  for (int r = 0; r < 5; ++r) EXPECT_EQ(m.label(r), 4 - r);
  // A new matrix has -1 in every label, so equal cells can only come from the copy.
  GenealogyMatrix copy(small_shape(3));
  copytree(m, copy);
  EXPECT_EQ(copy.cells(), m.cells());
}

}  // namespace
}  // namespace hapfine
