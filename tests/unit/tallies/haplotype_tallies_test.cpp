// The haplotype tallies: counting, first-seen order among equal counts, full tables, and
// the three file formats.
#include "tallies/haplotype_tallies.h"

#include <gtest/gtest.h>

namespace hapfine {
namespace {

// A matrix whose leaves carry the given haplotypes; the last n - 1 rows are ancestors.
GenealogyMatrix with_leaves(const std::vector<std::vector<double>>& haplotypes, bool individual = false,
                            bool partner = false) {
  MatrixShape s;
  s.nchrom = static_cast<int>(haplotypes.size());
  s.nloci = static_cast<int>(haplotypes[0].size());
  s.TOTLOCI = s.nloci;
  s.has_individual = individual;
  s.has_partner = partner;
  s.TMAT = 7 + (individual ? 1 : 0) + (partner ? 1 : 0);
  GenealogyMatrix m(s);
  for (int r = 0; r < m.rows(); ++r) {
    if (r >= s.nchrom) {
      m.at(r, kFirstChild) = 0;
      for (int j = 0; j < s.nloci; ++j) m.allele(r, j) = 9;
      continue;
    }
    for (int j = 0; j < s.nloci; ++j) m.allele(r, j) = haplotypes[r][j];
  }
  return m;
}

TEST(PopulationTally, SharesOfEverythingCounted) {
  HaplotypeTallies t(with_leaves({{2, 1, 4}, {1, 1, 1}, {2, 1, 4}, {1, 1, 1}}).shape(), true, false);
  // 30 of 120 leaves carry 2 1 4: fifteen tallies with two leaves of 2 1 4 and two of
  // 1 1 1, then fifteen tallies of four leaves of 3 3 3. Equal counts: first seen first.
  TextOut out;
  for (int k = 0; k < 15; ++k) tally_population(t, with_leaves({{2, 1, 4}, {1, 1, 1}, {2, 1, 4}, {1, 1, 1}}));
  for (int k = 0; k < 14; ++k) tally_population(t, with_leaves({{3, 3, 3}, {3, 3, 3}, {3, 3, 3}, {3, 3, 3}}));
  tally_population(t, with_leaves({{3, 3, 3}, {3, 3, 3}, {3, 3, 3}, {3, 3, 3}}));
  write_population_tallies(t, out);
  EXPECT_EQ(out.text(), "60 0.5 3 3 3 \n30 0.25 2 1 4 \n30 0.25 1 1 1 \n");
}

TEST(PopulationTally, EqualCountsKeepTheOrderFirstSeenAndImputedAllelesCountAsKnown) {
  HaplotypeTallies t(with_leaves({{1, 2}, {2, 1}}).shape(), true, false);
  TextOut out;
  tally_population(t, with_leaves({{1, 2}, {2, 1}, {-1, 2}}));
  write_population_tallies(t, out);
  EXPECT_EQ(out.text(), "2 0.666667 1 2 \n1 0.333333 2 1 \n");
  TextOut final_tally;
  haplosave3(with_leaves({{2, 1}, {1, 2}, {1, -3}, {1, 3}, {2, 1}, {2, 1}, {2, 1}}), final_tally);
  EXPECT_EQ(final_tally.text(), "4 2 1 \n2 1 3 \n1 1 2 \n");
}

TEST(PopulationTally, WritingCountsNothing) {
  // The sampler counts at its file intervals and the run writes once at the end: a write
  // leaves every count as it was, so a second write gives the same lines.
  HaplotypeTallies t(with_leaves({{1, 2}, {2, 1}}).shape(), true, false);
  tally_population(t, with_leaves({{2, 1}, {1, 2}, {1, 2}}));
  TextOut first, second;
  write_population_tallies(t, first);
  write_population_tallies(t, second);
  EXPECT_EQ(first.text(), "2 0.666667 1 2 \n1 0.333333 2 1 \n");
  EXPECT_EQ(second.text(), first.text());
  EXPECT_EQ(t.hapstate.used, 2);
}

TEST(PopulationTally, AFullTableChangesNoCount) {
  std::vector<std::vector<double>> distinct;
  for (int a = 1; a <= sizething; ++a) distinct.push_back({static_cast<double>(a)});
  HaplotypeTallies t(with_leaves(distinct).shape(), true, false);
  tally_population(t, with_leaves(distinct));
  EXPECT_EQ(t.hapstate.used, sizething);
  EXPECT_EQ(t.population_uncounted, 0);
  tally_population(t, with_leaves(distinct));  // full: not even matching rows count
  EXPECT_EQ(t.hapstate.row(0)[0], 1);
  EXPECT_EQ(t.population_uncounted, sizething);
}

TEST(PopulationTally, FinalGenealogyWithMoreHaplotypesThanATallyHolds) {
  std::vector<std::vector<double>> distinct;
  for (int a = 1; a <= sizething + 5; ++a) distinct.push_back({static_cast<double>(a % 400 + 1), static_cast<double>(a / 400 + 1)});
  TextOut out;
  haplosave3(with_leaves(distinct), out);
  EXPECT_EQ(std::count(out.text().begin(), out.text().end(), '\n'), sizething + 5);
}

TEST(IndividualTally, BlocksPerIndividual) {
  auto leaves = [](double second) {
    GenealogyMatrix m = with_leaves({{1, 1}, {2, 2}, {3, 3}, {1, second}}, true);
    for (int r = 0; r < 4; ++r) m.at(r, m.shape().individual_column()) = r;
    return m;
  };
  HaplotypeTallies t(leaves(2).shape(), false, true);
  TextOut out;
  for (int k = 0; k < 8; ++k) tally_individuals(t, leaves(2));
  for (int k = 0; k < 3; ++k) tally_individuals(t, leaves(-3));
  tally_individuals(t, leaves(2));
  write_individual_tallies(t, out);
  EXPECT_EQ(out.text(), "1 12 1 1 1 \n\n2 12 1 2 2 \n\n3 12 1 3 3 \n\n4 9 0.75 1 2 \n4 3 0.25 1 3 \n\n");
}

TEST(IndividualTally, PartnersFormOneKeyFromTheLowerLabel) {
  GenealogyMatrix m = with_leaves({{1, 2}, {3, 4}, {5, 6}, {7, 8}}, true, true);
  const int pairs[][2] = {{0, 2}, {1, 3}};
  for (int d = 0; d < 2; ++d) {
    for (int k = 0; k < 2; ++k) {
      m.at(pairs[d][k], kPartner) = pairs[d][1 - k];
      m.at(pairs[d][k], m.shape().individual_column()) = d;
    }
  }
  HaplotypeTallies t(m.shape(), false, true);
  TextOut out;
  tally_individuals(t, m);
  write_individual_tallies(t, out);
  EXPECT_EQ(out.text(), "1 1 1 1 2 5 6 \n\n2 1 1 3 4 7 8 \n\n");
}

}  // namespace
}  // namespace hapfine
