// Model fixtures for unit tests: a run read from an input text, genealogies built with the
// real streams, and the structural checks that every complete genealogy must pass.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "genealogy/generate.h"
#include "genealogy/matrix.h"
#include "genealogy/matrix_files.h"
#include "input/reader.h"

namespace hapfine::testing_support {

inline RunInput read_run(const std::string& text, RandomStream& rng) {
  RunInput run;
  Scanner in(text);
  TextOut log, screen;
  const Status status = readdata3(in, log, screen, rng, run);
  EXPECT_TRUE(status.is_ok()) << status.text();
  return run;
}

// A generated genealogy of chain c, with every allele column filled (leaves get allele 1).
inline GenealogyMatrix generated_tree(RunInput& run, RandomStream& rng, ShuffleStream& shuffle, int c = 0) {
  GenealogyMatrix m(matrix_shape(run.pset));
  generatetree(rng, shuffle, m, c, run.pset, run.maxall);
  for (int r = 0; r < m.rows(); ++r) {
    for (int j = 0; j < m.shape().TOTLOCI; ++j) {
      if (m.allele(r, j) < 0) m.allele(r, j) = m.is_leaf(r) ? 1 : -1 - (r + j) % run.maxall[j % run.pset.nloci];
    }
    if (m.shape().has_individual) m.at(r, m.shape().individual_column()) = m.is_leaf(r) ? 0 : -1;
  }
  return m;
}

// The invariants of a complete genealogy in label order, with branch lengths exactly the
// differences of the times and the root's branch reaching the mutation age.
inline void expect_valid_genealogy(const GenealogyMatrix& m, const std::vector<int>& maxall, double age) {
  EXPECT_EQ(genealogy_fault(m, maxall), "");
  for (int r = 0; r < m.rows(); ++r) {
    ASSERT_EQ(m.label(r), r) << "not in label order";
    if (m.is_leaf(r)) {
      EXPECT_EQ(m.at(r, kTime), 0);
    } else {
      EXPECT_GT(m.at(r, kTime), 0);
    }
    const int p = m.parent(r);
    const double parent_time = p < 0 ? age : m.at(p, kTime);
    EXPECT_EQ(m.at(r, kBranch), parent_time - m.at(r, kTime)) << "row " << r;
    if (p >= 0) {
      EXPECT_GT(m.at(p, kTime), m.at(r, kTime)) << "row " << r;
    }
  }
}

}  // namespace hapfine::testing_support
