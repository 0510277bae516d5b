// Random genealogy generation: the topology from the shuffle stream, the node times, the
// ancestral haplotype and the inherited allele states.
#include "genealogy/generate.h"

#include <gtest/gtest.h>

#include <cmath>

#include "../test_inputs.h"
#include "../test_model.h"

namespace hapfine {
namespace {

using testing_support::expect_valid_genealogy;
using testing_support::haplotype_example;
using testing_support::read_run;

// Generates genealogies from small parsed inputs and checks their topology, node times and
// alleles. The topology comes from a ShuffleStream and the numeric draws from a RandomStream, so
// each can be checked apart. Several tests copy or save the RandomStream after read_run and before
// the call, then replay the draws by hand. This makes the order of draws part of what is tested:
// node times come first, then the alleles of the ancestral haplotype.
TEST(GenerateTree, ShuffleStreamFixesTheFirstTopology) {
  RandomStream rng;
  RunInput run = read_run(haplotype_example(), rng);
  ShuffleStream shuffle;
  GenealogyMatrix m(matrix_shape(run.pset));
  generatetree(rng, shuffle, m, 0, run.pset, run.maxall);
  // [1, 2] shuffles to [2, 1]: node 2 splits into 3 and 4; [1, 3, 4] shuffles to [3, 1, 4]:
  // node 3 splits into 5 and 6. The leaves are 1, 4, 5 and 6.
  EXPECT_EQ(m.first_child(0), 1);
  EXPECT_EQ(m.second_child(0), 2);
  EXPECT_EQ(m.first_child(2), 3);
  EXPECT_EQ(m.second_child(2), 4);
  EXPECT_EQ(m.first_child(3), 5);
  EXPECT_EQ(m.second_child(3), 6);
  for (int leaf : {1, 4, 5, 6}) EXPECT_TRUE(m.is_leaf(leaf)) << leaf;
  EXPECT_GT(m.at(0, kTime), m.at(2, kTime));
  EXPECT_GT(m.at(2, kTime), m.at(3, kTime));
}

// Five chromosomes have four ancestors, so four times come back, in ascending order: 99.99996,
// 99.99997, 99.99998 and 99.99999 for an age of 100.
TEST(GenerateTree, StarTimesSitJustBelowTheAge) {
  RandomStream rng;
  RunInput run = read_run(haplotype_example({{"# chromosomes\n4", "# chromosomes\n5"},
                                             {"3 1 1\n1 2 1\n", "4 1 1\n1 2 1\n"},
                                             {"Star genealogy\n0", "Star genealogy\n1"}}),
                          rng);
  const RandomStream before = rng;
  const std::vector<double> times = draw_node_times(rng, run.pset, 100);
  double offset = 0;
  std::vector<double> expected(4);
  // The offset is summed step by step and the vector filled from its end. The comparison below is
  // exact, so a product such as 4 * 0.00001 could differ in the last bit.
  for (int k = 0; k < 4; ++k) expected[3 - k] = 100 - (offset += 0.00001);
  EXPECT_EQ(times, expected);
  EXPECT_EQ(rng.seed, before.seed) << "no draw for star times";
}

// The formula maps a uniform u to a time between 0 and T. At u = 0 the two logarithms cancel,
// giving 0; at u = 1 their difference is T * r, giving T.
TEST(GenerateTree, GrowthModelTimesInvertTheirDistribution) {
  RandomStream rng;
  RunInput run = read_run(haplotype_example(), rng);
  RandomStream copy = rng;
  const std::vector<double> times = draw_node_times(rng, run.pset, 100);
  // These must agree with the growth rate, the other model parameter and the age that the example
  // input yields, since the test does not read them from run.pset.
  const double r = 0.1, rho = 0.01, T = 100;
  const double E = std::exp(-T * r);
  const double C = (E * r + (1 - E) * rho / 2) / (1 - E);
  std::vector<double> expected;
  for (int k = 0; k < 3; ++k) {
    const double u = ran1(copy);
    expected.push_back((std::log(C - u * rho / 2 + u * r) - std::log(C - u * rho / 2)) / r);
  }
  // Each of the three ancestors takes one draw, in stream order; the times are sorted only
  // afterwards, so the replay has to sort too.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(times, expected);
  for (double t : times) EXPECT_TRUE(t > 0 && t < T);
}

TEST(GenerateTree, TwoChromosomes) {
  RandomStream rng;
  RunInput run = read_run(haplotype_example({{"# chromosomes\n4", "# chromosomes\n2"}, {"3 1 1\n1 2 1\n", "1 1 1\n1 2 1\n"}}), rng);
  ShuffleStream shuffle;
  GenealogyMatrix m = testing_support::generated_tree(run, rng, shuffle);
  EXPECT_EQ(m.rows(), 3);
  EXPECT_TRUE(m.is_leaf(1) && m.is_leaf(2));
  expect_valid_genealogy(m, run.maxall, run.pset.mutage[0]);
  // The root's two children are both leaves, so the shuffle stream must still be in its initial
  // state.
  EXPECT_EQ(shuffle.state, 0u) << "no split, no shuffle";
}

TEST(GenerateTree, ManyTreesAreValidRankedGenealogies) {
  RandomStream rng;
  RunInput run = read_run(haplotype_example({{"# chromosomes\n4", "# chromosomes\n30"}, {"3 1 1\n1 2 1\n", "29 1 1\n1 2 1\n"}}), rng);
  ShuffleStream shuffle;
  // Both streams run on from tree to tree, so the 200 genealogies of 30 chromosomes (59 nodes
  // each) are not repeats of one another.
  for (int k = 0; k < 200; ++k) {
    const GenealogyMatrix m = testing_support::generated_tree(run, rng, shuffle);
    expect_valid_genealogy(m, run.maxall, run.pset.mutage[0]);
    if (testing::Test::HasFailure()) break;
  }
}

TEST(GenerateTree, AncestorsInheritAroundTheMutationAndLeavesWaitForData) {
  RandomStream rng;
  // A huge age makes every branch long: crossovers fall close to the mutation. With no
  // crossover possible (age tiny) every ancestor carries the ancestral haplotype.
  RunInput run = read_run(haplotype_example({{"Mutation age\n100", "Mutation age\n0.0001"}, {"boundaries\n10 500", "boundaries\n0 500"}}), rng);
  ShuffleStream shuffle;
  GenealogyMatrix m(matrix_shape(run.pset));
  generatetree(rng, shuffle, m, 0, run.pset, run.maxall);
  for (int r = 0; r < m.rows(); ++r) {
    for (int j = 0; j < 2; ++j) {
      if (m.is_leaf(r)) {
        EXPECT_EQ(m.allele(r, j), -1) << "leaves get no draw when data are read";
      } else {
        EXPECT_EQ(m.allele(r, j), run.pset.roothap[0][j]);
      }
    }
  }
  EXPECT_EQ(run.pset.simloc, run.pset.startloc[0]);
}

TEST(GenerateTree, AncestralHaplotypeIsDrawnForEveryChainWhenIterated) {
  RandomStream rng;
  RunInput run = read_run(haplotype_example({{"runs\n1", "runs\n3"}}), rng);
  // A marker value that is no allele of this input: it shows that the last chain's haplotype is
  // really overwritten, although the call is for chain 1.
  run.pset.roothap[2][0] = 99;
  ShuffleStream shuffle;
  GenealogyMatrix m(matrix_shape(run.pset));
  // The copy must be taken before generatetree advances rng, or the replay below would start too
  // late.
  RandomStream copy = rng;
  generatetree(rng, shuffle, m, 1, run.pset, run.maxall);
  // After the three time draws: one draw per locus against chain 1's frequencies.
  for (int k = 0; k < 3; ++k) ran1(copy);
  for (int j = 0; j < 2; ++j) {
    const int expected = allele_from_frequencies(ran1(copy), run.pset.freqs[1], j, run.maxall[j], -5);
    EXPECT_EQ(run.pset.roothap[0][j], expected);
  }
  // One haplotype is drawn, with the frequencies of the chain passed in, and all three chains
  // receive it.
  EXPECT_EQ(run.pset.roothap[1], run.pset.roothap[0]);
  EXPECT_EQ(run.pset.roothap[2], run.pset.roothap[0]);
}

}  // namespace
}  // namespace hapfine
