// Marker selection on the map, thinning, the atomic file writer and a whole run on a
// haplotype table.
#include "prepare/prepare_command.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "prepare/vcf_fixture.h"

namespace hapfine::prepare {
namespace {

// Checks how markers get their places in Morgans and what reaches the output files. The helper
// below builds a two-allele Site whose id is "m" plus its position, so an expected id such as
// m7000 points back to its input row. The first test sets the Morgans by hand and calls
// resolve_search; the second lets select_sites fill them in and passes the kept sites to
// thin_and_measure and then marker_rows. The last two write small tables to a scratch directory of
// their own and take run_prepare from options to files, once to success and once to a refusal.
Site site(long long bp, std::vector<long long> counts, long long missing = 0) {
  Site s;
  s.id = "m" + std::to_string(bp);
  s.pos_bp = bp;
  s.alleles = {"A", "G"};
  s.control_counts = std::move(counts);
  s.control_missing = missing;
  s.case_alleles = {1, 2};
  return s;
}

// Markers at 1000, 3000 and 9000 bp on chr7 on a map of 1 cM per 1000 bp from 0 at 0 bp:
// 0, 0.02 and 0.08 Morgans from the first.
TEST(PrepareSearch, PlacesTheIntervalFromTheFirstMarkerOrRefusesIt) {
  GeneticMap map;
  map.bp = {0, 10000};
  map.cm = {0, 10};
  std::vector<Site> markers;
  for (const auto& [bp, morgans] : {std::pair{1000LL, 0.0}, {3000LL, 0.02}, {9000LL, 0.08}}) {
    Site s = site(bp, {5, 5});
    s.chrom = "chr7";
    s.morgans = morgans;
    markers.push_back(s);
  }
  struct Case {
    const char* text;
    double low;             // when taken
    double high;
    // A null refusal marks an interval that is taken, and only then are low and high compared.
    const char* refusal;  // else, after "--search TEXT: "
  };
  // Base-pair ends go through the map and are then measured from the first marker, which itself
  // sits at 1 cM: 2000 bp is 2 cM, so 1 cM or 0.01 Morgans from it, and 5000 bp gives 0.04. An end
  // 1 bp past the last marker, as in 5000-9001, is refused and not clipped.
  for (const Case& c : {
           Case{"chr7:2000-5000", 0.01, 0.04, nullptr},
           Case{"7:1000-9000", 0, 0.08, nullptr},
           Case{"chr7:3000-", 0.02, 0.08, nullptr},
           Case{"0.01-0.05M", 0.01, 0.05, nullptr},
           Case{"1-8cM", 0.01, 0.08, nullptr},
           Case{"chr7:500-5000", 0, 0, "lies outside the markers, which span chr7:1000-9000 (hapfine searches only "
                                       "between the first and the last marker)"},
           Case{"chr7:5000-9001", 0, 0, "lies outside the markers, which span chr7:1000-9000 (hapfine searches only "
                                        "between the first and the last marker)"},
           Case{"chr7:117200000-117350000", 0, 0,
                "lies outside the markers, which span chr7:1000-9000 (hapfine searches only between the first and "
                "the last marker)"},
           Case{"chr8:2000-5000", 0, 0, "the markers are on chr7, not chr8 (they span chr7:1000-9000)"},
           Case{"chr7:2000-2000", 0, 0, "the genetic map puts no distance between its ends"},
           Case{"0.05-0.09M", 0, 0, "reaches beyond the last marker, at 0.08 Morgans from the first (hapfine "
                                    "searches only between the first and the last marker)"},
       }) {
    SearchRequest search;
    // The text has to parse in every case, so that a refusal below comes from resolve_search.
    // 2000-2000 is valid syntax, for example, and fails only once the map gives both ends the same
    // place.
    ASSERT_EQ(parse_search(c.text, search), "") << c.text;
    PreparedInputSettings run;
    const Status s = resolve_search(search, markers, map, run);
    if (c.refusal == nullptr) {
      ASSERT_TRUE(s.is_ok()) << s.text();
      EXPECT_TRUE(run.has_search);
      EXPECT_NEAR(run.search_low, c.low, 1e-12) << c.text;
      EXPECT_NEAR(run.search_high, c.high, 1e-12) << c.text;
    } else {
      // A refused search interval carries exit status 2.
      EXPECT_EQ(s.exit_status(), 2) << c.text;
      EXPECT_EQ(s.text(), std::string("--search ") + c.text + ": " + c.refusal + "\n");
      EXPECT_FALSE(run.has_search);
    }
  }
  PreparedInputSettings run;
  // A request that was never filled in is no error.
  ASSERT_TRUE(resolve_search(SearchRequest{}, markers, map, run).is_ok());
  EXPECT_FALSE(run.has_search);  // the whole map
}

TEST(PrepareSelection, FiltersThenPlacesOnTheMap) {
  // The map is flat from 500 to 5500 bp (1 cM) and rises to 2 cM at 6500 bp.
  GeneticMap map;
  map.bp = {500, 5500, 6500};
  map.cm = {1.0, 1.0, 2.0};
  // The filters act before the map does: the sites at 2000 and 3000 also lie on the flat 1 cM
  // stretch, but each is counted under its filter only, so same_map_position is 1 and not 3. The
  // site at 6000 is halfway up the rise, at 1.5 cM or 0.015 Morgans.
  std::vector<Site> sites = {
      site(1000, {8, 2}),     // kept at 1 cM
      site(2000, {19, 1}),    // MAF 0.05 < 0.1
      site(3000, {4, 4}, 4),  // 4 of 14 chromosomes missing > 0.2
      site(5000, {5, 5}),     // at 1 cM like the marker before
      site(6000, {6, 4}),     // kept at 1.5 cM
      site(7000, {5, 5}),     // beyond the map
  };
  const Selection s = select_sites(sites, map, 0.1, 0.2);
  // An assertion, because the lines below index both kept sites.
  ASSERT_EQ(s.kept.size(), 2u);
  EXPECT_EQ(s.kept[0].pos_bp, 1000);
  EXPECT_DOUBLE_EQ(s.kept[0].morgans, 0.01);
  EXPECT_DOUBLE_EQ(s.kept[1].morgans, 0.015);
  EXPECT_EQ(s.low_maf, 1);
  EXPECT_EQ(s.missing, 1);
  EXPECT_EQ(s.same_map_position, 1);
  EXPECT_EQ(s.off_map, 1);
  EXPECT_EQ(s.off_map_ids, (std::vector<std::string>{"m7000"}));

  // With two sites and a limit of 99 nothing is thinned out, which leaves the change of origin to
  // check: 0.015 - 0.01 = 0.005 Morgans.
  const std::vector<Site> thinned = thin_and_measure(s.kept, 99);
  EXPECT_DOUBLE_EQ(thinned[0].morgans, 0);
  EXPECT_DOUBLE_EQ(thinned[1].morgans, 0.005);
  const std::vector<MarkerRow> rows = marker_rows(thinned);
  EXPECT_EQ(rows[1].marker, 2);
  EXPECT_EQ(rows[1].id, "m6000");
  EXPECT_DOUBLE_EQ(rows[1].map_morgans, 0.005);
}

TEST(PrepareRun, HaplotypeTableGivesInputAndMarkerTable) {
  const std::string dir = fixture::scratch("run-tsv");
  // The cM column does not start at 0, so the expected distances show the shift to the first
  // marker: 0.1, 0.2 and 0.45 cM become 0, 0.001 and 0.0035 Morgans.
  fixture::write_text(dir + "/markers.tsv", "name\tpos_bp\tcM\nm1\t1000\t0.1\nm2\t2000\t0.2\nm3\t3000\t0.45\n");
  fixture::write_text(dir + "/haps.tsv",
                      "p1\tcase\t1\t2\t1\n"
                      "p2\tcase\t1\t2\t2\n"
                      "c1\tcontrol\t1\t1\t2\n"
                      "c2\tcontrol\t2\t2\t1\n");
  Options o;
  o.haplotypes = dir + "/haps.tsv";
  o.markers = dir + "/markers.tsv";
  o.output = dir + "/in.txt";
  o.min_maf = 0;
  Messages m;
  const Status s = run_prepare(o, m);
  ASSERT_TRUE(s.is_ok()) << s.text();
  EXPECT_EQ(m.summary, "wrote " + dir + "/in.txt and " + dir + "/in.txt.markers.tsv: 3 markers (of 3 that pass the " +
                           "filters), 2 case chromosomes as haplotypes, map length 0.0035 Morgans\n");
  // The two input tables name no chromosome, hence the "." in the chrom column.
  EXPECT_EQ(fixture::read_text(dir + "/in.txt.markers.tsv"),
            "marker\tid\tchrom\tpos_bp\tmap_morgans\talleles\n"
            "1\tm1\t.\t1000\t0\t1=1,2=2\n"
            "2\tm2\t.\t2000\t0.001\t1=1,2=2\n"
            "3\tm3\t.\t3000\t0.0035\t1=1,2=2\n");
  const std::string input = fixture::read_text(dir + "/in.txt");
  EXPECT_NE(input.find("Map distance (Morgans from the first marker)\n0 0.001 0.0035\n"), std::string::npos);
  // Each haplotype line is a 1 followed by the alleles of one case row. Matching on to "Use" shows
  // that nothing follows the two case rows, so the control rows are not written as haplotypes.
  EXPECT_NE(input.find("-1 = missing)\n1 1 2 1\n1 1 2 2\nUse"), std::string::npos);
}

TEST(PrepareRun, FailureWritesNoFiles) {
  const std::string dir = fixture::scratch("run-fail");
  fixture::write_text(dir + "/markers.tsv", "m1\t1000\t0.1\nm2\t2000\t0.2\n");
  // Every marker is monomorphic in the controls: nothing passes the default --min-maf.
  fixture::write_text(dir + "/haps.tsv", "p1\tcase\t1\t2\nc1\tcontrol\t1\t1\n");
  Options o;
  o.haplotypes = dir + "/haps.tsv";
  o.markers = dir + "/markers.tsv";
  o.output = dir + "/in.txt";
  Messages m;
  const Status s = run_prepare(o, m);
  // Both markers have a frequency of 0 among the controls, below the default of 0.05, and the
  // count in the message is taken after the filters.
  EXPECT_EQ(s.text(), "only 0 of 2 markers pass the filters; hapfine needs at least 2\n");
  // Neither the input nor its marker table may be left behind by a run that fails.
  EXPECT_FALSE(std::filesystem::exists(dir + "/in.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/in.txt.markers.tsv"));
  // The warnings are filled in even though the run fails, so the user can see which filter took
  // the markers.
  EXPECT_EQ(m.warnings, (std::vector<std::string>{
                            "2 marker(s) left out: minor allele frequency in the controls below 0.05 (--min-maf)"}));
}

}  // namespace
}  // namespace hapfine::prepare
