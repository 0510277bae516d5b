// Allele relabelling, the control frequency and missingness measures, and even thinning.
#include "prepare/sites.h"

#include <gtest/gtest.h>

namespace hapfine::prepare {
namespace {

TEST(PrepareSites, RelabelKeepsObservedAllelesInSourceOrder) {
  Site s;
  s.alleles = {"A", "C", "G", "T"};
  s.control_counts = {5, 0, 0, 3};       // C and G not among the controls
  s.case_alleles = {2, 0, kMissing, 3};  // G among the cases, C nowhere
  relabel_observed(s);
  EXPECT_EQ(s.alleles, (std::vector<std::string>{"A", "G", "T"}));
  EXPECT_EQ(s.control_counts, (std::vector<long long>{5, 0, 3}));
  EXPECT_EQ(s.case_alleles, (std::vector<int>{2, 1, kMissing, 3}));
}

TEST(PrepareSites, ControlMinorAlleleFrequency) {
  Site s;
  s.control_counts = {30, 10};
  EXPECT_DOUBLE_EQ(control_maf(s), 0.25);
  s.control_counts = {20, 15, 5};  // largest share 0.5
  EXPECT_DOUBLE_EQ(control_maf(s), 0.5);
  s.control_counts = {0, 0};
  EXPECT_DOUBLE_EQ(control_maf(s), 0.0);
}

TEST(PrepareSites, MissingFractionCountsCasesAndControls) {
  Site s;
  s.control_counts = {6, 2};
  s.control_missing = 2;
  s.case_alleles = {1, kMissing, 2, 1, 1, kMissing, 2, 2, 1, 1};
  // 2 + 2 missing of 10 control and 10 case chromosomes.
  EXPECT_DOUBLE_EQ(missing_fraction(s), 0.2);
}

struct SpreadCase {
  std::vector<long long> positions;
  std::size_t count;
  std::vector<std::size_t> picked;
};

TEST(PrepareSites, SpreadEvenly) {
  for (const SpreadCase& c : {
           // Targets 0, 5, 10.
           SpreadCase{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 3, {0, 5, 10}},
           // Targets 0, 50, 100: 50 itself, then the last.
           SpreadCase{{0, 1, 2, 3, 50, 98, 99, 100}, 3, {0, 4, 7}},
           // Targets 0, 33.3, 66.7, 100: a cluster leaves no choice for the middle picks.
           SpreadCase{{0, 1, 2, 3, 4, 100}, 4, {0, 3, 4, 5}},
           // Targets 0, 40: 38 is nearer than 45.
           SpreadCase{{0, 38, 45, 80}, 3, {0, 1, 3}},
           SpreadCase{{10, 20}, 5, {0, 1}},
           SpreadCase{{10, 20, 30}, 1, {0}},
       }) {
    EXPECT_EQ(spread_evenly(c.positions, c.count), c.picked);
  }
}

}  // namespace
}  // namespace hapfine::prepare
