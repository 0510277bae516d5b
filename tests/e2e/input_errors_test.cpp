// Every refusal of the input reader, end to end: a table of edits to a valid input file,
// each with the exact text the program prints and its exit status. A refused input leaves
// the run log empty.
#include <gtest/gtest.h>

#include <filesystem>

#include <string>
#include <vector>

#include "harness.h"

namespace hapfine::e2e {
namespace {

// One textual replacement on a fixture file. Edits work on raw text, not on parsed items, so a
// pair such as {"5 1 2\n", "5 1 3\n"} changes a table row without knowing which table it belongs
// to.
struct Edit {
  // Must occur in the text, and its first occurrence is the one replaced. Values like 0 or 1 are
  // found all over an input file, so the search text carries the end of the label above the value:
  // "Genetic model\n0" hits that flag and no other 0.
  std::string from;
  // May be empty, which deletes the matched text, as missing_label does with a label and its
  // value. A replacement with fewer or more line ends shifts all later line numbers, and the
  // expected diagnostics count lines in the shifted text.
  std::string to;
};

// One row of the table below. Rows are brace-initialised by position, so reordering or inserting a
// field means changing all of them.
struct ErrorCase {
  // Serves both as the test's name suffix and as part of its scratch directory. GoogleTest wants
  // these suffixes unique and made of letters, digits and underscores, so a row with a dash or a
  // repeated name breaks the registration.
  std::string name;
  std::string base;  // a case directory under cases/
  // Applied in order. Some refusals need two edits so that an earlier check doesn't fire first:
  // one_chromosome lowers "# chromosomes" to 1 and also cuts the patient rows to a single count of
  // 1. The list may be empty, as in annotation_file_missing, where the unchanged input is refused
  // because the file it names isn't there.
  std::vector<Edit> edits;
  // The complete standard output, compared character for character, so odd blanks such as the one
  // in "Population growth rate " belong to the expected text. The line end is part of it too:
  // odd_genotype_chromosomes expects none, which is why that row doesn't use line().
  std::string expected_stdout;
  // 1 for the rows below except four_adjustments, which expects 255. The neighbouring
  // negative_adjustment, an error in the same item, expects 1, so the status can't be derived from
  // the item.
  int status;
  std::string expected_stderr;  // the one diagnostic line, without the file name and line end
};

// Works on its own copy of the text, so one fixture string can be edited several times. A search
// text that isn't found is recorded as a non-fatal failure and skipped: the function returns a
// value, and GoogleTest's fatal macros need a void function. The calling test therefore goes on
// with a partly edited input, but is already marked as failed.
std::string apply_edits(std::string text, const std::vector<Edit>& edits) {
  // Every edit searches from the start of the text as the previous edits left it, so an edit can
  // match something that an earlier one wrote.
  for (const auto& e : edits) {
    // Finds the first match only; later copies of the same text stay untouched.
    const auto at = text.find(e.from);
    // Guards the replace, which would throw std::out_of_range for npos. Quoting the search text
    // shows that the fixture and the table have drifted apart, which a mismatch in the program's
    // output would not make clear.
    if (at == std::string::npos) ADD_FAILURE() << "fixture text not found: " << e.from;
    else text.replace(at, e.from.size(), e.to);
  }
  return text;
}

// Haplotype data with 2 markers and 4 chromosomes. The patient rows "3 1 1" and "1 2 1" start with
// counts, and 3 + 1 has to equal the 4. An edit that touches a count must keep that sum unless the
// sum is what it tests: zero_haplotype_count writes 4 and 0 so that the zero itself is refused.
const std::string kHap = "example_haplotypes";
// Genotype data with 3 markers and 8 chromosomes, which makes 4 individuals with one line apiece.
// Its lines mix notations, "1/1 1/2 2/1" beside "1 1 2 1 1 3", so a line holds 6 alleles either
// way.
const std::string kGeno = "genotypes_model0";
// Sequence weights with the segments typed as rows in the input itself, such as "0.002 e", below
// the line of three weights "2 1 0.5".
const std::string kRows = "sequence_rows";
// Sequence weights with the segments taken from the annotation file seq.gb, followed by the marker
// positions "1000 2000". A full run needs seq.gb beside the input, so tests that expect one must
// copy the whole case directory.
const std::string kAnnotation = "sequence_annotation";

// Adds the line end that most refusals print after their message.
std::string line(const std::string& s) { return s + "\n"; }

// Builds the table on the first call and hands out the same vector afterwards. The rows copy kHap
// and the other base names, which are strings initialised at run time, so those constants must
// stay defined above the instantiation that calls this function.
const std::vector<ErrorCase>& cases() {
  // Some rows also pin which check wins. negative_adjustment has a negative number and too few
  // numbers, and expects the complaint about the sign. Other rows sit just past a limit: in
  // iterations_overflow the burn-in of 1000 and 2147483000 iterations make 2147484000, above the
  // largest 32-bit int, 2147483647, and in long_label_line the 13 characters of "Read old file"
  // and 1000 dots make 1013.
  static const std::vector<ErrorCase> all = {
      // Messages of the parameter items, in file order.
      {"genotypes_flag", kHap, {{"genotypes\n0\n", "genotypes\n2\n"}}, line("\"Data as genotypes\" should be 0 or 1."), 1,
       "2: found \"2\", expected \"Data as genotypes\" to be 0 or 1"},
      {"genetic_model", kHap, {{"Genetic model\n0", "Genetic model\n3"}}, line("\"Genetic model\" should be 0 or 1."), 1,
       "4: found \"3\", expected \"Genetic model\" to be 0 or 1"},
      {"read_old", kHap, {{"Read old file\n0", "Read old file\n2"}}, line("\"Read old file\" should be 0 or 1."), 1,
       "6: found \"2\", expected \"Read old file\" to be 0 or 1"},
      {"positive_seed", kHap, {{"seed\n-7", "seed\n3"}}, line("\"Use fixed random seed\" should be 0 or negative."), 1,
       "8: found \"3\", expected \"Use fixed random seed\" to be 0 or negative"},
      {"no_chromosomes", kHap, {{"# chromosomes\n4", "# chromosomes\n0"}}, line("\"# chromosomes\" should be positive integer."), 1,
       "10: found \"0\", expected \"# chromosomes\" to be positive integer"},
      {"odd_genotype_chromosomes", kGeno, {{"two)\n8", "two)\n9"}},
       "There must be an even number of chromosomes when using genotypes.", 1,
       "10: found \"9\", expected an even number of chromosomes when using genotypes"},
      {"no_loci", kHap, {{"chromosome\n2", "chromosome\n0"}}, line("\"#loci per chromosome\" should be positive integer."), 1,
       "12: found \"0\", expected \"#loci per chromosome\" to be positive integer"},
      {"simulation_flag", kHap, {{"Run simulation\n0", "Run simulation\n5"}}, line("\"Run simulation\" should be 0 or 1."), 1,
       "20: found \"5\", expected \"Run simulation\" to be 0 or 1"},
      {"three_boundaries", kHap, {{"boundary\n0 0.01", "boundary\n0 0.01 0.02"}},
       line("You should have 2 numbers for \"Mutation's low and high boundary\"."), 1,
       "24: found 3 values, expected 2: the low and the high boundary"},
      {"reversed_boundaries", kHap, {{"boundary\n0 0.01", "boundary\n0.01 0"}},
       line("Mutation's low boundary should less than high boundary."), 1,
       "24: found \"0\", expected mutation's low boundary to be less than high boundary"},
      // A search interval beside the markers' map: typed in base pairs, or wholly before it.
      {"boundaries_in_base_pairs", kHap, {{"boundary\n0 0.01", "boundary\n117200000 117350000"}},
       line("\"Mutation's low and high boundary\" should overlap the markers' map, from 0 to 0.01 Morgans."), 1,
       "24: found \"117200000\", expected a low boundary of at most 0.01, the last marker's position in \"Map "
       "distance\""},
      {"boundaries_before_the_map", kHap, {{"boundary\n0 0.01", "boundary\n-0.02 -0.005"}},
       line("\"Mutation's low and high boundary\" should overlap the markers' map, from 0 to 0.01 Morgans."), 1,
       "24: found \"-0.005\", expected a high boundary of at least 0, the first marker's position"},
      {"no_chains", kHap, {{"runs\n1", "runs\n0"}}, line("\"Simulation runs\" should be positive."), 1,
       "26: found \"0\", expected \"Simulation runs\" to be positive"},
      {"growth_rate", kHap, {{"growth rate\n0.1", "growth rate\n0"}}, line("\"Population growth rate \" should be positive."), 1,
       "30: found \"0\", expected \"Population growth rate \" to be positive"},
      {"proportion_sampled", kHap, {{"sampled\n0.01", "sampled\n-1"}},
       line("\"Proportion of population sampled \" should be positive."), 1,
       "32: found \"-1\", expected \"Proportion of population sampled \" to be positive"},
      {"iterate_flag", kHap, {{"freq\n1 1 1 1", "freq\n1 2 1 1"}},
       line("The number of \"Iterate ancestral state, mutation age, mutatin location, allele freq\" should be 0 or 1."), 1,
       "34: found \"2\", expected the number of \"Iterate ancestral state, mutation age, mutatin location, allele freq\" to be 0 or 1"},
      {"iterate_count", kHap, {{"freq\n1 1 1 1", "freq\n1 1 1"}},
       line("You should have 4 numbers for \"Iterate ancestral state, mutation age, mutatin location, allele freq\"."), 1,
       "34: found 3 values, expected 4: a 0 or 1 for each of the ancestral state, age, location and frequencies"},
      {"flip_all", kHap, {{"Flip all loci\n0", "Flip all loci\n2"}}, line("\"Flip all Loci\" should be 0 or 1."), 1,
       "36: found \"2\", expected \"Flip all Loci\" to be 0 or 1"},
      {"negative_adjustment", kHap, {{"alleles\n0.1 0.01 1 1 0.1", "alleles\n0.1 -0.01 1"}},
       line("The number of \"Adjustment level for tree, recdist, ancestral, and internal states, alleles\" should be "
            "non-negative."),
       1,
       "38: found \"-0.01\", expected the number of \"Adjustment level for tree, recdist, ancestral, and internal states, alleles\" to be non-negative"},
      {"four_adjustments", kHap, {{"alleles\n0.1 0.01 1 1 0.1", "alleles\n0.1 0.01 1 1"}},
       line("You should have 5 numbers for \"Adjustment level for tree, recdist, ancestral, and internal states, "
            "alleles\"."),
       255,
       "38: found 4 values, expected 5: the step sizes of the tree, recdist, ancestral and internal states, alleles"},
      {"burn_in", kHap, {{"Burn-in iteration\n1000", "Burn-in iteration\n0"}}, line("\"Burn-in iteration\" should be positive integer."), 1,
       "40: found \"0\", expected \"Burn-in iteration\" to be positive integer"},
      {"iterations", kHap, {{"Iterations\n10000", "Iterations\n-5"}}, line("\"Iterations\" should be positive integer."), 1,
       "42: found \"-5\", expected \"Iterations\" to be positive integer"},
      {"negative_update", kHap, {{"haplotypes\n100 10 1 0 0", "haplotypes\n100 -10 1 0 0"}},
       line("The numbers for \"Screen update and file update ...\" should be non-negative integers."), 1,
       "44: found \"-10\", expected the numbers for \"Screen update and file update ...\" to be non-negative integers"},
      {"update_count", kHap, {{"haplotypes\n100 10 1 0 0", "haplotypes\n100 10 1 0"}},
       line("You should have 5 numbers for \"Screen and file updates, save acceptance props, save haplotypes, save "
            "individual haplotypes...\"."),
       1,
       "44: found 4 values, expected 5: the screen and file updates and three flags"},
      {"histogram_bars", kHap, {{"bars\n20", "bars\n0"}}, line("\"Number of histogram bars\" should be positive integer."), 1,
       "46: found \"0\", expected \"Number of histogram bars\" to be positive integer"},
      {"alpha_zero", kHap, {{"histogram\n0.05", "histogram\n0"}},
       line("\"Alpha level for recdist\" should be positive and less than 1."), 1,
       "48: found \"0\", expected \"Alpha level for recdist\" to be positive and less than 1"},
      {"alpha_above_one", kHap, {{"histogram\n0.05", "histogram\n1.5"}},
       line("\"Alpha level for recdist\" should be positive and less than 1."), 1,
       "48: found \"1.5\", expected \"Alpha level for recdist\" to be positive and less than 1"},
      {"mutation_age", kHap, {{"Mutation age\n100", "Mutation age\n0"}}, line("\"Mutation age\" should be positive or -99(random)."), 1,
       "50: found \"0\", expected \"Mutation age\" to be positive or -99(random)"},
      {"negative_age_bound", kHap, {{"boundaries\n10 500", "boundaries\n-10 500"}},
       line("\"Mutation age boundaries\" should be a non-negative integer."), 1,
       "52: found \"-10\", expected \"Mutation age boundaries\" to be a non-negative integer"},
      {"age_bound_count", kHap, {{"boundaries\n10 500", "boundaries\n10 500 600"}},
       line("You should have 2 numbers for \"Mutation age boundaries\"."), 1,
       "52: found 3 values, expected 2: the low and the high age"},
      {"age_bounds_reversed", kHap, {{"boundaries\n10 500", "boundaries\n500 10"}},
       line("\"Mutation age boundaries\": the first number should be less than the second one."), 1,
       "52: found \"10\", expected \"Mutation age boundaries\": the first number to be less than the second one"},
      {"star", kHap, {{"Star genealogy\n0", "Star genealogy\n2"}}, line("\"Star genealogy\" should be 0(no) or 1(yes)."), 1,
       "54: found \"2\", expected \"Star genealogy\" to be 0(no) or 1(yes)"},
      {"negative_root", kHap, {{"root\n1 1", "root\n1 -1"}}, line("\"Loci for the root\" should be positive integer."), 1,
       "56: found \"-1\", expected \"Loci for the root\" to be positive integer"},
      {"root_count", kHap, {{"root\n1 1", "root\n1"}}, line("You should have #loci for \"Loci for the root\"."), 1,
       "56: found 1 value, expected 2: one allele for each marker"},
      {"sequence_flag", kHap, {{"weights\n0", "weights\n3"}}, line("\"Use sequence weights\" should be 0 or 1."), 1,
       "61: found \"3\", expected \"Use sequence weights\" to be 0 or 1"},

      // Messages of the data tables.
      {"normal_columns", kHap, {{"5 1 2\n", "5 1 2 2\n"}},
       line("\"Numbers of haplotypes in the normal pop\" should have #loci+1 columns."), 1,
       "15: found 4 values, expected 3: a count and 2 alleles"},
      {"normal_zero_allele", kHap, {{"5 1 2\n", "5 0 2\n"}}, line("0's are not allowed as input alleles, please recode"), 1,
       "15: found \"0\", expected an allele label from 1 to 498 (or a negative number for an unknown allele)"},
      {"map_not_increasing", kHap, {{"Map distance\n0 0.01", "Map distance\n0 0"}},
       line("The numbers of \"Map distance\" should be increasing"), 1,
       "18: found \"0\", expected the numbers of \"Map distance\" to be increasing"},
      {"map_count", kHap, {{"Map distance\n0 0.01", "Map distance\n0 0.01 0.02"}}, line("\"Map distance\" should have #loci entries"), 1,
       "18: found 3 values, expected 2: one position for each marker"},
      {"map_start", kHap, {{"Map distance\n0 0.01", "Map distance\n0.01 0.02"}}, line("\"Map distance\" should start at 0."), 1,
       "18: found \"0.01\", expected 0 for the first marker"},
      {"disease_columns", kHap, {{"3 1 1\n", "3 1 1 1\n"}},
       line(" You should have #loci+1 columns for \"Patient haplo- or genotypes:\" if data as genotype is 0 or #loci "
            "column if data as genotype is 1."),
       1,
       "58: found 4 values, expected 3: a count and 2 alleles"},
      {"disease_genotype_columns", kGeno, {{"1/1 1/2 2/1\n", "1/1 1/2\n"}},
       line(" You should have #loci+1 columns for \"Patient haplo- or genotypes:\" if data as genotype is 0 or #loci "
            "column if data as genotype is 1."),
       1,
       "59: found 4 values, expected 6: two alleles for each of 3 markers"},
      {"disease_rows", kHap, {{"3 1 1\n1 2 1\n", "1 1 1\n1 1 1\n1 1 1\n1 1 1\n1 2 1\n"}},
       line("The rows of \"Patient haplo- or genotypes:\" should less than # chromosomes."), 1,
       "58: found 5 rows, expected at most 4 (\"# chromosomes\")"},
      {"disease_sum", kHap, {{"3 1 1\n1 2 1\n", "3 1 1\n2 2 1\n"}},
       line("The sum of the numbers in the first column of \"Patient haplo- or genotypes:\" should equal to the # "
            "chromosomes."),
       1,
       "58: found counts that add up to 5, expected 4 (\"# chromosomes\")"},

      // Messages of the sequence-weight section.
      {"segment_letter", kRows, {{"0.002 e", "0.002 x"}},
       line("\"Weights for exons, introns, non-genes\": the second column should be i, e or n."), 1,
       "65: found \"x\", expected the letter e (exon), i (intron) or n (non-gene)"},
      {"segment_extra_column", kRows, {{"0.002 e", "0.002 e 7"}},
       line("You should have 2 columns for: \"Weights for exons, introns, non genes\"."), 1,
       "65: found \"7\", expected the end of the line after a position and its letter"},
      {"marker_position_zero", kAnnotation, {{"1000 2000", "0 2000"}},
       line("\"The positions of markers in the contig\" should be positive integer."), 1,
       "67: found \"0\", expected a position above 0"},
      {"marker_positions_too_few", kAnnotation, {{"1000 2000", "1000"}},
       line("You should have #loci positive integer for \"The positions of markers in the contig\"."), 1,
       "67: found 1 value, expected 2: one position for each marker"},
      {"marker_positions_too_many", kAnnotation, {{"1000 2000", "1000 2000 3000"}},
       line("You should have #loci positive integer for \"The positions of markers in the contig\"."), 1,
       "67: found \"3000\", expected the end of the file after 2 positions"},
      {"annotation_file_missing", kAnnotation, {}, "Couldn't open sequence file seq.gb\nCheck spelling\n", 1,
       "66: found \"seq.gb\", expected the name of a readable annotation file"},

      // Inputs the rest of the program could not run, refused with messages of our own.
      {"marker_positions_decreasing", kAnnotation, {{"1000 2000", "2000 1000"}},
       line("\"The positions of markers in the contig\" should be increasing."), 1,
       "67: found \"1000\", expected \"The positions of markers in the contig\" to be increasing"},
      {"unreadable_number", kHap, {{"growth rate\n0.1", "growth rate\nfast"}},
       line("Could not read a number for \"Population growth rate \"."), 1,
       "30: found \"fast\", expected a number for \"Population growth rate \""},
      {"unreadable_integer", kHap, {{"Iterations\n10000", "Iterations\n1e4"}}, line("Could not read an integer for \"Iterations\"."), 1,
       "42: found \"1e4\", expected an integer for \"Iterations\""},
      {"truncated_value", kHap, {{"Iterations\n10000\nScreen and file updates, save acceptance props, save haplotypes, save individual haplotypes\n100 10 1 0 0\nNumber of histogram bars\n20\nAlpha level for histogram\n0.05\nMutation age\n100\nMutation age boundaries\n10 500\nStar genealogy\n0\nLoci for the root\n1 1\nPatient haplo- or genotypes:\n3 1 1\n1 2 1\nUse sequence weights\n0\n", "Iterations\n"}},
       line("The input file ended while reading \"Iterations\"."), 1,
       "41: found the end of the file, expected an integer for \"Iterations\""},
      {"missing_label", kHap, {{"Use sequence weights\n0\n", ""}},
       line("The input file ended while looking for the label \"Use sequence weights\"."), 1,
       "59: found the end of the file, expected the label \"Use sequence weights\""},
      {"long_label_line", kHap, {{"Read old file\n", "Read old file" + std::string(1000, '.') + "\n"}},
       line("The label line of \"Read old file\" should be shorter than 1000 characters."), 1,
       "5: found a label line of 1013 characters, expected fewer than 1000"},
      {"zero_screen_update", kHap, {{"haplotypes\n100 10 1 0 0", "haplotypes\n0 10 1 0 0"}},
       line("The screen and file updates for \"Screen update and file update ...\" should be positive integers."), 1,
       "44: found \"0\", expected the screen and file updates for \"Screen update and file update ...\" to be positive integers"},
      {"zero_file_update", kHap, {{"haplotypes\n100 10 1 0 0", "haplotypes\n100 0 1 0 0"}},
       line("The screen and file updates for \"Screen update and file update ...\" should be positive integers."), 1,
       "44: found \"0\", expected the screen and file updates for \"Screen update and file update ...\" to be positive integers"},
      {"individual_flag", kHap, {{"haplotypes\n100 10 1 0 0", "haplotypes\n100 10 1 0 2"}},
       line("The individual haplotypes flag for \"Screen update and file update ...\" should be 0 or 1."), 1,
       "44: found \"2\", expected the individual haplotypes flag for \"Screen update and file update ...\" to be 0 or 1"},
      {"one_chromosome", kHap, {{"# chromosomes\n4", "# chromosomes\n1"}, {"3 1 1\n1 2 1\n", "1 1 1\n"}},
       line("The genealogy needs at least 2 chromosomes: \"# chromosomes\" is too small."), 1,
       "10: found \"1\", expected a number that gives the genealogy at least 2 tips"},
      {"one_individual", kGeno, {{"two)\n8", "two)\n2"}},
       line("The genealogy needs at least 2 chromosomes: \"# chromosomes\" is too small."), 1,
       "10: found \"2\", expected a number that gives the genealogy at least 2 tips"},
      {"odd_model1_chromosomes", kGeno, {{"Genetic model\n0", "Genetic model\n1"}, {"two)\n8", "two)\n7"}},
       line("There must be an even number of chromosomes under genetic model 1."), 1,
       "10: found \"7\", expected an even number of chromosomes under genetic model 1"},
      {"random_age_not_iterated", kHap, {{"freq\n1 1 1 1", "freq\n1 0 1 1"}, {"Mutation age\n100", "Mutation age\n-99"}},
       line("\"Mutation age\" of -99 (random) needs the mutation age to be iterated."), 1,
       "50: found \"-99\", expected a positive age, since the age is not iterated (the second number of \"Iterate ancestral state, mutation age, mutatin location, allele freq\")"},
      {"root_not_an_allele", kHap, {{"root\n1 1", "root\n1 3"}},
       line("\"Loci for the root\": 3 is not an allele of marker 2 (1 to 2)."), 1,
       "56: found \"3\", expected an allele of marker 2 (1 to 2)"},
      {"root_zero_not_drawn", kHap, {{"freq\n1 1 1 1", "freq\n0 1 1 1"}, {"root\n1 1", "root\n0 1"}},
       line("\"Loci for the root\": 0 is not an allele of marker 1 (1 to 2)."), 1,
       "56: found \"0\", expected an allele of marker 1 (1 to 2)"},
      {"normal_label_too_large", kHap, {{"5 1 2\n", "5 1 499\n"}},
       line("Allele labels above 498 are not supported in \"Numbers of haplotypes in the normal pop\"."), 1,
       "15: found \"499\", expected an allele label from 1 to 498"},
      {"disease_label_too_large", kHap, {{"1 2 1\n", "1 2 600\n"}},
       line("Allele labels above 498 are not supported in \"Patient haplo- or genotypes:\"."), 1,
       "59: found \"600\", expected an allele label from 1 to 498"},
      {"too_many_loci", kGeno, {{"chromosome\n3", "chromosome\n51"}},
       line("\"#loci per chromosome\" should be at most 99 for haplotypes and 50 for genotypes."), 1,
       "12: found \"51\", expected \"#loci per chromosome\" to be at most 99 for haplotypes and 50 for genotypes"},
      {"zero_haplotype_count", kHap, {{"3 1 1\n1 2 1\n", "4 1 1\n0 2 1\n"}},
       line("The numbers in the first column of \"Patient haplo- or genotypes:\" should be positive integers."), 1,
       "59: found \"0\", expected the numbers in the first column of \"Patient haplo- or genotypes:\" to be positive integers"},
      {"disease_zero_allele", kHap, {{"1 2 1\n", "1 2 0\n"}}, line("0's are not allowed as input alleles, please recode"), 1,
       "59: found \"0\", expected an allele label from 1 to 498 (or a negative number for an unknown allele)"},
      {"missing_individual", kGeno, {{"1 1 2 1 1 3\n", ""}},
       line("\"Patient haplo- or genotypes:\" should have one line for every individual."), 1,
       "59: found 3 lines, expected 4: one for every individual"},
      {"negative_normal_count", kHap, {{"5 1 2\n", "-5 1 2\n"}},
       line("The counts of \"Numbers of haplotypes in the normal pop\" should be non-negative integers."), 1,
       "15: found \"-5\", expected the counts of \"Numbers of haplotypes in the normal pop\" to be non-negative integers"},
      {"marker_without_alleles", kHap, {{"10 1 1\n5 1 2\n5 2 1\n", "-99\n"}, {"3 1 1\n1 2 1\n", "3 1 -1\n1 2 -1\n"}},
       line("Marker 2 has no allele label in the normal population or the disease data."), 1,
       "56: found no allele label of marker 2, expected one in the normal population or the disease data"},
      {"seed_too_low", kHap, {{"seed\n-7", "seed\n-2147483647"}}, line("\"Use fixed random seed\" should not be below -2147483646."), 1,
       "8: found \"-2147483647\", expected \"Use fixed random seed\" not to be below -2147483646"},
      {"iterations_overflow", kHap, {{"Iterations\n10000", "Iterations\n2147483000"}},
       line("\"Burn-in iteration\" and \"Iterations\" together should be below 2147483648."), 1,
       "42: found \"2147483000\", expected \"Burn-in iteration\" and \"Iterations\" together to be below 2147483648"},
      // A deleted item is named by the label expected, not blamed on its neighbour.
      {"deleted_star", kHap, {{"Star genealogy\n0\n", ""}},
       line("Could not read a number for \"Mutation age boundaries\"."), 1,
       "53: found \"Loci for the root\", expected the label \"Star genealogy\""},
      {"deleted_iterations", kHap, {{"Iterations\n10000\n", ""}},
       line("Could not read an integer for \"Screen and file updates, save acceptance props, save haplotypes, save "
            "individual haplotypes...\"."),
       1,
       "41: found \"Screen and file updates, save acceptance props, save haplotypes, save individual haplotypes\", "
       "expected the label \"Iterations\""},
      // The search for the initial G ends in "high", far below where the label belonged.
      {"deleted_genetic_model", kHap, {{"Genetic model\n0\n", ""}},
       line("The input file ended while looking for the label \"# chromosomes\"."), 1,
       "21: found \"Mutation's low and high boundary\", expected the label \"Genetic model\""},
      {"deleted_map_label", kHap, {{"Map distance\n", ""}},
       line("\"Numbers of haplotypes in the normal pop\" should have #loci+1 columns."), 1,
       "17: found 2 values, expected 3: a count and 2 alleles"},
      {"normal_short_row", kHap, {{"5 1 2\n", "5 1\n"}},
       line("\"Numbers of haplotypes in the normal pop\" should have #loci+1 columns."), 1,
       "15: found 2 values, expected 3: a count and 2 alleles"},
      // Inputs that were misread: each is refused where it stands.
      {"start_outside_interval", kHap, {{"the mutation location\n-99", "the mutation location\n0.02"}},
       line("\"Starting value for the mutation location\" should be -99 or between the low and high boundary."), 1,
       "28: found \"0.02\", expected -99 or a location from 0 to 0.01 (\"Mutation's low and high boundary\")"},
      {"simulated_location_outside_interval", kHap,
       {{"Run simulation\n0", "Run simulation\n1"}, {"simulated data\n0", "simulated data\n-0.5"}},
       line("\"Mutation location for simulated data\" should be -99 or between the low and high boundary."), 1,
       "22: found \"-0.5\", expected -99 or a location from 0 to 0.01 (\"Mutation's low and high boundary\")"},
      {"empty_normal_table_with_fixed_frequencies", kHap,
       {{"10 1 1\n5 1 2\n5 2 1\n", "-99\n"}, {"freq\n1 1 1 1", "freq\n1 1 1 0"}},
       line("\"Numbers of haplotypes in the normal pop\" is empty, but the allele frequencies are fixed and are taken "
            "from it."),
       1,
       "14: found an empty table, expected the normal population's haplotypes, or the allele frequencies sampled "
       "(the fourth number of \"Iterate ancestral state, mutation age, mutatin location, allele freq\" 1)"},
      {"uncounted_marker_with_fixed_frequencies", kHap,
       {{"10 1 1\n5 1 2\n5 2 1\n", "10 1 -1\n5 1 -1\n5 2 -1\n"}, {"freq\n1 1 1 1", "freq\n1 1 1 0"}},
       line("\"Numbers of haplotypes in the normal pop\" counts no allele of marker 2, but the allele frequencies are "
            "fixed and are taken from it."),
       1,
       "14: found no counted allele of marker 2, expected the normal population's haplotypes, or the allele "
       "frequencies sampled (the fourth number of \"Iterate ancestral state, mutation age, mutatin location, allele "
       "freq\" 1)"},
      {"rows_after_the_end_marker", kHap, {{"10 1 1\n5 1 2\n", "10 1 1\n-99\n5 1 2\n"}},
       line("\"Numbers of haplotypes in the normal pop\": -99 ends the table, but more of it follows before \"Map "
            "distance\"."),
       1, "16: found \"5 1 2\", expected the label \"Map distance\" after the -99 that ends the table"},
      {"genotype_with_a_dash", kGeno, {{"1/1 1/2 2/1\n", "1/1 1-2 2/1\n"}},
       line("The genotype \"1-2\" of \"Patient haplo- or genotypes:\" should separate its two alleles with /, \",\" or "
            "\\ (a \"-\" is the sign of an unknown allele)."),
       1, "59: found \"1-2\", expected two alleles separated by /, \",\" or \\, as in 1/2 (or 1/-1 with an unknown allele)"},
      {"genotype_line_too_many", kGeno, {{"1 1 2 1 1 3\n", "1 1 2 1 1 3\n1/1 1/1 1/1\n"}},
       line("\"Patient haplo- or genotypes:\" should have one line for every individual."), 1,
       "63: found 5 lines, expected 4: one for every individual"},
      {"negative_sequence_weight", kRows, {{"2 1 0.5", "2 -1 0.5"}},
       line("The numbers of \"Weights for exons, introns, non-genes\" should be non-negative."), 1,
       "63: found \"-1\", expected the numbers of \"Weights for exons, introns, non-genes\" to be non-negative"},
      {"sequence_weights_all_zero", kRows, {{"2 1 0.5", "0 0 0"}},
       line("The numbers of \"Weights for exons, introns, non-genes\" should not all be 0."), 1,
       "63: found the weights 0 0 0, expected a weight above 0 for exons, introns or non-genes"},
      // A number ends at white space or the end of its line (inside a genotype also at /, , or \).
      {"letter_inside_an_integer", kHap, {{"Iterations\n10000", "Iterations\n2O000"}},
       line("Could not read an integer for \"Iterations\"."), 1, "42: found \"2O000\", expected an integer for \"Iterations\""},
      {"letter_after_a_number", kHap, {{"growth rate\n0.1", "growth rate\n0.1;"}},
       line("Could not read a number for \"Population growth rate \"."), 1,
       "30: found \"0.1;\", expected a number for \"Population growth rate \""},
      {"letter_after_a_list_value", kHap, {{"boundaries\n10 500", "boundaries\n10 500o"}},
       line("Could not read a number for \"Mutation age boundaries\"."), 1,
       "52: found \"500o\", expected a number or the label \"Star genealogy\""},
      {"separator_inside_a_haplotype", kHap, {{"3 1 1\n", "3 1,1\n"}},
       line("Could not read an integer for \"Patient haplo- or genotypes:\"."), 1,
       "58: found \"1,1\", expected an integer or the label \"Use sequence weights\""},
      // A comment after a value that holds the next label's initial is taken as that label.
      {"comment_holds_next_initial", kHap, {{"Genetic model\n0\n", "Genetic model\n0 for haplotypes\n"}},
       line("Could not read an integer for \"Read old file\"."), 1,
       "5: found \"Read old file\", expected an integer for \"Read old file\""},
  };
  return all;
}

// Has no state of its own; it only ties a table row to the test body through GetParam().
class InputError : public testing::TestWithParam<ErrorCase> {};

// Runs once for each row: edits the fixture, writes it to a directory of its own, runs the program
// there and compares standard output, exit status, standard error and the log. The checks after
// the timeout don't stop one another, so a single run shows all that differs.
TEST_P(InputError, PrintsItsMessageAndStatus) {
  const ErrorCase& c = GetParam();
  // The row's name keeps the directories apart, so no case sees the input or the log of another.
  const std::string dir = scratch_dir("error-" + c.name);
  const std::string base = read_file(std::string(HAPFINE_E2E_DIR) + "/cases/" + c.base + "/input.txt");
  // The program sees the edited text only, so the expected line numbers are those after the edits.
  write_file(dir + "/input.txt", apply_edits(base, c.edits));
  RunOptions options;
  // A refusal happens while the input is read and takes little time. The limit turns a reader that
  // loops, or one that accepts the input and starts a long run, into a failed case instead of a
  // stalled suite.
  options.timeout_seconds = 10;
  const RunResult r = run_hapfine(dir, {"input.txt"}, options);
  // Fatal, because the output of a run that was cut short would only add misleading mismatches
  // below.
  ASSERT_FALSE(r.timed_out);
  // Compares the whole text, so an extra line before or after the message fails as well.
  EXPECT_EQ(r.stdout_text, c.expected_stdout);
  EXPECT_EQ(r.status, c.status);
  // Puts the file name and the line end back around the stored text: "2: found ..." becomes
  // "input.txt:2: found ...". Since this is all of standard error, a second diagnostic or a stray
  // warning fails the case.
  EXPECT_EQ(r.stderr_text, "input.txt:" + c.expected_stderr + "\n");
  // The log's name is the whole input name with .log added, not input.log.
  EXPECT_EQ(read_file(dir + "/input.txt.log"), "");
}

// The lambda names the tests after their rows instead of numbering them, so one row can be run
// alone with a filter such as Reader/InputError.PrintsItsMessageAndStatus/genotypes_flag.
INSTANTIATE_TEST_SUITE_P(Reader, InputError, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<ErrorCase>& p) { return p.param.name; });

// Both ways of having no input print the same line on standard output and exit with 1; only
// standard error tells them apart.
TEST(ProgramEntry, NoArgumentOrUnreadableInput) {
  // One directory serves both runs, so the single check at the end covers what either of them
  // might leave behind.
  const std::string dir = scratch_dir("entry-no-input");
  // Pairs of the argument list and the expected standard error. This local name hides the function
  // cases() inside the test. The diagnostic for absent.txt has no line number, as no line was
  // read.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "hapfine: no input file given (usage: hapfine INPUTFILE)\n"},
      {{"absent.txt"}, "absent.txt: cannot be opened for reading\n"},
  };
  for (const auto& [args, diagnostic] : cases) {
    const RunResult r = run_hapfine(dir, args);
    EXPECT_EQ(r.stdout_text, "You haven't opened the input file yet.\n");
    EXPECT_EQ(r.stderr_text, diagnostic);
    EXPECT_EQ(r.status, 1);
  }
  // A run without a readable input must not create a result file, not even an empty
  // absent.txt.log.
  EXPECT_TRUE(list_dir(dir).empty());
}

// Every result file is checked before any is touched: the earlier ones stay as they were.
TEST(ProgramEntry, ResultFileThatCannotBeCreated) {
  // One result file is blocked by a directory of the same name, while three others already exist
  // with known contents.
  const std::string dir = scratch_dir("entry-unwritable");
  copy_files(std::string(HAPFINE_E2E_DIR) + "/cases/" + kHap, dir);
  // The marker texts, "earlier.dat" and so on, show whether a file was touched: opening it for
  // writing in the usual truncating way would already empty it, even if nothing were written
  // afterwards.
  for (const char* ext : {".dat", ".log", ".sig"}) write_file(dir + "/input.txt" + ext, std::string("earlier") + ext);
  // A directory blocks the file for root too, whereas removed write permission wouldn't stop a
  // suite that runs as root.
  std::filesystem::create_directory(dir + "/input.txt.hin");  // a directory can't be opened for writing
  const RunResult r = run_hapfine(dir, {"input.txt"});
  // Names the blocked file itself, so the check must have got as far as .hin without changing the
  // ones that exist.
  EXPECT_EQ(r.stdout_text, "input.txt.hin can't be opened.\n");
  EXPECT_EQ(r.status, 1);
  // The extension is streamed into the failure text, because the loop would otherwise not show
  // which file changed. The listing after it completes the picture: of the result files that
  // didn't exist before, such as .hap or .tre, none may be left over from the check.
  for (const char* ext : {".dat", ".log", ".sig"}) {
    EXPECT_EQ(read_file(dir + "/input.txt" + ext), std::string("earlier") + ext) << ext;
  }
  // The run file, written once the input was accepted, says how the run ended.
  EXPECT_EQ(list_dir(dir), (std::vector<std::string>{"input.txt", "input.txt.dat", "input.txt.hin", "input.txt.log",
                                                     "input.txt.run.json", "input.txt.sig"}));
  // The file is searched for fixed pieces rather than compared whole, because it also holds times
  // that differ between runs.
  const std::string run_file = read_file(dir + "/input.txt.run.json");
  // The comma and line end are part of the search text, so "outcome" must be followed by another
  // member. A change to the layout of the file has to be repeated here.
  EXPECT_NE(run_file.find("\"outcome\": \"failed\",\n"), std::string::npos) << run_file;
  // Pins two members as neighbours with an indent of two blanks. No comma follows the message, so
  // it must be the last member of its object. The message equals the line on standard output
  // without its line end.
  EXPECT_NE(run_file.find("\"exit_status\": 1,\n  \"message\": \"input.txt.hin can't be opened.\"\n"),
            std::string::npos)
      << run_file;
}

// Result names are made by adding to the argument, not by replacing its extension: data.in gives
// data.in.dat, not data.dat. Two inputs that differ only in their extension thus keep separate
// results.
TEST(ProgramEntry, ResultNamesKeepTheWholeArgument) {
  const std::string dir = scratch_dir("entry-names");
  // The fixture is written under a name that doesn't end in .txt, so a program that treats .txt
  // specially would show up here.
  write_file(dir + "/data.in", read_file(std::string(HAPFINE_E2E_DIR) + "/cases/" + kHap + "/input.txt"));
  const RunResult r = run_hapfine(dir, {"data.in"});
  EXPECT_EQ(r.status, 0);
  // The eight result files expected of a complete run. Only their existence is checked, not their
  // contents.
  for (const char* ext : {".dat", ".log", ".sig", ".hap", ".hin", ".hpf", ".mat", ".tre"}) {
    EXPECT_TRUE(file_exists(dir + "/data.in" + ext)) << ext;
  }
}

// exons.txt has a fixed name without the input's name in front, and failing to write it ends the
// run with 255, not with the 1 of most refusals.
TEST(SequenceWeights, ExonsFileThatCannotBeWritten) {
  const std::string dir = scratch_dir("exons-unwritable");
  // Copies the whole case, since the run has to get past opening seq.gb before it can come to
  // exons.txt.
  copy_files(std::string(HAPFINE_E2E_DIR) + "/cases/" + kAnnotation, dir);
  // Takes the name with a directory, so opening it as a file for writing fails.
  std::filesystem::create_directory(dir + "/exons.txt");
  const RunResult r = run_hapfine(dir, {"input.txt"});
  EXPECT_EQ(r.stdout_text, "exons.txt is currently open\n");
  EXPECT_EQ(r.status, 255);
}

// A gap in the labels is a warning and not a refusal: the status stays 0, standard output starts
// with the old notice, and standard error holds one line with the count of missing labels.
TEST(MissingAlleles, AreReportedWithBellsAndTheRunGoesOn) {
  const std::string dir = scratch_dir("missing-allele");
  const std::string base = read_file(std::string(HAPFINE_E2E_DIR) + "/cases/" + kHap + "/input.txt");
  // Label 2 of marker 2 is below the marker's largest label 3 but occurs in neither table.
  write_file(dir + "/input.txt", apply_edits(base, {{"5 1 2\n", "5 1 3\n"}}));
  // Default options are enough here; the other test of missing alleles, with its many labels, sets
  // a time limit of its own.
  const RunResult r = run_hapfine(dir, {"input.txt"});
  EXPECT_EQ(r.status, 0);
  // rfind with position 0 can match only at the start, which makes it a prefix test. The run goes
  // on and prints more after the notice, so the whole text can't be compared here.
  EXPECT_EQ(r.stdout_text.rfind("\a\aMissing allele labelled 2 from marker 2\nFix input file\n", 0), 0u) << r.stdout_text;
  // With labels 1 and 3 in use for marker 2 the count is 1, which also fixes the singular wording,
  // "1 allele label occurs".
  EXPECT_EQ(r.stderr_text,
            "input.txt: warning: 1 allele label occurs nowhere (largest label 3); recode the alleles 1..k, e.g. with "
            "hapfine-prepare\n");
}

// Labels that look like sizes (a microsatellite typed as 250) leave one warning line, not
// one per gap, on standard error.
TEST(MissingAlleles, ManyGapsMakeOneWarning) {
  // With 2 replaced by 250, marker 2 has only the labels 1 and 250 left. The labels 2 to 249 are
  // missing, which gives the 248 of the expected line.
  const std::string dir = scratch_dir("missing-allele-sizes");
  const std::string base = read_file(std::string(HAPFINE_E2E_DIR) + "/cases/" + kHap + "/input.txt");
  write_file(dir + "/input.txt", apply_edits(base, {{"5 1 2\n", "5 1 250\n"}}));
  RunOptions options;
  // This input is accepted and runs to its end, so it gets more time than the 10 seconds of the
  // refusals, which stop in the reader.
  options.timeout_seconds = 60;
  const RunResult r = run_hapfine(dir, {"input.txt"}, options);
  EXPECT_EQ(r.status, 0);
  // An exact comparison is what proves the single line: a notice per gap on standard error would
  // make the text differ.
  EXPECT_EQ(r.stderr_text,
            "input.txt: warning: 248 allele labels occur nowhere (largest label 250); recode the alleles 1..k, e.g. "
            "with hapfine-prepare\n");
}

// A map typed in centimorgans or base pairs runs as before, with a warning.
TEST(MapWarning, UnitsThatAreNotMorgans) {
  // Read once and edited afresh for each map, because apply_edits leaves its caller's string
  // unchanged.
  const std::string base = read_file(std::string(HAPFINE_E2E_DIR) + "/cases/" + kHap + "/input.txt");
  // Local to this test: the positions typed into the input, and how the program is expected to
  // print the distance between them.
  struct Case {
    // The whole line of positions, one for each of the two markers, starting at 0 as the reader
    // demands.
    std::string map;
    // Kept as text, since it is pasted into the expected warning and must match the program's
    // number format, 0.6 and not 0.60.
    std::string span;
  };
  // Maps of 1 and 0.6 Morgans both warn. The unedited map of 0.01 doesn't, which the empty
  // standard error in the test of the repeated seed relies on.
  for (const Case& c : {Case{"0 1", "1"}, Case{"0 0.6", "0.6"}}) {
    // Both maps use the same directory name, so the second input.txt takes the place of the first.
    const std::string dir = scratch_dir("map-warning");
    // The search interval is widened to 0 to 0.5, which lies inside both maps, so the interval
    // gives no cause for a refusal. Both search texts begin with the end of their label because "0
    // 0.01" alone occurs under both labels and the first edit would catch the wrong one.
    write_file(dir + "/input.txt", apply_edits(base, {{"Map distance\n0 0.01", "Map distance\n" + c.map},
                                                      {"boundary\n0 0.01", "boundary\n0 0.5"}}));
    const RunResult r = run_hapfine(dir, {"input.txt"});
    EXPECT_EQ(r.status, 0) << r.stdout_text;
    // The line number 18 is that of the positions, not of the label "Map distance" above them.
    EXPECT_EQ(r.stderr_text, "input.txt:18: warning: the map spans " + c.span +
                                 " Morgans: are these centimorgans or base pairs? hapfine wants Morgans.\n");
  }
}

// Without a fixed seed the run names the seed that it took from the clock, and that seed
// written in the input repeats the run.
TEST(ClockSeed, IsPrintedAndRepeatsTheRun) {
  // The same fixture feeds both runs, so the seed is the only thing in which the two inputs
  // differ.
  const std::string base = read_file(std::string(HAPFINE_E2E_DIR) + "/cases/" + kHap + "/input.txt");
  const std::string clock_dir = scratch_dir("clock-seed");
  // 0 asks for a seed from the clock. Negative numbers are fixed seeds, and positive ones are
  // refused, as the row positive_seed shows.
  write_file(clock_dir + "/input.txt", apply_edits(base, {{"seed\n-7", "seed\n0"}}));
  const RunResult first = run_hapfine(clock_dir, {"input.txt"});
  // Fatal, because the rest of the test takes the seed from this run's output.
  ASSERT_EQ(first.status, 0);
  // The part of the warning before the seed. Its length marks where the seed begins, so the
  // wording must match the program exactly, with the blank at the end.
  const std::string head = "input.txt: warning: no fixed seed; this run used seed ";
  // Also fatal: substr below throws if standard error is shorter than the head, and would cut out
  // nonsense if the text were another.
  ASSERT_EQ(first.stderr_text.rfind(head, 0), 0u) << first.stderr_text;
  // Takes the characters from the end of the head up to the next blank. From "... used seed -123
  // (write it ..." this yields "-123".
  const std::string seed = first.stderr_text.substr(head.size(), first.stderr_text.find(' ', head.size()) - head.size());
  // The seed must be printed in the form in which the input accepts it, with the minus sign. An
  // empty string fails here as well, since seed[0] is then the terminating null character.
  ASSERT_EQ(seed[0], '-');
  // Puts the line together again from its parts, which checks the text after the seed and that
  // nothing follows it.
  EXPECT_EQ(first.stderr_text, head + seed + " (write it as \"Use fixed random seed\" to repeat the run)\n");

  const std::string fixed_dir = scratch_dir("clock-seed-fixed");
  // Writes the seed exactly as printed, as a user following the advice in the warning would.
  write_file(fixed_dir + "/input.txt", apply_edits(base, {{"seed\n-7", "seed\n" + seed}}));
  const RunResult again = run_hapfine(fixed_dir, {"input.txt"});
  ASSERT_EQ(again.status, 0);
  // A fixed seed brings no warning, so standard error must be empty.
  EXPECT_EQ(again.stderr_text, "");
  // Equal output also shows that the seed's origin is mentioned on standard error alone: a note on
  // standard output would make the two runs differ.
  EXPECT_EQ(again.stdout_text, first.stdout_text);
  // Each file is compared with its twin from the first run, and the extension in the failure text
  // tells which one drifted.
  for (const char* ext : {".dat", ".sig", ".tre", ".hap", ".hin", ".hpf", ".mat"}) {
    EXPECT_EQ(read_file(fixed_dir + "/input.txt" + ext), read_file(clock_dir + "/input.txt" + ext)) << ext;
  }
}

// A file saved on Windows is the same file: every result file and standard output are
// those of the LF original, for the tables, the genotype separators, the segment rows and
// the annotation file's name.
TEST(CrLf, GivesTheResultsOfTheLfFile) {
  // The two runs of a name differ only in the line ends of input.txt, so any difference in the
  // results comes from a carriage return that the reader let through.
  for (const std::string& name : {kHap, kGeno, kRows, kAnnotation}) {
    const std::string lf_dir = scratch_dir("crlf-lf-" + name);
    const std::string crlf_dir = scratch_dir("crlf-" + name);
    // Whole directories are copied, because the kAnnotation case can't finish without seq.gb.
    copy_files(std::string(HAPFINE_E2E_DIR) + "/cases/" + name, lf_dir);
    copy_files(std::string(HAPFINE_E2E_DIR) + "/cases/" + name, crlf_dir);
    std::string crlf;
    // Doubles each line end into CR and LF, and copies other characters as they are. This takes
    // the fixtures to have plain LF ends; one that already had CR LF would end up with two
    // carriage returns.
    for (char ch : read_file(lf_dir + "/input.txt")) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    // Replaces just the input. An annotation file copied along keeps its own line ends, so what is
    // tested there is the reading of its name from a line that ends in CR.
    write_file(crlf_dir + "/input.txt", crlf);
    const RunResult lf = run_hapfine(lf_dir, {"input.txt"});
    const RunResult windows = run_hapfine(crlf_dir, {"input.txt"});
    // Checked first and fatal, since two runs that failed alike would agree in everything below
    // and prove nothing. It leaves the test at once, so the names after a failing one aren't
    // tried.
    ASSERT_EQ(lf.status, 0) << name;
    EXPECT_EQ(windows.status, 0) << name;
    EXPECT_EQ(windows.stdout_text, lf.stdout_text) << name;
    EXPECT_EQ(windows.stderr_text, lf.stderr_text) << name;
    // Comparing the names first means the loop below, which walks one directory, misses no extra
    // file in the other.
    EXPECT_EQ(list_dir(crlf_dir), list_dir(lf_dir)) << name;
    for (const auto& file : list_dir(lf_dir)) {
      // input.txt is skipped as well because the two copies differ on purpose.
      if (file == "input.txt" || file == "input.txt.run.json") continue;  // the run file has the times
      EXPECT_EQ(read_file(crlf_dir + "/" + file), read_file(lf_dir + "/" + file)) << name << " " << file;
    }
  }
}

// An error in a CR-LF file is reported at the same line as in the LF file.
TEST(CrLf, ErrorsKeepTheirLine) {
  // Repeats the row "star" of the table with CR LF line ends and expects the same text, line and
  // status.
  const std::string dir = scratch_dir("crlf-error");
  const std::string base = read_file(std::string(HAPFINE_E2E_DIR) + "/cases/" + kHap + "/input.txt");
  std::string crlf;
  // The edit comes before the conversion: its search text contains a bare "\n", which would no
  // longer match once a "\r" stood in front of it.
  for (char ch : apply_edits(base, {{"Star genealogy\n0", "Star genealogy\n2"}})) {
    crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  }
  write_file(dir + "/input.txt", crlf);
  const RunResult r = run_hapfine(dir, {"input.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.stdout_text, "\"Star genealogy\" should be 0(no) or 1(yes).\n");
  EXPECT_EQ(r.stderr_text, "input.txt:54: found \"2\", expected \"Star genealogy\" to be 0(no) or 1(yes)\n");
}

// An error inside the annotation file names that file and its line; the diagnostic
// begins with the path as the command line gave it.
TEST(SequenceWeights, AnnotationErrorsNameTheirFile) {
  // Two runs: the first has the error inside seq.gb, the second in an input that lies in a
  // subdirectory.
  const std::string dir = scratch_dir("annotation-error");
  // Brings seq.gb along, which is then damaged in place while input.txt stays valid.
  copy_files(std::string(HAPFINE_E2E_DIR) + "/cases/" + kAnnotation, dir);
  const std::string seq = read_file(dir + "/seq.gb");
  // Puts a letter into the third of four positions, 1500 becoming 15x0, so the location still has
  // the right shape but one part is no number.
  write_file(dir + "/seq.gb", apply_edits(seq, {{"join(1100..1300,1500..1600)", "join(1100..1300,15x0..1600)"}}));
  const RunResult r = run_hapfine(dir, {"input.txt"});
  EXPECT_EQ(r.status, 1);
  // The message shows the location as it is left after the word join, the brackets, the commas and
  // the dots have given way to blanks: "join(1100..1300,15x0..1600)" becomes " 1100 1300 15x0 1600
  // ", with a blank at both ends.
  EXPECT_EQ(r.stdout_text, "The sequence file seq.gb holds a location that is not made of positions: \" 1100 1300 15x0 1600 \".\n");
  // The line number counts within seq.gb, and input.txt isn't named at all.
  EXPECT_EQ(r.stderr_text, "seq.gb:2: found \" 1100 1300 15x0 1600 \", expected a location made of positions\n");

  const std::string sub = scratch_dir("annotation-error-path");
  std::filesystem::create_directory(sub + "/data");
  copy_files(std::string(HAPFINE_E2E_DIR) + "/cases/" + kAnnotation, sub);
  // The second marker position becomes 0, which is refused as in the row marker_position_zero. The
  // input is now data/run.txt, while seq.gb stays one level above it.
  write_file(sub + "/data/run.txt", apply_edits(read_file(sub + "/input.txt"), {{"1000 2000", "1000 0"}}));
  const RunResult p = run_hapfine(sub, {"data/run.txt"});
  EXPECT_EQ(p.status, 1);
  // Only the start is compared, as the point is the path: it must be data/run.txt, not run.txt or
  // an absolute path. The wording after it is covered by the table.
  EXPECT_EQ(p.stderr_text.rfind("data/run.txt:", 0), 0u) << p.stderr_text;
}

}  // namespace
}  // namespace hapfine::e2e
