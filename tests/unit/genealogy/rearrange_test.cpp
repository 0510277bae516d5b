// The genealogy move's operations: whatever the draws, the proposal is a valid ranked tree
// whose nodes keep their labels and alleles; without crossing times it is the rotated tree.
#include "genealogy/rearrange.h"

#include <gtest/gtest.h>

#include <cmath>

#include "../test_inputs.h"
#include "../test_model.h"

namespace hapfine {
namespace {

using testing_support::expect_valid_genealogy;

// The proposal of the genealogy move, in the move's order of operations, with the
// time-sorted copies of the genealogy made as whole matrices.
GenealogyMatrix propose(GenealogyMatrix& current, RandomStream& rng, double step, double age) {
  const int n = current.shape().nchrom;
  const int rows = current.rows();
  GenealogyMatrix ordered(current.shape());
  GenealogyMatrix proposal(current.shape());
  std::vector<int> sequence;
  RearrangeScratch scratch;
  rotate_nodes(current, n, rng);
  copytree(current, ordered);
  copytree(current, proposal);
  mysorttreemat(ordered, rows, current.width(), kTime);
  std::vector<int> order;
  EXPECT_EQ(current.label(last_in_time_order(current, order)), ordered.label(rows - 1));
  getlabelorder(ordered.label(rows - 1), rows, sequence, current, scratch);
  adjcoaltimes(proposal, n, rng, step, age);
  copytree(proposal, ordered);
  mysorttreemat(ordered, rows, current.width(), kTime);
  std::vector<int> by_time(rows);
  for (int k = 0; k < rows; ++k) by_time[k] = ordered.label(k);
  time_order(proposal, order);
  EXPECT_EQ(order, by_time) << "the time order of rows is the order the row sort leaves";
  internal_time_order(proposal, order);
  EXPECT_TRUE(std::equal(order.begin() + n, order.end(), by_time.begin() + n)) << "internal nodes as the row sort";

  reassignnodes(proposal, by_time, sequence, age, scratch);
  return proposal;
}

class Rearrangement : public testing::Test {
 protected:
  void SetUp() override {
    run = testing_support::read_run(
        testing_support::haplotype_example({{"# chromosomes\n4", "# chromosomes\n12"}, {"3 1 1\n1 2 1\n", "11 1 1\n1 2 1\n"}}),
        rng);
  }
  RandomStream rng;
  ShuffleStream shuffle;
  RunInput run;
};

TEST_F(Rearrangement, ProposalsAreValidAndKeepEveryNodesData) {
  const double age = run.pset.mutage[0];
  for (int k = 0; k < 300; ++k) {
    GenealogyMatrix current = testing_support::generated_tree(run, rng, shuffle);
    for (int r = 0; r < current.rows(); ++r) current.at(r, kLogTerm) = 0.5 * r;
    const GenealogyMatrix proposal = propose(current, rng, 30.0, age);
    expect_valid_genealogy(proposal, run.maxall, age);
    for (int r = 0; r < current.rows(); ++r) {
      EXPECT_EQ(proposal.allele(r, 0), current.allele(r, 0));
      EXPECT_EQ(proposal.allele(r, 1), current.allele(r, 1));
      EXPECT_EQ(proposal.at(r, kLogTerm), current.at(r, kLogTerm));
      EXPECT_EQ(proposal.is_leaf(r), current.is_leaf(r));
    }
    if (HasFailure()) break;
  }
}

TEST_F(Rearrangement, WithoutCrossingTimesTheRebuiltTreeIsTheRotatedOne) {
  for (int k = 0; k < 50; ++k) {
    GenealogyMatrix current = testing_support::generated_tree(run, rng, shuffle);
    const GenealogyMatrix proposal = propose(current, rng, 0.0, run.pset.mutage[0]);
    for (int r = 0; r < current.rows(); ++r) {
      for (int c : {kFirstChild, kSecondChild, kParent, kTime, kBranch}) {
        EXPECT_EQ(proposal.at(r, c), current.at(r, c)) << "row " << r << " column " << c;
      }
    }
  }
}

TEST_F(Rearrangement, SequenceAlternatesLeavesAndAncestors) {
  const GenealogyMatrix m = testing_support::generated_tree(run, rng, shuffle);
  std::vector<int> sequence;
  RearrangeScratch scratch;
  getlabelorder(0, m.rows(), sequence, m, scratch);
  ASSERT_EQ(sequence.size(), static_cast<std::size_t>(m.rows()));
  for (std::size_t k = 0; k < sequence.size(); ++k) EXPECT_EQ(m.is_leaf(sequence[k]), k % 2 == 0) << k;
}

TEST_F(Rearrangement, RotationConsumesOneDrawPerRow) {
  GenealogyMatrix m = testing_support::generated_tree(run, rng, shuffle);
  RandomStream copy = rng;
  rotate_nodes(m, run.pset.nchrom, rng);
  for (int r = 0; r < m.rows(); ++r) ran1(copy);
  EXPECT_EQ(ran1(rng), ran1(copy));
}

TEST_F(Rearrangement, TiedTimesTakeTheQuicksortsOrder) {
  GenealogyMatrix m = testing_support::generated_tree(run, rng, shuffle);
  const int rows = m.rows();
  const int n = run.pset.nchrom;
  // Tie the two oldest nodes, and two younger ones, and give one internal node time 0.
  std::vector<int> order;
  time_order(m, order);
  m.at(order[rows - 2], kTime) = m.at(order[rows - 1], kTime);
  m.at(order[n + 1], kTime) = m.at(order[n + 2], kTime);
  GenealogyMatrix sorted = m;
  mysorttreemat(sorted, rows, m.width(), kTime);
  EXPECT_EQ(m.label(last_in_time_order(m, order)), sorted.label(rows - 1));
  internal_time_order(m, order);
  for (int k = n; k < rows; ++k) EXPECT_EQ(m.label(order[k]), sorted.label(k)) << k;
  m.at(order[n + 3], kTime) = 0;
  sorted = m;
  mysorttreemat(sorted, rows, m.width(), kTime);
  internal_time_order(m, order);
  for (int k = 0; k < rows; ++k) EXPECT_EQ(m.label(order[k]), sorted.label(k)) << k;
}

TEST(FoldTime, MirrorsAtZeroAndReflectsAtTheAge) {
  struct Case {
    double t, age, expected;
  };
  for (const Case& c : {Case{-0.3, 1, 0.3}, Case{1.2, 1, 0.8}, Case{0.5, 1, 0.5},
                        Case{2.5, 1, 0.5}, Case{1, 1, 1}, Case{-1.5, 1, 0.5}}) {
    double t = c.t < 0 ? -c.t : c.t;
    while (t > c.age) t = std::fabs(c.age - (t - c.age));
    EXPECT_EQ(fold_time(c.t, c.age), t) << c.t;
    EXPECT_NEAR(fold_time(c.t, c.age), c.expected, 1e-12) << c.t;
  }
}

TEST(FoldTime, TinyAgesFoldWithoutEndlessReflections) {
  const double t = fold_time(1.0, 1e-300);
  EXPECT_GE(t, 0.0);
  EXPECT_LE(t, 1e-300);
  EXPECT_EQ(fold_time(0.7, 0.0), 0.7);
}

// The points within `step` of `from` that the fold takes to `to`, counted one by one.
double fold_images_by_search(double to, double from, double age, double step) {
  int count = 0;
  for (int k = -50; k <= 50; ++k) {
    for (const double image : {to + 2 * k * age, -to + 2 * k * age}) {
      if (image > from - step && image < from + step) ++count;
    }
  }
  return count;
}

TEST(FoldImages, CountsThePointsThatFoldOntoATime) {
  struct Case {
    double to, from, age, step, expected;
  };
  for (const Case& c : {
           Case{0.5, 0.5, 1, 0.3, 1},    // far from both ends: the step itself
           Case{0.1, 0.1, 1, 0.3, 2},    // -0.1 is mirrored at 0 onto 0.1
           Case{0.9, 0.9, 1, 0.3, 2},    // 1.1 is reflected at the age onto 0.9
           Case{0.95, 0.9, 1, 0.3, 2},   // 0.95 and 1.05
           Case{0.2, 0.9, 1, 0.3, 0},    // out of reach
           Case{0.5, 0.5, 1, 5, 9},      // a step much wider than the age folds many times
           Case{0.2, 1.4, 1, 0.3, 0},    // from beyond the age, nothing comes back below it
           Case{0.75, 0.7, 0.8, 0.2, 2}, // 0.75 and 0.85, reflected at 0.8
       }) {
    EXPECT_EQ(fold_images(c.to, c.from, c.age, c.step), c.expected) << c.to << " from " << c.from;
    EXPECT_EQ(fold_images(c.to, c.from, c.age, c.step), fold_images_by_search(c.to, c.from, c.age, c.step))
        << c.to << " from " << c.from;
  }
  // Wherever a time lands, the count agrees with the search.
  for (double from = 0.05; from < 1.4; from += 0.137) {
    for (double to = 0.01; to < 1; to += 0.089) {
      EXPECT_EQ(fold_images(to, from, 0.97, 0.61), fold_images_by_search(to, from, 0.97, 0.61)) << to << " " << from;
    }
  }
}

}  // namespace
}  // namespace hapfine
