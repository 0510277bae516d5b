// The missing alleles of each tallied individual, read from the log's echo of the data.
#include "report/data_echo.h"

#include <gtest/gtest.h>

namespace hapfine::report {
namespace {

// The log holds a single entry, so the caption and the rows passed in are all the echo that
// missing_alleles can find.
RunLog log_with(bool genotypes, int loci, const std::string& caption, std::vector<std::string> rows) {
  RunLog log;
  log.settings.genotypes = genotypes;
  log.settings.loci = loci;
  log.entries.push_back({caption, std::move(rows), 1});
  return log;
}

TEST(ReportDataEcho, ExpandsHaplotypeRowsByTheirCounts) {
  // Each row is a count and then one allele per locus, -1 for a missing one. Counts 3, 1 and 2
  // give six individuals: indices 0 to 2, index 3, and indices 4 and 5.
  const RunLog log = log_with(false, 2, "Haplotype frequencies", {"3 1 1 ", "1 2 -1 ", "2 -1 -1 "});
  const auto flags = missing_alleles(log);
  ASSERT_EQ(flags.size(), 6u);
  EXPECT_EQ(flags[0], (std::vector<bool>{false, false}));
  EXPECT_EQ(flags[2], (std::vector<bool>{false, false}));
  EXPECT_EQ(flags[3], (std::vector<bool>{false, true}));
  EXPECT_EQ(flags[4], (std::vector<bool>{true, true}));
  EXPECT_EQ(flags[5], (std::vector<bool>{true, true}));
}

TEST(ReportDataEcho, FlagsAGenotypesMissingMarkerInBothHalves) {
  // A genotype row has no count: three alleles of one half, then three of the other. The -1 at
  // index 2 also flags index 5, the same marker's other allele, although that one reads 1.
  const RunLog log = log_with(true, 3, "Genotype frequencies", {"1 1 2 1 2 1 ", "2 1 -1 2 1 1 "});
  const auto flags = missing_alleles(log);
  ASSERT_EQ(flags.size(), 2u);
  EXPECT_EQ(flags[0], std::vector<bool>(6, false));
  EXPECT_EQ(flags[1], (std::vector<bool>{false, false, true, false, false, true}));
}

TEST(ReportDataEcho, GivesNothingForAnEchoItCannotRead) {
  // An allele short of the two loci.
  EXPECT_TRUE(missing_alleles(log_with(false, 2, "Haplotype frequencies", {"3 1 "})).empty());
  EXPECT_TRUE(missing_alleles(log_with(false, 2, "Haplotype frequencies", {"3 1 x"})).empty());
  EXPECT_TRUE(missing_alleles(log_with(false, 2, "Sequence data", {"3 1 1"})).empty());
  EXPECT_TRUE(missing_alleles(log_with(true, 2, "Genotype frequencies", {"1 1 1"})).empty());
}

}  // namespace
}  // namespace hapfine::report
