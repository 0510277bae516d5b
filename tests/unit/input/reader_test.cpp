// The reader's derived values and overrides, its random draws and the frequency tables.
#include "input/reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "../test_inputs.h"

namespace hapfine {
namespace {

using testing_support::genotype_example;
using testing_support::haplotype_example;

// Everything one run of readdata3 leaves behind, kept by value so that a test can look at the
// status, the filled run and both outputs after the scanner and the streams are gone.
struct ReadResult {
  Status status;
  RunInput run;
  std::string log;
  std::string screen;
  // Kept as the reading left it, so that a test can tell how many draws were made by comparing the
  // next number with that of a replayed stream.
  RandomStream rng;
};

// Gives the text to readdata3 with fresh outputs and a fresh stream. The status is handed back
// unchecked, because some tests want a refusal; a test that goes on to use the run must assert the
// status first.
ReadResult read(const std::string& text) {
  ReadResult r;
  Scanner in(text);
  TextOut log, screen(4);
  r.status = readdata3(in, log, screen, r.rng, r.run);
  r.log = log.text();
  r.screen = screen.text();
  return r;
}

// The edits of the later tests start from this unedited example, so its numbers are the baseline
// to compare them with: two markers, one chain, and the patient rows "3 1 1" and "1 2 1", whose
// counts 3 + 1 make the 4 chromosomes.
TEST(Reader, ReadsTheExampleFile) {
  const ReadResult r = read(haplotype_example());
  ASSERT_TRUE(r.status.is_ok()) << r.status.text();
  const ParameterSet& p = r.run.pset;
  EXPECT_EQ(p.nchrom, 4);
  EXPECT_EQ(p.nloci, 2);
  // One entry more than there are markers: a leading 0 stands before the positions 0 and 0.01, so
  // marker i (from 0) is at index i + 1.
  EXPECT_EQ(p.mapdist, (std::vector<double>{0, 0, 0.01}));
  EXPECT_EQ(p.adjlevel[1], 0.01);
  EXPECT_EQ(p.iterations, 10000);
  EXPECT_EQ(p.screenupdate, 100);
  EXPECT_EQ(p.fileupdate, 10);
  EXPECT_EQ(p.roothap, (std::vector<std::vector<int>>{{1, 1}}));
  EXPECT_EQ(r.run.maxall, (std::vector<int>{2, 2}));
  EXPECT_EQ(r.run.maxallele, 2);
  // normmat is indexed by label, then by marker from 0. Label 1 stands at the first marker in the
  // rows "10 1 1" and "5 1 2", so 10 + 5 = 15.
  EXPECT_EQ(r.run.normmat(1, 0), 15);
  EXPECT_EQ(r.run.normmat(2, 1), 5);
  // With haplotype data column 0 of casetable is the row's count and the alleles follow, so cell
  // (1, 1) is the first allele of "1 2 1".
  EXPECT_EQ(r.run.casetable(0, 0), 3);
  EXPECT_EQ(r.run.casetable(1, 1), 2);
}

// The chromosome number goes from 8 to 10 and a fifth genotype row is added with it, two
// chromosomes to a row, so that the two still agree. Under model 0 the run then counts 10 / 2 = 5.
TEST(Reader, GenotypesUnderModelZeroHalveTheChromosomes) {
  const ReadResult r = read(genotype_example({{"two)\n8", "two)\n10"}, {"1 1 2 1 1 3\n", "1 1 2 1 1 3\n1 1 1 1 1 1\n"}}));
  ASSERT_TRUE(r.status.is_ok()) << r.status.text();
  EXPECT_EQ(r.run.pset.nchrom, 5);
}

TEST(Reader, HaplotypeDataAlwaysUseGeneticModelZero) {
  const ReadResult r = read(haplotype_example({{"Genetic model\n0", "Genetic model\n1"}}));
  ASSERT_TRUE(r.status.is_ok()) << r.status.text();
  EXPECT_EQ(r.run.pset.geneticmodel, 0);
  // The log carries the value in force, not the 1 that stood in the file.
  EXPECT_NE(r.log.find("Genetic model\n0\n"), std::string::npos);
}

// The order of the draws is part of the result: with a fixed seed, swapping the two loops in the
// reader would change every starting value of a run, though each would still lie within its
// bounds.
TEST(Reader, RandomAgesComeBeforeRandomLocations) {
  // Two chains, age and location both -99: the ages take the first two draws.
  const ReadResult r = read(haplotype_example({{"runs\n1", "runs\n2"}, {"Mutation age\n100", "Mutation age\n-99"}}));
  ASSERT_TRUE(r.status.is_ok()) << r.status.text();
  // A second stream with the example's seed, -7, replays the reader's draws. The loops below must
  // therefore call ran1 in the reader's order, first for both ages and then for both locations.
  RandomStream rng;
  rng.seed = -7;
  const ParameterSet& p = r.run.pset;
  for (int c = 0; c < 2; ++c) EXPECT_EQ(p.mutage[c], 10 + ran1(rng) * 100) << c;  // bounds 10..500: width 100
  // The width is written as a difference of the bounds, and the low bound is added to the draw,
  // because the comparison is exact: another form of the same sum could round differently.
  for (int c = 0; c < 2; ++c) EXPECT_EQ(p.startloc[c], 0 + ran1(rng) * (0.01 - 0)) << c;
  EXPECT_EQ(ran1(rng), ran1(const_cast<RandomStream&>(r.rng)));
  // The log shows the drawn ages but only "-99 " for the locations.
  EXPECT_NE(r.log.find("Starting value(s) for mutation\n-99 \n"), std::string::npos);
}

// With bounds 10 and 50 the width of the draw is the full 50 - 10 = 40, whereas 10 to 500 gives
// 100 and not 490 in the test above: a wide interval is drawn from its lower end. The location is
// set to 0.005, so the age takes the first draw.
TEST(Reader, NarrowAgeBoundsDrawInsideThem) {
  const ReadResult r = read(haplotype_example({{"Mutation age\n100", "Mutation age\n-99"}, {"boundaries\n10 500", "boundaries\n10 50"},
                                               {"location\n-99", "location\n0.005"}}));
  ASSERT_TRUE(r.status.is_ok()) << r.status.text();
  RandomStream rng;
  rng.seed = -7;
  EXPECT_EQ(r.run.pset.mutage[0], 10 + ran1(rng) * 40);
  EXPECT_EQ(r.run.pset.startloc[0], 0.005);
}

// The second of the four flags is the mutation age. With it at 0 both bounds collapse to the
// starting age, 100, and the boundaries that still stand in the file, 10 and 500, are neither used
// nor logged.
TEST(Reader, AgeNotIteratedSkipsItsBoundaries) {
  const ReadResult r = read(haplotype_example({{"freq\n1 1 1 1", "freq\n1 0 1 1"}}));
  ASSERT_TRUE(r.status.is_ok()) << r.status.text();
  EXPECT_EQ(r.run.pset.agelow, 100);
  EXPECT_EQ(r.run.pset.agehigh, 100);
  EXPECT_EQ(r.log.find("Mutation age boundaries"), std::string::npos);
}

// The start item still says -99, which would otherwise ask for random locations. Two chains are
// run to show that the simulated location goes to each of them, not just to the first.
TEST(Reader, SimulationStartsEveryChainAtTheSimulatedLocation) {
  const ReadResult r = read(haplotype_example({{"Run simulation\n0", "Run simulation\n1"}, {"data\n0", "data\n0.004"},
                                               {"runs\n1", "runs\n2"}}));
  ASSERT_TRUE(r.status.is_ok()) << r.status.text();
  EXPECT_EQ(r.run.pset.startloc, (std::vector<double>{0.004, 0.004}));
  EXPECT_EQ(r.run.casetable(0, 0), 0);  // haplotype rows are not copied when simulating
}

// With three markers a row of the table is a count and three alleles. Each item whose length
// follows the number of markers has to be widened along with it: the normal rows, the map, the
// root and the patient rows.
TEST(Reader, NormalTableLineCountsEveryLocus) {
  const ReadResult r = read(haplotype_example({{"chromosome\n2", "chromosome\n3"},
                                               {"10 1 1\n5 1 2\n5 2 1\n", "10 1 1 1\n5 1 2 2\n5 2 1 1\n"},
                                               {"Map distance\n0 0.01", "Map distance\n0 0.01 0.02"},
                                               {"root\n1 1", "root\n1 1 1"},
                                               {"3 1 1\n1 2 1\n", "3 1 1 1\n1 2 1 1\n"}}));
  ASSERT_TRUE(r.status.is_ok()) << r.status.text();
  EXPECT_EQ(r.run.normmat(1, 0), 15);
  EXPECT_EQ(r.run.normmat(2, 1), 5);
  // The last column is filled too: label 2 stands at the third marker in the row "5 1 2 2" alone,
  // which gives 5.
  EXPECT_EQ(r.run.normmat(2, 2), 5);
}

// The -1 takes the row's count away from the first marker only, where label 1 falls from 15 to 10.
// The row "5 2 1" still gives label 2 its 5.
TEST(Reader, NegativeNormalLabelsAreNotCounted) {
  const ReadResult r = read(haplotype_example({{"5 1 2\n", "5 -1 2\n"}}));
  ASSERT_TRUE(r.status.is_ok()) << r.status.text();
  EXPECT_EQ(r.run.normmat(1, 0), 10);
  EXPECT_EQ(r.run.normmat(2, 0), 5);
}

// A file saved on Windows is the same file: CR-LF line ends read as LF in every table,
// label and value, and the run log is the one of the LF file.
TEST(Reader, CrLfLineEndsReadAsLf) {
  for (const std::string& lf : {haplotype_example(), genotype_example()}) {
    std::string crlf;
    // Each LF becomes CR LF and every other character is copied, so the two texts differ in
    // nothing but their line ends.
    for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const ReadResult plain = read(lf);
    const ReadResult windows = read(crlf);
    ASSERT_TRUE(plain.status.is_ok()) << plain.status.text();
    ASSERT_TRUE(windows.status.is_ok()) << windows.status.text();
    EXPECT_EQ(windows.log, plain.log);
    EXPECT_EQ(windows.screen, plain.screen);
    EXPECT_EQ(windows.run.casetable.cells, plain.run.casetable.cells);
  }
  // A CR alone is not a line end: it stays where it is, as before.
  const ReadResult bad = read(haplotype_example({{"3 1 1\n", "3 1 1\r 7\n"}}));
  ASSERT_FALSE(bad.status.is_ok());
  // rfind with position 0 can match only at the start, so this asks whether the message begins
  // with these words. The 7 after the lone CR still belongs to the row "3 1 1" and makes it one
  // column too long.
  EXPECT_EQ(bad.status.text().rfind(" You should have #loci+1 columns", 0), 0u);
}

// Every refusal also says on which line it was, and what stood there.
TEST(Reader, FailuresCarryTheirLine) {
  // The diagnostics begin with the line number and no file name, since this helper passes none to
  // the reader. The number counts lines in the edited text, so an edit that adds or removes a line
  // shifts the numbers behind it.
  struct Case {
    std::vector<std::pair<std::string, std::string>> edits;
    std::string diagnostic;
  };
  const std::vector<Case> cases = {
      {{{"growth rate\n0.1", "growth rate\nfast"}}, "30: found \"fast\", expected a number for \"Population growth rate \""},
      {{{"Star genealogy\n0\n", ""}}, "53: found \"Loci for the root\", expected the label \"Star genealogy\""},
      {{{"5 1 2\n", "5 1\n"}}, "15: found 2 values, expected 3: a count and 2 alleles"},
  };
  for (const Case& c : cases) {
    const ReadResult r = read(haplotype_example(c.edits));
    ASSERT_FALSE(r.status.is_ok());
    EXPECT_EQ(r.status.diagnostic(), c.diagnostic);
  }
}

// Genotype rows have no count column: the six columns are the two alleles of each of three
// markers, from column 0 on. Slash, comma, backslash and blank all separate them alike.
TEST(Reader, GenotypeSeparators) {
  const ReadResult r = read(genotype_example());
  ASSERT_TRUE(r.status.is_ok()) << r.status.text();
  // "1/2 1,1 1\3" and "1 1 2 1 1 3" are both six alleles.
  const std::vector<int> expected_row1 = {1, 2, 1, 1, 1, 3};
  const std::vector<int> expected_row3 = {1, 1, 2, 1, 1, 3};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(r.run.casetable(1, k), expected_row1[k]);
    EXPECT_EQ(r.run.casetable(3, k), expected_row3[k]);
  }
}

// Normal-population table for one locus: label 1 almost always, labels 2 and 3 rare.
std::string rare_alleles(int iterfreq) {
  // The counts add up to 9999, so labels 2 and 3 have shares of about 0.0005 and 0.0004, both
  // below the floor of 0.001. The argument becomes the fourth iterate flag, the one for the allele
  // frequencies; the other edits cut the example down to one marker.
  return haplotype_example({{"chromosome\n2", "chromosome\n1"},
                            {"10 1 1\n5 1 2\n5 2 1\n", "9990 1\n5 2\n4 3\n"},
                            {"Map distance\n0 0.01", "Map distance\n0"},
                            {"freq\n1 1 1 1", "freq\n1 1 1 " + std::to_string(iterfreq)},
                            {"root\n1 1", "root\n1"},
                            {"3 1 1\n1 2 1\n", "3 1\n1 2\n"}});
}

TEST(Reader, RareAllelesGetTheFloorWhenFrequenciesAreFixed) {
  const ReadResult r = read(rare_alleles(0));
  ASSERT_TRUE(r.status.is_ok()) << r.status.text();
  const FrequencyTable& f = r.run.pset.freqs[0];
  const double f1 = 9990.0 / 9999;
  // Label 1 gives up a thousandth of its own share for each of the two raised labels: 0.9991 - 2 *
  // 0.9991 * 0.001 is about 0.9971.
  EXPECT_EQ(f(1, 0), f1 - 2 * f1 * 0.001);
  EXPECT_EQ(f(2, 0), 0.001);
  EXPECT_EQ(f(3, 0), 0.001);
}

// The counts still decide which labels are rare, but the others share 1 equally instead of by
// count. Label 1 is the only one left here, so it starts at 1 - 2 * 0.001 = 0.998 and not at
// 0.9971.
TEST(Reader, IteratedFrequenciesStartUniformAboveTheFloor) {
  const ReadResult r = read(rare_alleles(1));
  ASSERT_TRUE(r.status.is_ok()) << r.status.text();
  const FrequencyTable& f = r.run.pset.freqs[0];
  EXPECT_EQ(f(1, 0), 1 - 2 * 1.0 * 0.001);
  EXPECT_EQ(f(2, 0), 0.001);
  EXPECT_EQ(f(3, 0), 0.001);
}

// Label 4 has 2 of 9002 counts, below the floor. The three common labels start at 1/3 and each
// gives up a thousandth of that for the one rare label: 0.333 each, and 3 * 0.333 + 0.001 = 1.
TEST(Reader, IteratedFrequenciesWithOneRareAllele) {
  const ReadResult r = read(haplotype_example({{"chromosome\n2", "chromosome\n1"},
                                               {"10 1 1\n5 1 2\n5 2 1\n", "3000 1\n3000 2\n3000 3\n2 4\n"},
                                               {"Map distance\n0 0.01", "Map distance\n0"},
                                               {"root\n1 1", "root\n1"},
                                               {"3 1 1\n1 2 1\n", "3 1\n1 2\n"}}));
  ASSERT_TRUE(r.status.is_ok()) << r.status.text();
  const FrequencyTable& f = r.run.pset.freqs[0];
  const double g = 1.0 / 3;
  for (int a = 1; a <= 3; ++a) EXPECT_EQ(f(a, 0), g - 1 * g * 0.001);
  EXPECT_EQ(f(4, 0), 0.001);
}

// maxall goes by labels that were counted, maxallele by the highest label written, even with count
// 0. Label 3 thus has a row in the frequency table, but its frequency stays 0 and is not raised to
// the floor as a rare label's is.
TEST(Reader, LabelWithZeroCountWidensMaxalleleOnly) {
  const ReadResult r = read(haplotype_example({{"chromosome\n2", "chromosome\n1"},
                                               {"10 1 1\n5 1 2\n5 2 1\n", "98 1\n2 2\n0 3\n"},
                                               {"Map distance\n0 0.01", "Map distance\n0"},
                                               {"root\n1 1", "root\n1"},
                                               {"3 1 1\n1 2 1\n", "3 1\n1 2\n"}}));
  ASSERT_TRUE(r.status.is_ok()) << r.status.text();
  EXPECT_EQ(r.run.maxall, (std::vector<int>{2}));
  EXPECT_EQ(r.run.maxallele, 3);
  EXPECT_EQ(r.run.pset.freqs[0](3, 0), 0.0);
}

// An empty table leaves the frequencies to be sampled from equal starting values; fixed,
// they would not be numbers, and the input is refused.
TEST(Reader, EmptyNormalTable) {
  // A table that holds just the end mark -99 has no rows. The argument is again the fourth iterate
  // flag: 0 keeps the frequencies fixed, 1 samples them.
  const auto text = [](int iterfreq) {
    return haplotype_example({{"10 1 1\n5 1 2\n5 2 1\n", "-99\n"}, {"freq\n1 1 1 1", "freq\n1 1 1 " + std::to_string(iterfreq)}});
  };
  const ReadResult fixed = read(text(0));
  EXPECT_EQ(fixed.status.text(),
            "\"Numbers of haplotypes in the normal pop\" is empty, but the allele frequencies are fixed and are taken "
            "from it.\n");
  const ReadResult iterated = read(text(1));
  ASSERT_TRUE(iterated.status.is_ok()) << iterated.status.text();
  // Without normal counts the labels come from the patient rows "3 1 1" and "1 2 1": 1 and 2 at
  // the first marker, only 1 at the second. Equal starting values are then 1/2 and 1.
  EXPECT_EQ(iterated.run.maxall, (std::vector<int>{2, 1}));
  EXPECT_EQ(iterated.run.pset.freqs[0](1, 0), 0.5);
  EXPECT_EQ(iterated.run.pset.freqs[0](1, 1), 1.0);
}

// The edges of the rules that refuse misread inputs, which still read.
TEST(Reader, InputsAtTheEdgesOfTheRefusals) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> edits;
    // Looks at the one value that shows how the edge was taken; that the input was read at all is
    // asserted in the loop below.
    std::function<void(const ReadResult&)> check;
  };
  // Each case changes the example just enough to reach one edge. In the case with counts in some
  // rows only, "10 1 -1" leaves the second marker 5 of label 2 and 5 of label 1, hence the fixed
  // frequency 5 / 10 = 0.5.
  const std::vector<Case> cases = {
      {"start at the low boundary", {{"the mutation location\n-99", "the mutation location\n0"}},
       [](const ReadResult& r) { EXPECT_EQ(r.run.pset.startloc[0], 0); }},
      {"start at the high boundary", {{"the mutation location\n-99", "the mutation location\n0.01"}},
       [](const ReadResult& r) { EXPECT_EQ(r.run.pset.startloc[0], 0.01); }},
      // A search interval need only share a place with the markers' map (0 to 0.01): it may
      // reach past either end, or touch the map at one end.
      {"an interval reaching past both markers", {{"boundary\n0 0.01", "boundary\n-0.005 0.02"}},
       [](const ReadResult& r) { EXPECT_EQ(r.run.pset.highbound, 0.02); }},
      {"an interval from the last marker on", {{"boundary\n0 0.01", "boundary\n0.01 0.02"}},
       [](const ReadResult& r) { EXPECT_EQ(r.run.pset.lowbound, 0.01); }},
      {"an interval up to the first marker", {{"boundary\n0 0.01", "boundary\n-0.01 0"}},
       [](const ReadResult& r) { EXPECT_EQ(r.run.pset.highbound, 0); }},
      // A map of one marker has no span to lie outside of.
      {"an interval beside the only marker",
       {{"#loci per chromosome\n2", "#loci per chromosome\n1"},
        {"10 1 1\n5 1 2\n5 2 1\n", "10 1\n10 2\n"},
        {"Map distance\n0 0.01", "Map distance\n0"},
        {"boundary\n0 0.01", "boundary\n0.002 0.009"},
        {"the root\n1 1", "the root\n1"},
        {"genotypes:\n3 1 1\n1 2 1\n", "genotypes:\n3 1\n1 2\n"}},
       [](const ReadResult& r) { EXPECT_EQ(r.run.pset.lowbound, 0.002); }},
      // Simulated data start where they were made: the start item is not used.
      {"simulated data with a start outside",
       {{"Run simulation\n0", "Run simulation\n1"}, {"simulated data\n0", "simulated data\n0.004"},
        {"the mutation location\n-99", "the mutation location\n5"}},
       [](const ReadResult& r) { EXPECT_EQ(r.run.pset.startloc[0], 0.004); }},
      {"-99 as the last entry of the normal table", {{"5 2 1\n", "5 2 1 -99\n"}},
       [](const ReadResult& r) { EXPECT_EQ(r.run.normmat(2, 0), 5); }},
      // The row's count goes to its first allele only: marker 2 keeps label 1 at 10.
      {"-99 at a row's end", {{"5 2 1\n", "5 2 -99\n"}},
       [](const ReadResult& r) {
         EXPECT_EQ(r.run.normmat(2, 0), 5);
         EXPECT_EQ(r.run.normmat(1, 1), 10);
       }},
      {"a marker with counts in some rows only", {{"10 1 1\n", "10 1 -1\n"}, {"freq\n1 1 1 1", "freq\n1 1 1 0"}},
       [](const ReadResult& r) { EXPECT_EQ(r.run.pset.freqs[0](1, 1), 0.5); }},
      {"numbers that end at a CR, a tab or the end of the file", {{"Iterations\n10000\n", "Iterations\n10000\r \t\n"},
                                                                   {"weights\n0\n", "weights\n0"}},
       [](const ReadResult& r) { EXPECT_EQ(r.run.pset.iterations, 10000); }},
      {"a note after a single value", {{"Burn-in iteration\n1000", "Burn-in iteration\n1000 (short)"}},
       [](const ReadResult& r) { EXPECT_EQ(r.run.pset.burnin, 1000); }},
  };
  for (const Case& c : cases) {
    const ReadResult r = read(haplotype_example(c.edits));
    // Must come before the check, which would otherwise look at a run that a refusal left partly
    // filled.
    ASSERT_TRUE(r.status.is_ok()) << c.name << ": " << r.status.text() << r.status.diagnostic();
    c.check(r);
  }
}

// The alleles of a genotype end at the separators as they end at white space; a "-" is not one.
TEST(Reader, GenotypeSeparatorsEndAnAllele) {
  // The row reads as 1 1, 1 2, 2 1: a separator may have blanks before it, and one left over after
  // the second allele of a genotype is passed over.
  const ReadResult r = read(genotype_example({{"1/1 1/2 2/1\n", "1/1 1\\2/ 2 ,1/\n"}}));
  ASSERT_TRUE(r.status.is_ok()) << r.status.text() << r.status.diagnostic();
  EXPECT_EQ(r.run.casetable(0, 2), 1);
  EXPECT_EQ(r.run.casetable(0, 3), 2);
  EXPECT_EQ(r.run.casetable(0, 5), 1);
  // The first "-" is a sign, so -1 is read as a number; the second one directly behind it is what
  // brings up this message.
  EXPECT_EQ(read(genotype_example({{"-1/1\n", "-1-1\n"}})).status.text(),
            "The genotype \"-1-1\" of \"Patient haplo- or genotypes:\" should separate its two alleles with /, \",\" "
            "or \\ (a \"-\" is the sign of an unknown allele).\n");
  // Only a number followed by a "-" is taken for a genotype written with one.
  EXPECT_EQ(read(genotype_example({{"-1/1\n", "-1/1x\n"}})).status.text(),
            "Could not read an integer for \"Patient haplo- or genotypes:\".\n");
}

// At marker 2 the labels are now 1 and 3, so label 2 is a gap below the highest one. The reading
// still succeeds; the gap is told on the screen, with the marker counted from 1.
TEST(Reader, MissingAlleleIsReportedAsAWarning) {
  const ReadResult r = read(haplotype_example({{"5 1 2\n", "5 1 3\n"}}));
  ASSERT_TRUE(r.status.is_ok()) << r.status.text();
  EXPECT_EQ(r.run.maxallele, 3);
  EXPECT_EQ(r.screen, "\a\aMissing allele labelled 2 from marker 2\nFix input file\n");
}

// Patient label 3 at the first marker has no count in the normal table, yet maxall there rises
// from 2 to 3 so that the label is covered. The screen stays empty.
TEST(Reader, DiseaseLabelsRaiseMaxallButAreNotReported) {
  const ReadResult r = read(haplotype_example({{"1 2 1\n", "1 3 1\n"}}));
  ASSERT_TRUE(r.status.is_ok()) << r.status.text();
  EXPECT_EQ(r.run.maxall[0], 3);
  EXPECT_EQ(r.screen, "");
}

// The last of the five levels, index 4, is the one to check: it is reached only if the list goes
// on over both line breaks.
TEST(Reader, ListsMaySpanLinesAndValuesMayFollowTheirLabelAnywhere) {
  const ReadResult r = read(haplotype_example({{"alleles\n0.1 0.01 1 1 0.1", "alleles\n0.1 0.01\n  1\n1 0.1"},
                                               {"Iterations\n10000", "Iterations\n\n\n   10000"}}));
  ASSERT_TRUE(r.status.is_ok()) << r.status.text();
  EXPECT_EQ(r.run.pset.adjlevel[4], 0.1);
  EXPECT_EQ(r.run.pset.iterations, 10000);
}

// No drawn value is compared here: without the fixed seed -7 there is no stream to replay. What
// can be checked is that the 0 is kept in the parameters and logged as it was read.
TEST(Reader, ClockSeedWhenNotFixed) {
  const ReadResult r = read(haplotype_example({{"seed\n-7", "seed\n0"}}));
  ASSERT_TRUE(r.status.is_ok()) << r.status.text();
  EXPECT_EQ(r.run.pset.fixedseed, 0);
  EXPECT_NE(r.log.find("Fixed random seed?\n0\n"), std::string::npos);
}

}  // namespace
}  // namespace hapfine
