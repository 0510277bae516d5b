// The marker table beside a prepared input: its text, a round trip and the reader's errors.
#include "base/marker_table.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace hapfine
