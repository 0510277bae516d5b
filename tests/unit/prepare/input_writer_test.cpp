// The written input file: every item and table of a small data set, byte for byte, the
// genotype form, the derived step sizes and the limits of the case table.
#include "prepare/input_writer.h"

#include <gtest/gtest.h>

namespace hapfine::prepare {
namespace {

// Two markers 0.002 Morgans apart; one case individual with phased calls (A/G at marker 1,
// T/missing at marker 2); controls 3 A + 1 G at marker 1 and 4 T at marker 2.
PreparedData small_data() {
  // Each marker's case_alleles holds cases * ploidy entries, here 1 * 2, and the same index means
  // the same chromosome at every marker. Tests that change the number of cases have to refill
  // these vectors to match.
  PreparedData d;
  d.form = CaseForm::kHaplotypes;
  d.ploidy = 2;
  d.cases = 1;
  d.why_form = "phased";
  Site m1;
  m1.alleles = {"A", "G"};
  m1.control_counts = {3, 1};
  // Case alleles are 1-based indexes into alleles, so 1 is A and 2 is G. Read across both markers,
  // the chromosomes are 1 2 and 2 missing, which the writer turns into the rows "1 1 2" and "1 2
  // -1".
  m1.case_alleles = {1, 2};
  Site m2;
  m2.alleles = {"C", "T"};
  // The counts run parallel to alleles. C was seen in no control, so it gets no row in the control
  // table; T gives "4 -1 2".
  m2.control_counts = {0, 4};
  m2.case_alleles = {2, kMissing};
  m2.morgans = 0.002;
  d.markers = {m1, m2};
  return d;
}

// The comparison covers labels as well as values, so any change of wording, order or number format
// in the writer must be made here too. The reason in why_form ends the label of the first item.
TEST(PrepareInputWriter, HaplotypeInputByteForByte) {
  PreparedInputSettings settings;
  settings.seed = 3;
  std::string text;
  // The control table gets one row per allele with a nonzero count, marker by marker: 3 and 1 for
  // marker 1, then 4 for marker 2, with -1 at the other marker.
  ASSERT_TRUE(input_text(small_data(), settings, text).is_ok());
  // Steps: (500 - 10) / 50 = 9.8 and 0.002 / 25 = 8e-05; screen every 60000 / 10, file every 40000 / 400.
  EXPECT_EQ(
      text,
      "Data as genotypes (0 = haplotypes, 1 = genotypes): phased\n0\n"
      "Genetic model (0 = one chromosome of each case carries the mutation, 1 = both do; haplotype data are "
      "always 0)\n0\n"
      "Read old file (1 = chain 0 starts from the genealogy stored in inmat.txt)\n0\n"
      "Use fixed random seed (0 = from the clock, else negative; --seed N writes -N)\n-3\n"
      "# chromosomes (case chromosomes, each one haplotype row)\n2\n"
      "#loci per chromosome (markers, in map order; see the .markers.tsv file beside this one)\n2\n"
      "Numbers of haplotypes in the normal pop (count, then one allele per marker; each row here is the control "
      "count of one allele at one marker, -1 elsewhere, which gives the same allele frequencies whether or not "
      "the controls are phased)\n"
      "3 1 -1\n"
      "1 2 -1\n"
      "4 -1 2\n"
      "Map distance (Morgans from the first marker)\n0 0.002\n"
      "Run simulation (0 = analyse the data below)\n0\n"
      "Mutation location for simulated data (not used)\n0\n"
      "Mutation's low and high boundary (search interval, Morgans; whole region unless --search)\n0 0.002\n"
      "# simulation runs (independent chains; --chains)\n4\n"
      "Starting value for the mutation location (-99 = drawn in the search interval)\n-99\n"
      "Population growth rate (per generation; --growth-rate)\n0.05\n"
      "Proportion of population sampled (--sampled)\n0.01\n"
      "Iterate ancestral state, mutation age, mutation location, allele freq (1 = update each)\n1 1 1 1\n"
      "Flip all loci (0 = the haplotype moves change one marker at a time)\n0\n"
      "Adjustment level for tree, recdist, ancestral, and internal states, alleles (step sizes: age interval / 50 "
      "(--tree-step), search interval / 25 (--location-step), two redraw probabilities, frequency step)\n"
      "9.8 8e-05 0.2 0.2 0.02\n"
      "Burn-in iteration (--burnin)\n20000\n"
      "Iterations (--iterations)\n40000\n"
      "Screen and file updates, save acceptance props, save haplotypes, save individual haplotypes (screen every "
      "tenth of the run, file every --sample-every iterations)\n6000 100 1 1 1\n"
      "Number of histogram bars (--bars)\n20\n"
      "Alpha level for histogram (--alpha)\n0.05\n"
      "Mutation age (-99 = drawn within the boundaries)\n-99\n"
      "Mutation age boundaries (generations; --age LOW,HIGH)\n10 500\n"
      "Star genealogy (0 = no)\n0\n"
      "Loci for the root (starting ancestral haplotype; the sampler draws its own)\n1 1\n"
      "Patient haplo- or genotypes: (count, then one allele per marker; -1 = missing)\n"
      "1 1 2\n"
      "1 2 -1\n"
      "Use sequence weights (0 = every place in the search interval equally likely a priori)\n0\n");
}

// The same individual as one genotype line: its two chromosomes are joined marker by marker, 1
// with 2 and 2 with missing, giving "1/2 2/-1". A missing allele stays -1 inside the pair.
TEST(PrepareInputWriter, GenotypesOneLinePerCase) {
  PreparedData d = small_data();
  d.form = CaseForm::kGenotypesModel1;
  std::string text;
  ASSERT_TRUE(input_text(d, PreparedInputSettings{}, text).is_ok());
  // A value stands on the line before the next item's label, so each search string ties the value
  // to that following label. The first 1 marks genotype data, the second the model in which both
  // chromosomes carry the mutation.
  EXPECT_NE(text.find("\n1\nGenetic model"), std::string::npos);
  EXPECT_NE(text.find("\n1\nRead old file"), std::string::npos);
  EXPECT_NE(text.find("two alleles per marker; -1 = missing)\n1/2 2/-1\nUse sequence weights"), std::string::npos);
  // The count is still in chromosomes, not in lines: one case individual gives 2.
  EXPECT_NE(text.find("two per case individual)\n2\n"), std::string::npos);
}

TEST(PrepareInputWriter, SettingsOverrideTheDerivedValues) {
  PreparedInputSettings s;
  // With the search interval set, the location step comes from its width of 0.001 and not from the
  // whole region of 0.002.
  s.has_search = true;
  s.search_low = 0.0005;
  s.search_high = 0.0015;
  s.age_low = 20;
  s.age_high = 120;
  s.iterations = 100;
  s.burnin = 50;
  const DerivedSettings d = derive_settings(small_data(), s);
  EXPECT_DOUBLE_EQ(d.tree_step, 2.0);          // 100 / 50
  EXPECT_DOUBLE_EQ(d.location_step, 0.00004);  // 0.001 / 25
  EXPECT_EQ(d.screen_every, 15);               // 150 / 10
  EXPECT_EQ(d.sample_every, 1);                // 100 / 400, at least 1
  // The intervals stay as they were, so the derived values would still be 2, 0.00004 and 1. The
  // different numbers expected below can come only from the explicit settings.
  s.tree_step = 3;
  s.location_step = 0.0001;
  s.sample_every = 7;
  const DerivedSettings e = derive_settings(small_data(), s);
  EXPECT_DOUBLE_EQ(e.tree_step, 3);
  EXPECT_DOUBLE_EQ(e.location_step, 0.0001);
  EXPECT_EQ(e.sample_every, 7);
}

// The row limit applies to distinct haplotypes after merging, not to chromosomes: 1200 chromosomes
// with two haplotypes fit in two rows with a count of 600 each.
TEST(PrepareInputWriter, ManyChromosomesMergeIdenticalHaplotypes) {
  PreparedData d = small_data();
  d.cases = 600;  // 1200 chromosomes: more rows than the case table holds
  // The two entries from small_data must go first, or each marker would hold 1202 alleles for 1200
  // chromosomes.
  d.markers[0].case_alleles.clear();
  d.markers[1].case_alleles.clear();
  for (int c = 0; c < 1200; ++c) {
    // Even chromosomes get allele 1 and odd ones allele 2, while marker 2 is the same for all, so
    // exactly the haplotypes 1 2 and 2 2 arise.
    d.markers[0].case_alleles.push_back(c % 2 == 0 ? 1 : 2);
    d.markers[1].case_alleles.push_back(2);
  }
  std::string text;
  ASSERT_TRUE(input_text(d, PreparedInputSettings{}, text).is_ok());
  EXPECT_NE(text.find("-1 = missing)\n600 1 2\n600 2 2\nUse"), std::string::npos);

  // Eleven more markers spelling each chromosome's number in binary: 1200 different haplotypes do not fit.
  for (int bit = 0; bit < 11; ++bit) {
    Site m;
    m.alleles = {"A", "C"};
    // Bit 0 or 1 becomes allele 1 or 2; chromosome 5, binary 101, has allele 2 at bits 0 and 2.
    // Ten bits would tell only 1024 chromosomes apart, so eleven are needed for 1200.
    for (int c = 0; c < 1200; ++c) m.case_alleles.push_back(((c >> bit) & 1) + 1);
    d.markers.push_back(m);
  }
  EXPECT_EQ(input_text(d, PreparedInputSettings{}, text).text(),
            "the cases have 1200 different haplotypes; hapfine takes at most 1000\n");
}

TEST(PrepareInputWriter, AlleleLabelsStopAt498) {
  PreparedData d = small_data();
  // The message names the marker by its id, which small_data leaves unset.
  d.markers[1].id = "m2";
  // One allele above the limit; the two existing labels stay and 497 are added.
  d.markers[1].alleles.resize(499, "x");
  std::string text;
  EXPECT_EQ(input_text(d, PreparedInputSettings{}, text).text(),
            "marker m2 has 499 alleles; hapfine takes at most 498\n");
}

TEST(PrepareInputWriter, TooManyGenotypedCases) {
  PreparedData d = small_data();
  d.form = CaseForm::kGenotypesModel0;
  d.cases = 1001;
  // Two alleles for each of the 1001 cases. All are identical, so merging would leave a single
  // row; the refusal shows that genotyped cases are counted as individuals.
  for (Site& s : d.markers) s.case_alleles.assign(2002, 1);
  std::string text;
  EXPECT_EQ(input_text(d, PreparedInputSettings{}, text).text(),
            "there are 1001 cases; hapfine takes at most 1000 genotyped individuals\n");
}

TEST(PrepareInputWriter, NoControlCountsGiveAnEmptyTable) {
  PreparedData d = small_data();
  // Keeps one count per allele, all zero, so the table is empty for lack of controls and not for
  // lack of a vector.
  for (Site& s : d.markers) s.control_counts.assign(2, 0);
  std::string text;
  ASSERT_TRUE(input_text(d, PreparedInputSettings{}, text).is_ok());
  // With no rows to write, the table consists of a lone -99. A table that has rows, as in the
  // byte-for-byte test, goes straight on to the map distances without it.
  EXPECT_NE(text.find("are phased)\n-99\nMap distance"), std::string::npos);
}

}  // namespace
}  // namespace hapfine::prepare
