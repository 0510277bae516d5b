// Genetic maps: the accepted layouts, interpolation between entries with hand-computed
// positions, the constant rate and the errors with their line numbers.
#include "prepare/genetic_map.h"

#include <gtest/gtest.h>

namespace hapfine::prepare {
namespace {

// Entries 1000 bp at 0.5 cM, 3000 at 1.5, 7000 at 1.5 (no recombination), 9000 at 3.5.
const char* kTwoColumns = "1000 0.5\n3000 1.5\n7000 1.5\n9000 3.5\n";

// The table has no chromosome column, yet a chromosome name is still passed and the parse must
// succeed. The queries take in both end entries, so the range is tested as closed: 1000 and 9000
// have positions of their own.
TEST(PrepareGeneticMap, InterpolatesLinearlyBetweenEntries) {
  GeneticMap map;
  ASSERT_TRUE(parse_genetic_map("m.txt", kTwoColumns, "7", map).is_ok());
  struct Case {
    long long bp;
    double cm;
  };
  // 2000 is halfway from 0.5 to 1.5; 2500 three quarters; 5000 in the flat stretch;
  // 8500 three quarters of the way from 1.5 to 3.5.
  for (const Case c :
       {Case{1000, 0.5}, Case{2000, 1.0}, Case{2500, 1.25}, Case{5000, 1.5}, Case{8500, 3.0}, Case{9000, 3.5}}) {
    // Starts at -1, which no case expects, so a lookup that reported success without writing its
    // result would fail the comparison.
    double cm = -1;
    ASSERT_TRUE(map_position_cm(map, c.bp, cm)) << c.bp;
    EXPECT_DOUBLE_EQ(cm, c.cm) << c.bp;
  }
  double cm = 0;
  // One base pair outside either end must be refused, neither extrapolated along the nearest slope
  // nor clamped to the end value.
  EXPECT_FALSE(map_position_cm(map, 999, cm));
  EXPECT_FALSE(map_position_cm(map, 9001, cm));
}

// With a constant rate the distance counts from position 0 of the chromosome: 117000000 / 1000000
// * 1.2 = 140.4. No entries bound the lookup here, unlike the table above.
TEST(PrepareGeneticMap, ConstantRate) {
  const GeneticMap map = constant_rate_map(1.2);
  double cm = 0;
  ASSERT_TRUE(map_position_cm(map, 117000000, cm));
  EXPECT_DOUBLE_EQ(cm, 140.4);  // 117 Mb at 1.2 cM/Mb
}

// One map text and the entries it must leave behind. The vectors bp and cm run in parallel, one
// element per kept row. The name becomes the suffix of the generated test's name, so it has to be
// unique and may hold only letters, digits and underscores.
struct LayoutCase {
  const char* name;
  const char* text;
  std::vector<long long> bp;
  std::vector<double> cm;
};

class PrepareMapLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(PrepareMapLayout, ReadsPositionsAndCentimorgans) {
  GeneticMap map;
  // The chromosome is asked for as "chr7" while the plink and eagle rows write "7", so these cases
  // also require the prefix not to matter when rows are matched.
  const Status s = parse_genetic_map("map", GetParam().text, "chr7", map);
  ASSERT_TRUE(s.is_ok()) << s.text();
  // Whole vectors are compared, so a skipped row must leave nothing in either one, and a repeated
  // position must leave a single entry. Exact equality of the cM values works because all the
  // expected numbers are exact in binary.
  EXPECT_EQ(map.bp, GetParam().bp);
  EXPECT_EQ(map.cm, GetParam().cm);
}

// Without a cumulative column, cM is summed from 0 at the first kept position. In the
// repeated-position case the second rate at 1000000 takes over, because the first one spans no
// distance: 1 cM/Mb over 1 Mb gives 1, then rate 0 over the next 1 Mb leaves it at 1.
INSTANTIATE_TEST_SUITE_P(
    Layouts, PrepareMapLayout,
    ::testing::Values(
        // PLINK .map: chrom id cM bp; other chromosomes and negative (excluded) positions skipped.
        LayoutCase{"plink", "7 rs1 0.5 1000\n6 rs9 9 5\n7 rs2 1.5 3000\n7 rs3 2 -1\n", {1000, 3000}, {0.5, 1.5}},
        LayoutCase{"hapmap",
                   "Chromosome\tPosition(bp)\tRate(cM/Mb)\tMap(cM)\nchr7\t1000\t0.3\t0.5\nchr7\t3000\t0.5\t1.5\n",
                   {1000, 3000},
                   {0.5, 1.5}},
        LayoutCase{"thousand_genomes",
                   "position COMBINED_rate(cM/Mb) Genetic_Map(cM)\n1000 0.3 0.5\n3000 0.5 1.5\n",
                   {1000, 3000},
                   {0.5, 1.5}},
        LayoutCase{"eagle",
                   "chr position COMBINED_rate(cM/Mb) Genetic_Map(cM)\n7 1000 0.3 0.5\n8 2000 1 1\n7 3000 0.5 1.5\n",
                   {1000, 3000},
                   {0.5, 1.5}},
        // HapMap rates without the Map(cM) column: the rate of a row holds up to the next row,
        // 0.5 cM/Mb over 2 Mb, then 2 cM/Mb over 1 Mb; chr8 is passed over, the last rate unused.
        LayoutCase{"hapmap_rates_only",
                   "Chromosome\tPosition(bp)\tRate(cM/Mb)\nchr7\t1000000\t0.5\nchr8\t2000000\t9\n"
                   "chr7\t3000000\t2\nchr7\t4000000\t7\n",
                   {1000000, 3000000, 4000000},
                   {0, 1, 3}},
        LayoutCase{"rates_only_repeated_position",
                   "position rate\n1000000 5\n1000000 1\n2000000 0\n3000000 1\n",
                   {1000000, 2000000, 3000000},
                   {0, 1, 1}},
        LayoutCase{"two_columns_windows_line_ends", "1000 0.5\r\n3000 1.5\r\n", {1000, 3000}, {0.5, 1.5}},
        LayoutCase{"repeated_position_same_cm", "1000 0.5\n1000 0.5\n3000 1.5\n", {1000, 3000}, {0.5, 1.5}}),
    [](const ::testing::TestParamInfo<LayoutCase>& p) { return std::string(p.param.name); });

// A text that must be refused and the complete message, with its closing newline.
struct ErrorCase {
  const char* text;
  const char* message;
};

TEST(PrepareGeneticMap, ErrorsNameTheFileAndLine) {
  for (const ErrorCase& c : {
           ErrorCase{"1000 0.5\n900 0.6\n", "map.txt line 2: positions should be in increasing order\n"},
           ErrorCase{"1000 0.5\n2000 0.4\n", "map.txt line 2: cM values should not decrease along the chromosome\n"},
           ErrorCase{"1000 0.5\n2000 0.5 3\n", "map.txt line 2: expected 2 columns, found 3\n"},
           ErrorCase{"1000 0.5\n2000 x\n", "map.txt line 2: bad cM value \"x\"\n"},
           ErrorCase{"1000 0.5\n1000 0.6\n", "map.txt line 2: position 1000 has two cM values\n"},
           ErrorCase{"name kb\n1 2\n",
                     "map.txt line 1: not a genetic map: expected a PLINK .map file or a table with a position (bp) "
                     "and a cumulative cM column or a rate (cM/Mb) column\n"},
           ErrorCase{"pos rate\n1000 0.5\n2000 x\n", "map.txt line 3: bad rate \"x\" (cM/Mb, at least 0)\n"},
           ErrorCase{"pos rate\n1000 -1\n", "map.txt line 2: bad rate \"-1\" (cM/Mb, at least 0)\n"},
           ErrorCase{"pos rate\n2000 1\n1000 1\n", "map.txt line 3: positions should be in increasing order\n"},
           ErrorCase{"6 rs1 0.5 1000\n",
                     "map.txt: no map entries for chromosome chr7 (the map holds other chromosomes "
                     "only)\n"},
           ErrorCase{"", "map.txt: no map entries for chromosome chr7\n"},
       }) {
    // A new map for each text, so entries read before one failure cannot influence the next case.
    GeneticMap map;
    const Status s = parse_genetic_map("map.txt", c.text, "chr7", map);
    EXPECT_EQ(s.exit_status(), 1) << c.text;
    EXPECT_EQ(s.text(), c.message);
  }
}

// An empty chromosome name means no choice was made, so the rows themselves must agree. "chr7" and
// "7" count as the same chromosome and both rows are kept; 8 after 7 is a conflict, reported at
// the row where it appears.
TEST(PrepareGeneticMap, WithoutAChromosomeTheMapMustHoldOne) {
  GeneticMap map;
  ASSERT_TRUE(parse_genetic_map("m.map", "chr7 a 0.5 1000\n7 b 1.5 3000\n", "", map).is_ok());
  EXPECT_EQ(map.bp, (std::vector<long long>{1000, 3000}));
  EXPECT_EQ(parse_genetic_map("m.map", "7 a 0.5 1000\n8 b 1.5 3000\n", "", map).text(),
            "m.map line 2: the map holds more than one chromosome (7 and 8); choose one with --region\n");
}

TEST(PrepareGeneticMap, MissingFileIsNamed) {
  GeneticMap map;
  // This call takes a path and opens it, while parse_genetic_map gets the text itself and uses its
  // first argument as the name in messages. The directory does not exist either, so the open must
  // fail.
  const Status s = read_genetic_map("/nonexistent/map.txt", "7", map);
  EXPECT_EQ(s.text(), "cannot open /nonexistent/map.txt\n");
}

}  // namespace
}  // namespace hapfine::prepare
