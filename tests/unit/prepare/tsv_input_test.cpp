// The plain haplotype table and its marker table.
#include "prepare/tsv_input.h"

#include <gtest/gtest.h>

namespace hapfine::prepare {
namespace {

// Parses the two tables from strings, in the order in which they depend on each other. The marker
// table gives the MapEntry rows, and these tell parse_haplotype_table how many allele columns to
// expect and which id and position each Site gets. Alleles are then numbered from 1 in sorted
// order, controls are reduced to counts per label and cases keep one label per chromosome. Errors
// are compared as whole messages, with the line where one row is at fault.
TEST(PrepareTsvInput, MarkerPositionsWithAndWithoutCentimorgans) {
  std::vector<MapEntry> e;
  ASSERT_TRUE(parse_marker_positions("m.tsv", "name\tpos_bp\tcM\nm1\t100\t0\nm2\t2100\t0.5\n", e).is_ok());
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[1].name, "m2");
  EXPECT_EQ(e[1].pos_bp, 2100);
  EXPECT_TRUE(e[1].has_cm);
  EXPECT_DOUBLE_EQ(e[1].cm, 0.5);
  ASSERT_TRUE(parse_marker_positions("m.tsv", "m1\t100\nm2\t2100\n", e).is_ok());
  // This entry had a cM value after the first call, so the second call replaced the list.
  EXPECT_FALSE(e[0].has_cm);
}

TEST(PrepareTsvInput, MarkerPositionErrors) {
  std::vector<MapEntry> e;
  // Equal positions are refused as well as falling ones, while for cM values only a decrease is an
  // error.
  EXPECT_EQ(parse_marker_positions("m.tsv", "m1\t100\nm2\t100\n", e).text(),
            "m.tsv line 2: positions should be increasing\n");
  EXPECT_EQ(parse_marker_positions("m.tsv", "m1\t100\t1\nm2\t200\n", e).text(),
            "m.tsv line 2: every row or none should give a cM value\n");
  EXPECT_EQ(parse_marker_positions("m.tsv", "m1\t100\t1\nm2\t200\t0.5\n", e).text(),
            "m.tsv line 2: cM values should not decrease\n");
  EXPECT_EQ(parse_marker_positions("m.tsv", "m1\t100\nm2\tx\n", e).text(), "m.tsv line 2: bad position \"x\"\n");
  EXPECT_EQ(parse_marker_positions("m.tsv", "m1\t100\t1\t2\n", e).text(),
            "m.tsv line 1: expected NAME, POS_BP and optionally CM, tab-separated; found 4 fields\n");
  // A header alone is not taken for a marker.
  EXPECT_EQ(parse_marker_positions("m.tsv", "name\tpos\n", e).text(), "m.tsv: no markers\n");
}

TEST(PrepareTsvInput, HaplotypeTableGivesLabelsCountsAndCaseChromosomes) {
  const std::vector<MapEntry> markers = {{"m1", 100, false, 0}, {"m2", 200, false, 0}};
  // m1 has alleles 10 and 2 (numbers: sorted numerically, so 2 is label 1); m2 has G and A.
  const char* text =
      "name\tstatus\tm1\tm2\n"
      "p1\tcase\t10\tG\n"
      "p2\t2\t2\t.\n"
      "c1\tcontrol\t2\tA\n"
      "c2\t1\t10\tA\n"
      "c3\tcontrol\t2\tNA\n";
  std::vector<Site> sites;
  int chromosomes = 0;
  ASSERT_TRUE(parse_haplotype_table("h.tsv", text, markers, sites, chromosomes).is_ok());
  // Only the case rows are counted, p1 and p2, where status 2 means the same as "case".
  EXPECT_EQ(chromosomes, 2);
  ASSERT_EQ(sites.size(), 2u);
  EXPECT_EQ(sites[0].alleles, (std::vector<std::string>{"2", "10"}));
  // The controls carry 2, 10 and 2 at m1, which makes two of label 1 and one of label 2.
  EXPECT_EQ(sites[0].control_counts, (std::vector<long long>{2, 1}));
  EXPECT_EQ(sites[0].case_alleles, (std::vector<int>{2, 1}));
  EXPECT_EQ(sites[1].alleles, (std::vector<std::string>{"A", "G"}));
  // G is seen only in a case, yet it keeps its label with a control count of 0. The NA of c3 goes
  // to control_missing and not into these counts.
  EXPECT_EQ(sites[1].control_counts, (std::vector<long long>{2, 0}));
  EXPECT_EQ(sites[1].control_missing, 1);
  EXPECT_EQ(sites[1].case_alleles, (std::vector<int>{2, kMissing}));
  EXPECT_EQ(sites[1].id, "m2");
  EXPECT_EQ(sites[1].pos_bp, 200);
}

TEST(PrepareTsvInput, HaplotypeTableErrors) {
  const std::vector<MapEntry> markers = {{"m1", 100, false, 0}, {"m2", 200, false, 0}};
  struct Case {
    const char* text;
    const char* message;
  };
  // With two markers a row has four fields. The last two cases hold valid rows and fail only at
  // the end of the table, because one of the groups is empty.
  for (const Case& c : {
           Case{"p1\tcase\t1\t2\np2\tcase\t1\n",
                "h.tsv line 2: expected NAME, STATUS and 2 alleles (one per marker of the marker table); found 3 "
                "fields\n"},
           Case{"p1\tcase\t1\t2\np2\tsick\t1\t1\n",
                "h.tsv line 2: status \"sick\" should be case, control, 2 (case) or 1 (control)\n"},
           Case{"p1\tcontrol\t1\t2\n", "h.tsv: no case chromosomes\n"},
           Case{"p1\tcase\t1\t2\n", "h.tsv: no control chromosomes\n"},
       }) {
    std::vector<Site> sites;
    int n = 0;
    EXPECT_EQ(parse_haplotype_table("h.tsv", c.text, markers, sites, n).text(), c.message);
  }
}

}  // namespace
}  // namespace hapfine::prepare
