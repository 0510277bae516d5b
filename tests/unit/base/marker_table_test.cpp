// The marker table beside a prepared input: its text, a round trip and the reader's errors.
#include "base/marker_table.h"

#include <gtest/gtest.h>

#include <cmath>

namespace hapfine {
namespace {

std::vector<MarkerRow> two_rows() {
  return {{1, "rs1", "chr7", 117000000, 0, {"A", "G"}},
          {2, "chr7:117050000", "chr7", 117050000, 0.0006, {"C", "T", "G"}}};
}

TEST(MarkerTable, TextHasHeaderAndLabelledAlleles) {
  EXPECT_EQ(marker_table_text(two_rows()),
            "marker\tid\tchrom\tpos_bp\tmap_morgans\talleles\n"
            "1\trs1\tchr7\t117000000\t0\tA=1,G=2\n"
            "2\tchr7:117050000\tchr7\t117050000\t0.0006\tC=1,T=2,G=3\n");
  EXPECT_EQ(marker_table_path("cf_region.txt"), "cf_region.txt.markers.tsv");
}

TEST(MarkerTable, RoundTrip) {
  std::vector<MarkerRow> rows;
  ASSERT_TRUE(parse_marker_table("t.tsv", marker_table_text(two_rows()), rows).is_ok());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].id, "chr7:117050000");
  EXPECT_EQ(rows[1].pos_bp, 117050000);
  EXPECT_DOUBLE_EQ(rows[1].map_morgans, 0.0006);
  EXPECT_EQ(rows[1].alleles, (std::vector<std::string>{"C", "T", "G"}));
}

TEST(MarkerTable, ReaderErrorsNameTheLine) {
  const std::string header = "marker\tid\tchrom\tpos_bp\tmap_morgans\talleles\n";
  struct Case {
    std::string text;
    std::string message;
  };
  for (const Case& c : {
           Case{"marker id\n",
                "t.tsv line 1: expected the header \"marker\tid\tchrom\tpos_bp\tmap_morgans\talleles\"\n"},
           Case{header + "1\trs1\tchr7\t5\t0\n", "t.tsv line 2: expected 6 tab-separated fields, found 5\n"},
           Case{header + "2\trs1\tchr7\t5\t0\tA=1\n", "t.tsv line 2: the marker number should be 1, not \"2\"\n"},
           Case{header + "1\trs1\tchr7\tx\t0\tA=1\n", "t.tsv line 2: bad position \"x\"\n"},
           Case{header + "1\trs1\tchr7\t5\tnan\tA=1\n", "t.tsv line 2: bad map position \"nan\"\n"},
           Case{header + "1\trs1\tchr7\t5\t0\tA=2\n",
                "t.tsv line 2: allele 1 should be written NAME=1, found \"A=2\"\n"},
           Case{"", "t.tsv line 1: the file is empty\n"},
       }) {
    std::vector<MarkerRow> rows;
    EXPECT_EQ(parse_marker_table("t.tsv", c.text, rows).text(), c.message);
  }
}

struct GenomeCase {
  const char* name;
  std::vector<double> map;
  std::vector<long long> bp;
  double position;
  SharedMapPosition shared;
  bool known;
  long long bp_at;    // when known
  int beyond_marker;  // when not
  double beyond_morgans;
};

TEST(MarkerTable, GenomePositionInterpolatesBetweenNeighboursAndNamesTheEndBeyond) {
  // 1 cM per 100 kb from 117 Mb on, then a marker at the same map position as the third.
  const std::vector<double> map = {0, 0.005, 0.01, 0.02, 0.03};
  const std::vector<long long> bp = {117000000, 117050000, 117100000, 117200000, 117300000};
  const std::vector<double> tied = {0, 0.01, 0.01, 0.02};
  const std::vector<long long> tied_bp = {1000, 2000, 3000, 5000};
  constexpr auto kFirst = SharedMapPosition::kFirst;
  constexpr auto kLast = SharedMapPosition::kLast;
  const GenomeCase cases[] = {
      // 0.0125 is a quarter of the way from 0.01 to 0.02: 117,100,000 + 100,000 / 4.
      {"inside an interval", map, bp, 0.0125, kFirst, true, 117125000, 0, 0},
      // 0.001 of 0.005 past 0: 117,000,000 + 50,000 / 5.
      {"inside the first interval", map, bp, 0.001, kFirst, true, 117010000, 0, 0},
      // Rounded to the nearest base pair: 1/3 of 50,000 is 16,666.67.
      {"rounded", map, bp, 0.005 + 0.005 / 3, kFirst, true, 117066667, 0, 0},
      {"on a marker", map, bp, 0.02, kFirst, true, 117200000, 0, 0},
      {"on the first marker", map, bp, 0, kFirst, true, 117000000, 0, 0},
      {"on the last marker", map, bp, 0.03, kLast, true, 117300000, 0, 0},
      {"beyond the first marker", map, bp, -0.002, kFirst, false, 0, 1, 0.002},
      {"beyond the last marker", map, bp, 0.0335, kFirst, false, 0, 5, 0.0035},
      // Markers 2 and 3 share 0.01: exactly there a point takes the first, an upper bound the last.
      {"at two markers, the first", tied, tied_bp, 0.01, kFirst, true, 2000, 0, 0},
      {"at two markers, the last", tied, tied_bp, 0.01, kLast, true, 3000, 0, 0},
      // Left of them from marker 1 to marker 2; right of them from marker 3 to marker 4.
      {"left of two tied markers", tied, tied_bp, 0.005, kFirst, true, 1500, 0, 0},
      {"right of two tied markers", tied, tied_bp, 0.015, kFirst, true, 4000, 0, 0},
      {"every marker at one position", {0.01, 0.01}, {100, 200}, 0.01, kLast, true, 200, 0, 0},
      {"one marker, beyond it", {0.01}, {100}, 0.004, kFirst, false, 0, 1, 0.006},
      // A map out of order: sorted, 0.015 lies halfway from marker 3 (0.01) to marker 1 (0.02).
      {"a map out of order", {0.02, 0, 0.01}, {3000, 1000, 2000}, 0.015, kFirst, true, 2500, 0, 0},
      {"a map out of order, beyond", {0.02, 0, 0.01}, {3000, 1000, 2000}, 0.025, kFirst, false, 0, 1, 0.005},
      {"no markers", {}, {}, 0.01, kFirst, false, 0, 0, 0},
      {"no number", map, bp, NAN, kFirst, false, 0, 0, 0},
      {"base pairs of other markers", map, {1, 2}, 0.01, kFirst, false, 0, 0, 0},
  };
  for (const GenomeCase& c : cases) {
    const GenomePosition g = genome_position(c.map, c.bp, c.position, c.shared);
    EXPECT_EQ(g.known, c.known) << c.name;
    if (c.known) {
      EXPECT_EQ(g.bp, c.bp_at) << c.name;
    } else {
      EXPECT_EQ(g.beyond_marker, c.beyond_marker) << c.name;
      EXPECT_NEAR(g.beyond_morgans, c.beyond_morgans, 1e-12) << c.name;
    }
  }
}

}  // namespace
}  // namespace hapfine
