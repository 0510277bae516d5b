// hapfine-prepare as a user runs it: a VCF made in the test (bgzipped and indexed through
// htslib) or a haplotype table goes in, an input file comes out, and the real hapfine runs
// on it without edits. Failures: status, the message on standard error and no output file.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "prepare/vcf_fixture.h"

namespace hapfine::prepare {
namespace {

namespace fs = std::filesystem;
using fixture::read_text;
using fixture::vcf_text;
using fixture::write_bgzipped_vcf;
using fixture::write_text;

// status is the exit code, or 128 plus the signal number if the program was killed; -1 stands
// until a run has ended.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Single quotes keep the shell from expanding spaces, $ or * in paths and arguments. The string
// itself must hold no single quote.
std::string quote(const std::string& s) {
  return "'" + s + "'";
}

// Runs `program args...` in `dir`, standard output and error captured.
Outcome run_in(const std::string& dir, const std::string& program, const std::vector<std::string>& args) {
  // With && the program does not start if cd fails. The redirections below are opened after the
  // cd, so `dir` must be an absolute path.
  std::string cmd = "cd " + quote(dir) + " && " + quote(program);
  for (const auto& a : args) cmd += " " + quote(a);
  // With /dev/null as input, a program that reads standard input gets end of file instead of
  // waiting.
  cmd += " >" + quote(dir + "/.stdout") + " 2>" + quote(dir + "/.stderr") + " </dev/null";
  const int raw = std::system(cmd.c_str());
  Outcome r;
  // system() returns a wait status, not an exit code. A shell reports a killed child as 128 +
  // signal itself; the second branch gives the same number when the signal ended the shell's own
  // process, for example 139 for signal 11.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  r.out = read_text(dir + "/.stdout");
  r.err = read_text(dir + "/.stderr");
  // The captures go once they are read, so the directory is left with the test's own files and
  // what the program wrote. ErrorsLeaveNoOutput lists the directory afterwards.
  fs::remove(dir + "/.stdout");
  fs::remove(dir + "/.stderr");
  return r;
}

Outcome prepare(const std::string& dir, const std::vector<std::string>& args) {
  return run_in(dir, HAPFINE_PREPARE_BINARY, args);
}

// Emptying the directory first matters: an output left by an earlier run would satisfy the checks
// that a file exists. Each test needs a name of its own, or one would wipe the files of another.
std::string scratch(const std::string& name) {
  const fs::path dir = fs::path(HAPFINE_PREPARE_SCRATCH_DIR) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir.string();
}

// 8 cases and 12 controls at 40 SNPs 5 kb apart from 117,000,000 on chr7, drawn from a
// fixed linear congruential stream so that every allele occurs at every SNP; the cases share
// allele 1 around the middle. Plus an indel, which is passed over.
struct Cohort {
  std::vector<std::string> cases;
  std::vector<std::string> controls;
  // Fields are separated by spaces: chromosome, position, id, REF, ALT, then one genotype per
  // sample. The genotypes follow the order of cases, then controls, so sample lists must be joined
  // in that order too.
  std::vector<std::string> rows;
};

// The draws do not depend on `phased`; only the separator changes. Calling this again with the
// same argument therefore gives the names and rows that write_cohort put on disk, which several
// tests rely on.
Cohort cohort(bool phased) {
  Cohort c;
  for (int i = 0; i < 8; ++i) c.cases.push_back("case" + std::to_string(i));
  for (int i = 0; i < 12; ++i) c.controls.push_back("ctl" + std::to_string(i));
  unsigned state = 12345;
  // Unsigned arithmetic wraps, which serves as the modulus of the generator. Bit 16 is returned
  // because the low bits of such a stream repeat quickly: the lowest one simply alternates.
  const auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 1u;
  };
  const char sep = phased ? '|' : '/';
  for (int m = 0; m < 40; ++m) {
    std::string row = "chr7 " + std::to_string(117000000 + 5000 * m) + " rs" + std::to_string(m + 1) + " A G";
    for (int s = 0; s < 20; ++s) {
      // Samples 0 to 7 are the cases, and SNPs 15 to 24 lie from 117,075,000 to 117,120,000. There
      // the first allele of every case is 0, the REF base A, which the output numbers as allele 1.
      // The second allele stays random.
      const bool shared = s < 8 && m >= 15 && m < 25;
      const unsigned a = shared ? 0 : next();
      // Drawn even where the next two lines overwrite it, so fixing these alleles does not shift
      // the rest of the stream. Samples 8, 9, 18 and 19 are the first two and the last two
      // controls.
      unsigned b = next();
      if (s == 8 || s == 9) b = 1;    // at least two G
      if (s == 18 || s == 19) b = 0;  // and two A among the controls
      row += " " + std::to_string(a) + sep + std::to_string(b);
    }
    c.rows.push_back(row);
    // The indel at 117,052,000 goes between the SNPs at 117,050,000 and 117,055,000, so the
    // records stay sorted. It makes 41 rows of 40 SNPs and is the source of the "1 record(s)
    // passed over" message expected in many tests.
    if (m == 10) {
      std::string indel = "chr7 117052000 ind1 AT A";
      for (int s = 0; s < 20; ++s) indel += std::string(" 0") + sep + "1";
      c.rows.push_back(indel);
    }
  }
  return c;
}

std::string lines(const std::vector<std::string>& v) {
  std::string t;
  for (const auto& s : v) t += s + "\n";
  return t;
}

// The VCF, sample lists and a HapMap-format map (1 cM/Mb: 117.0 Mb at 117 cM) in `dir`.
void write_cohort(const std::string& dir, bool phased) {
  // The file names are the ones vcf_args passes. A test that needs another map or list must
  // overwrite it after this call. A failed ASSERT_TRUE returns from this function only; the
  // calling test goes on.
  const Cohort c = cohort(phased);
  std::vector<std::string> samples = c.cases;
  samples.insert(samples.end(), c.controls.begin(), c.controls.end());
  ASSERT_TRUE(write_bgzipped_vcf(dir + "/calls.vcf.gz", vcf_text("chr7", samples, c.rows)));
  write_text(dir + "/cases.txt", lines(c.cases));
  write_text(dir + "/controls.txt", lines(c.controls));
  write_text(dir + "/map.txt",
             "Chromosome\tPosition(bp)\tRate(cM/Mb)\tMap(cM)\n"
             "chr7\t116000000\t1\t116\n"
             "chr7\t118000000\t1\t118\n");
}

// The small counts keep the real hapfine runs short. Seed 11 appears as -11 in the input file,
// which the form test checks.
const std::vector<std::string> kShortRun = {"--seed", "11", "--chains", "2", "--burnin", "20", "--iterations", "40"};

// File names are relative because the program runs inside the test's directory. The VCF name must
// stay at index 1, where WarningsDoNotStopTheRun replaces it. `extra` goes last and may hold flags
// without a value.
std::vector<std::string> vcf_args(std::vector<std::string> extra) {
  std::vector<std::string> a = {"--vcf",      "calls.vcf.gz", "--cases",  "cases.txt",
                                "--controls", "controls.txt", "--region", "chr7:116900000-117400000",
                                "--map",      "map.txt",      "-o",       "input.txt"};
  a.insert(a.end(), kShortRun.begin(), kShortRun.end());
  a.insert(a.end(), extra.begin(), extra.end());
  return a;
}

// The value line after the label line that begins with `label`.
std::string value_after(const std::string& text, const std::string& label) {
  // The leading newline ties the label to the start of a line, so a label on the very first line
  // is not found. A missing label gives "", which fails the comparison in the caller.
  const std::size_t at = text.find("\n" + label);
  if (at == std::string::npos) return "";
  const std::size_t start = text.find('\n', at + 1) + 1;
  // If the value is the last line and has no newline, find gives npos and substr takes the rest of
  // the text.
  return text.substr(start, text.find('\n', start) - start);
}

// Reads the input.txt that prepare left in `dir`, so call it after prepare has succeeded there.
// Exit status, closing message and the .sig file are checked together, since an accepted input
// must also lead to a finished run.
void expect_hapfine_runs(const std::string& dir) {
  const Outcome h = run_in(dir, HAPFINE_BINARY, {"input.txt"});
  EXPECT_EQ(h.status, 0) << h.out;
  EXPECT_NE(h.out.find("Finished"), std::string::npos) << h.out;
  EXPECT_TRUE(fs::exists(dir + "/input.txt.sig"));
}

// The four strings after `flags` are expected values: the first value line of the input, the
// genetic model, the number of case chromosomes and the wording of the summary. `name` also
// becomes part of the test name, so it may hold only letters, digits and underscores.
struct FormCase {
  const char* name;
  bool phased;
  std::vector<std::string> flags;
  const char* genotypes;
  const char* model;
  const char* chromosomes;
  const char* form;
};

class PrepareVcfForms : public ::testing::TestWithParam<FormCase> {};

TEST_P(PrepareVcfForms, WritesAnInputThatHapfineRuns) {
  const FormCase& c = GetParam();
  const std::string dir = scratch(std::string("form-") + c.name);
  write_cohort(dir, c.phased);
  const Outcome r = prepare(dir, vcf_args(c.flags));
  ASSERT_EQ(r.status, 0) << r.err;
  // 40 SNPs, 20 kb to 215 kb past 116.9 Mb, all inside the region; 1 cM/Mb gives 0.00195 Morgans.
  EXPECT_EQ(r.out, std::string("wrote input.txt and input.txt.markers.tsv: 40 markers (of 40 that pass the filters), "
                               "16 case chromosomes as ") +
                       c.form + ", map length 0.00195 Morgans\n");
  // The whole of standard error is compared, so any extra warning fails the test.
  EXPECT_EQ(r.err, "hapfine-prepare: 1 record(s) passed over: not SNPs\n");
  const std::string input = read_text(dir + "/input.txt");
  EXPECT_EQ(input.substr(input.find('\n') + 1, 2), std::string(c.genotypes) + "\n");
  EXPECT_EQ(value_after(input, "Genetic model"), c.model);
  // Eight cases with two chromosomes each give 16 in every form.
  EXPECT_EQ(value_after(input, "# chromosomes"), c.chromosomes);
  EXPECT_EQ(value_after(input, "#loci"), "40");
  EXPECT_EQ(value_after(input, "Use fixed random seed"), "-11");
  const std::string table = read_text(dir + "/input.txt.markers.tsv");
  // The inner find reaches the end of the header and the outer one the end of the first marker
  // row, so exactly two lines are compared. The first marker is the origin of the map, hence 0
  // Morgans although the map file puts it at 117 cM.
  EXPECT_EQ(table.substr(0, table.find('\n', table.find('\n') + 1) + 1),
            "marker\tid\tchrom\tpos_bp\tmap_morgans\talleles\n1\trs1\tchr7\t117000000\t0\tA=1,G=2\n");
  expect_hapfine_runs(dir);
}

// Phased calls give haplotypes (0) and unphased ones genotypes (1) with model 1. The third case
// shows that phase alone does not decide: with --carriers one, phased calls are written as
// genotypes too, with model 0.
INSTANTIATE_TEST_SUITE_P(
    Forms, PrepareVcfForms,
    ::testing::Values(FormCase{"phased_both", true, {}, "0", "0", "16", "haplotypes"},
                      FormCase{"unphased_both", false, {}, "1", "1", "16", "genotypes, genetic model 1"},
                      FormCase{
                          "phased_one", true, {"--carriers", "one"}, "1", "0", "16", "genotypes, genetic model 0"}),
    [](const ::testing::TestParamInfo<FormCase>& p) { return std::string(p.param.name); });

// The region and the map say 7 where the VCF says chr7, so the run succeeds only if both spellings
// are taken as the same chromosome.
TEST(PrepareCli, PlinkPhenotypesPlinkMapAndChromosomeWithoutChr) {
  const std::string dir = scratch("plink");
  write_cohort(dir, true);
  // Built again just for the sample names, which match those write_cohort wrote.
  const Cohort c = cohort(true);
  std::string pheno = "#FID\tIID\tPHENO1\n";
  for (const auto& s : c.cases) pheno += "0\t" + s + "\t2\n";
  for (const auto& s : c.controls) pheno += "0\t" + s + "\t1\n";
  // In PLINK files 2 is a case, 1 a control and -9 a missing phenotype. This sample is not in the
  // VCF, yet the run must succeed without --force-samples, unlike a missing sample from a case
  // list.
  pheno += "0\tnot_in_vcf\t-9\n";
  write_text(dir + "/pheno.txt", pheno);
  // A PLINK .map at 1.5 cM/Mb around the region: 116.9 Mb at 0 cM, 117.3 Mb at 0.6 cM.
  write_text(dir + "/plink.map", "7\tm1\t0\t116900000\n7\tm2\t0.6\t117300000\n");
  // Written out in full because --pheno takes the place of the --cases and --controls that
  // vcf_args always passes.
  std::vector<std::string> args = {
      "--vcf", "calls.vcf.gz", "--pheno", "pheno.txt", "--region",      "7:116900000-117400000",
      "--map", "plink.map",    "-o",      "input.txt", "--max-markers", "20"};
  args.insert(args.end(), kShortRun.begin(), kShortRun.end());
  const Outcome r = prepare(dir, args);
  ASSERT_EQ(r.status, 0) << r.err;
  // 20 markers spread from 117,000,000 to 117,195,000: the last is 195 kb on at 1.5 cM/Mb.
  EXPECT_EQ(r.out,
            "wrote input.txt and input.txt.markers.tsv: 20 markers (of 40 that pass the filters), 16 case "
            "chromosomes as haplotypes, map length 0.002925 Morgans\n");
  // Of the 40 SNPs, --max-markers keeps 20. The map length above shows that the first and the last
  // SNP are among them.
  EXPECT_EQ(value_after(read_text(dir + "/input.txt"), "#loci"), "20");
  expect_hapfine_runs(dir);
}

TEST(PrepareCli, HaplotypeTableToHapfine) {
  const std::string dir = scratch("tsv");
  std::string markers = "name\tpos_bp\tcM\n";
  std::string haps;
  // The map column is in centimorgans, 0 to 0.5 in steps of 0.1, and the input file has Morgans:
  // 0.1 cM becomes 0.001.
  for (int m = 0; m < 6; ++m)
    markers += "m" + std::to_string(m) + "\t" + std::to_string(1000 * (m + 1)) + "\t" + std::to_string(0.1 * m) + "\n";
  for (int h = 0; h < 10; ++h) {
    // Each row is one chromosome, not a person, so the four case rows are reported as 4 case
    // chromosomes, without the doubling seen for VCF samples.
    haps += "h" + std::to_string(h) + "\t" + (h < 4 ? "case" : "control");
    // Among any three rows in sequence one has C and two have T, so both alleles occur at every
    // marker in the cases (rows 0 to 3) and in the controls (rows 4 to 9).
    for (int m = 0; m < 6; ++m) haps += "\t" + std::string((h + m) % 3 == 0 ? "C" : "T");
    haps += "\n";
  }
  write_text(dir + "/markers.tsv", markers);
  write_text(dir + "/haps.tsv", haps);
  std::vector<std::string> args = {"--haplotypes", "haps.tsv", "--markers", "markers.tsv", "-o", "input.txt"};
  args.insert(args.end(), kShortRun.begin(), kShortRun.end());
  const Outcome r = prepare(dir, args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "wrote input.txt and input.txt.markers.tsv: 6 markers (of 6 that pass the filters), 4 case "
            "chromosomes as haplotypes, map length 0.005 Morgans\n");
  EXPECT_EQ(value_after(read_text(dir + "/input.txt"), "Map distance"), "0 0.001 0.002 0.003 0.004 0.005");
  expect_hapfine_runs(dir);
}

// The bundled cystic fibrosis example is what its documented command writes today.
TEST(PrepareCli, CysticFibrosisExampleIsUpToDate) {
  const std::string dir = scratch("cf");
  const std::string example = std::string(HAPFINE_EXAMPLES_DIR) + "/cf";
  // Only the two tables are copied. The bundled cf.txt stays behind, so the file compared below
  // can come only from this run.
  for (const char* f : {"cf_haplotypes.tsv", "cf_markers.tsv"}) fs::copy_file(example + "/" + f, dir + "/" + f);
  const Outcome r = prepare(
      dir, {"--haplotypes", "cf_haplotypes.tsv", "--markers", "cf_markers.tsv", "-o", "cf.txt", "--seed", "1989",
            "--burnin", "5000", "--iterations", "20000"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "wrote cf.txt and cf.txt.markers.tsv: 22 markers (of 22 that pass the filters), 94 case chromosomes "
            "as haplotypes, map length 0.017298 Morgans\n");
  EXPECT_EQ(r.err, "hapfine-prepare: 1 marker(s) left out: more than 0.1 of the calls missing (--max-missing)\n");
  // Both outputs are compared byte for byte. A change to number formatting, labels or defaults in
  // the writer therefore fails here until the bundled files are written again with the options
  // above.
  EXPECT_EQ(read_text(dir + "/cf.txt"), read_text(example + "/cf.txt"));
  EXPECT_EQ(read_text(dir + "/cf.txt.markers.tsv"), read_text(example + "/cf.txt.markers.tsv"));

  // The input is made a second time with the short settings, because hapfine would take far longer
  // on the 5000 and 20000 iterations of the bundled one.
  std::vector<std::string> args = {"--haplotypes", "cf_haplotypes.tsv", "--markers", "cf_markers.tsv",
                                   "-o",           "input.txt"};
  args.insert(args.end(), kShortRun.begin(), kShortRun.end());
  ASSERT_EQ(prepare(dir, args).status, 0);
  expect_hapfine_runs(dir);
}

TEST(PrepareCli, WarningsDoNotStopTheRun) {
  const std::string dir = scratch("warnings");
  write_cohort(dir, true);
  // The map ends at 117,100,000: the 19 SNPs after it are left out with a warning.
  write_text(dir + "/map.txt", "position COMBINED_rate(cM/Mb) Genetic_Map(cM)\n116000000 1 116\n117100000 1 117.1\n");
  // Read through without an index: a plain VCF.
  const Cohort c = cohort(true);
  std::vector<std::string> samples = c.cases;
  samples.insert(samples.end(), c.controls.begin(), c.controls.end());
  write_text(dir + "/calls.vcf", vcf_text("chr7", samples, c.rows));
  std::vector<std::string> args = vcf_args({});
  // Index 1 is the value of --vcf in the list vcf_args builds.
  args[1] = "calls.vcf";
  const Outcome r = prepare(dir, args);
  ASSERT_EQ(r.status, 0) << r.err;
  // The order is part of the check: the note on the index, then the records passed over while
  // reading, then the markers the map does not cover.
  EXPECT_EQ(r.err,
            "hapfine-prepare: calls.vcf has no index; reading it through. Compress and index it for faster runs: "
            "bcftools view -Oz -o calls.vcf.gz calls.vcf && bcftools index calls.vcf.gz\n"
            "hapfine-prepare: 1 record(s) passed over: not SNPs\n"
            "hapfine-prepare: warning: 19 marker(s) lie outside the genetic map's range and are left out (rs22, rs23, "
            "rs24, ...)\n");
  EXPECT_EQ(value_after(read_text(dir + "/input.txt"), "#loci"), "21");
}

// --search in base pairs, as --region: placed on the map from the first marker (117,000,000
// at 1 cM/Mb); in centimorgans with the unit written.
TEST(PrepareCli, SearchIntervalInBasePairsOrCentimorgans) {
  const std::string dir = scratch("search");
  write_cohort(dir, true);
  // Both forms name the same interval. From the first marker, 117,050,000 is 50 kb on, which is
  // 0.05 cM or 0.0005 Morgans, and 117,150,000 is 150 kb on, or 0.0015. The commas in the
  // positions must be accepted.
  for (const char* search : {"chr7:117,050,000-117,150,000", "0.05-0.15cM"}) {
    const Outcome r = prepare(dir, vcf_args({"--search", search}));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string input = read_text(dir + "/input.txt");
    EXPECT_EQ(value_after(input, "Mutation's low and high boundary"), "0.0005 0.0015") << search;
    // The location step follows the interval searched: a 25th of it.
    EXPECT_EQ(value_after(input, "Adjustment"), "9.8 4e-05 0.2 0.2 0.02") << search;
  }
  // Runs once, on the input of the last pass; the loop has checked that both passes give the same
  // boundaries and steps.
  expect_hapfine_runs(dir);
}

// A HapMap map of rates only (no Map(cM) column) gives the input the cumulative map gives:
// 1 cM/Mb either way.
TEST(PrepareCli, RateOnlyMapIsCumulated) {
  const std::string dir = scratch("rate-only-map");
  write_cohort(dir, true);
  ASSERT_EQ(prepare(dir, vcf_args({})).status, 0);
  // Kept in memory because the second run writes to the same input.txt.
  const std::string cumulative = read_text(dir + "/input.txt");
  // A rate holds from its own row to the next, so the 0 on the last row changes nothing between
  // the two positions. Rates alone cannot tell that the first marker is at 117 cM, but the input
  // counts distance from that marker, so both maps must give the same text.
  write_text(dir + "/map.txt",
             "Chromosome\tPosition(bp)\tRate(cM/Mb)\n"
             "chr7\t116000000\t1\n"
             "chr7\t118000000\t0\n");
  const Outcome r = prepare(dir, vcf_args({}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("map length 0.00195 Morgans"), std::string::npos) << r.out;
  EXPECT_EQ(read_text(dir + "/input.txt"), cumulative);
}

// Samples of the lists that the VCF lacks: with --force-samples they are left out, named in a
// warning, and the run goes on with the others.
TEST(PrepareCli, ForceSamplesLeavesOutTheMissingOnes) {
  const std::string dir = scratch("force-samples");
  write_cohort(dir, true);
  write_text(dir + "/cases.txt", read_text(dir + "/cases.txt") + "ghost1\nghost2\n");
  // Without the flag the same list is an error, and both missing names come in one message instead
  // of one per run.
  const Outcome refused = prepare(dir, vcf_args({}));
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "hapfine-prepare: 2 samples are not in calls.vcf.gz (--force-samples leaves them out): ghost1 (cases.txt "
            "line 9), ghost2 (cases.txt line 10)\n");
  const Outcome r = prepare(dir, vcf_args({"--force-samples"}));
  ASSERT_EQ(r.status, 0) << r.err;
  // The samples are settled before the records are read, so this warning comes ahead of the note
  // on the indel.
  EXPECT_EQ(r.err,
            "hapfine-prepare: warning: 2 sample(s) asked for are not in calls.vcf.gz and are left out "
            "(--force-samples): ghost1 (cases.txt line 9), ghost2 (cases.txt line 10)\n"
            "hapfine-prepare: 1 record(s) passed over: not SNPs\n");
  // Still 16 case chromosomes: the two missing samples are not counted, or it would say 20.
  EXPECT_EQ(r.out,
            "wrote input.txt and input.txt.markers.tsv: 40 markers (of 40 that pass the filters), 16 case "
            "chromosomes as haplotypes, map length 0.00195 Morgans\n");
  expect_hapfine_runs(dir);
}

struct ErrorCase {
  const char* name;
  // The number of entries must be even, as the loop below reads them two at a time.
  std::vector<std::string> args;  // replace the defaults at these positions: flag, value
  const char* message;            // the whole of standard error; null: checked on its own below
  int status;
};

TEST(PrepareCli, ErrorsLeaveNoOutput) {
  // Where a message opens with the note on the passed-over record, the error is found after the
  // VCF was read, as with a bad map or a --search beyond the markers. Status 2 is expected for the
  // unknown option and the --search errors, and 1 for the rest.
  for (const ErrorCase& c : {
           ErrorCase{"no_vcf",
                     {"--vcf", "none.vcf.gz"},
                     "hapfine-prepare: cannot open none.vcf.gz: No such file or directory\n",
                     1},
           ErrorCase{"sample",
                     {"--cases", "bad_cases.txt"},
                     "hapfine-prepare: bad_cases.txt line 2: sample nobody is not in calls.vcf.gz (--force-samples leaves it "
                     "out)\n",
                     1},
           ErrorCase{"map",
                     {"--map", "bad_map.txt"},
                     "hapfine-prepare: 1 record(s) passed over: not SNPs\n"
                     "hapfine-prepare: bad_map.txt line 3: positions should be in increasing order\n",
                     1},
           ErrorCase{
               "empty_region", {"--region", "chr7:1-10"}, "hapfine-prepare: calls.vcf.gz: no SNPs in chr7:1-10\n", 1},
           ErrorCase{"unsorted_record",
                     {"--vcf", "unsorted.vcf"},
                     "hapfine-prepare: unsorted.vcf record 2 (chr7:117000000): records are not sorted by position\n"
                     "unsorted.vcf:6: records are not sorted by position\n",
                     1},
           ErrorCase{"genotype_markers",
                     {"--vcf", "unphased.vcf.gz", "--max-markers", "60"},
                     "hapfine-prepare: 1 record(s) passed over: not SNPs\n"
                     "hapfine-prepare: --max-markers 60: the cases are written as genotypes, and hapfine takes at most "
                     "50 markers for genotypes\n",
                     1},
           ErrorCase{"empty_sample_name",
                     {"--vcf", "noname.vcf"},
                     "hapfine-prepare: noname.vcf line 4: the sample name in column 11 of the header is empty\n"
                     "noname.vcf:4: found an empty sample name in column 11, expected a name\n",
                     1},
           ErrorCase{"extra_sample_column",
                     {"--vcf", "wide.vcf"},
                     "hapfine-prepare: wide.vcf line 6: the record has 21 sample columns, but the header names 20 "
                     "samples\nwide.vcf:6: found 21 sample columns, expected 20, one per sample of the header\n",
                     1},
           ErrorCase{"truncated",
                     {"--vcf", "cut.vcf.gz"},
                     "hapfine-prepare: cut.vcf.gz is truncated: it ends without the end-of-file block that bgzip and "
                     "bcftools write (was a copy cut short?)\n",
                     1},
           // Base pairs where Morgans were once read: refused, not a mutation at 1.172e+08 Morgans.
           ErrorCase{"search_pair",
                     {"--search", "117200000,117350000"},
                     "hapfine-prepare: --search 117200000,117350000: expected CHROM:START-END in base pairs (as "
                     "--region), or LOW-HIGHM or LOW-HIGHcM from the first marker, 0 <= LOW < HIGH\nUsage: "
                     "hapfine-prepare --vcf FILE ... -o INPUTFILE (see --help)\n",
                     2},
           ErrorCase{"search_past_the_markers",
                     {"--search", "chr7:117150000-117350000"},
                     "hapfine-prepare: 1 record(s) passed over: not SNPs\n"
                     "hapfine-prepare: --search chr7:117150000-117350000: lies outside the markers, which span "
                     "chr7:117000000-117195000 (hapfine searches only between the first and the last marker)\n",
                     2},
           ErrorCase{"search_past_the_map",
                     {"--search", "0-0.003M"},
                     "hapfine-prepare: 1 record(s) passed over: not SNPs\n"
                     "hapfine-prepare: --search 0-0.003M: reaches beyond the last marker, at 0.00195 Morgans from the "
                     "first (hapfine searches only between the first and the last marker)\n",
                     2},
           ErrorCase{"output_dir", {"-o", "no/such/dir/input.txt"}, nullptr, 1},
           ErrorCase{"usage",
                     {"--bogus", "1"},
                     "hapfine-prepare: unknown option --bogus\nUsage: hapfine-prepare --vcf FILE ... -o INPUTFILE (see "
                     "--help)\n",
                     2},
       }) {
    const std::string dir = scratch(std::string("error-") + c.name);
    write_cohort(dir, true);
    // Same sample names as the phased files on disk, so cases.txt and controls.txt fit these VCFs
    // as well. Every case gets all the broken files and picks its own through its arguments.
    const Cohort u = cohort(false);
    std::vector<std::string> samples = u.cases;
    samples.insert(samples.end(), u.controls.begin(), u.controls.end());
    ASSERT_TRUE(write_bgzipped_vcf(dir + "/unphased.vcf.gz", vcf_text("chr7", samples, u.rows)));
    write_text(dir + "/unsorted.vcf", vcf_text("chr7", samples, {u.rows[1], u.rows[0]}));
    std::vector<std::string> unnamed = samples;
    // A VCF header has nine fixed columns before the samples, so the second sample is column 11.
    unnamed[1] = "";
    write_text(dir + "/noname.vcf", vcf_text("chr7", unnamed, u.rows));
    std::vector<std::string> wide = u.rows;
    wide[1] += " 0/1";
    write_text(dir + "/wide.vcf", vcf_text("chr7", samples, wide));
    // Without the last 28 bytes: the empty block that ends every bgzipped file.
    const std::string whole = read_text(dir + "/unphased.vcf.gz");
    write_text(dir + "/cut.vcf.gz", whole.substr(0, whole.size() - 28));
    write_text(dir + "/bad_cases.txt", "case0\nnobody\n");
    write_text(dir + "/bad_map.txt", "position rate cM\n116000000 1 116\n115000000 1 117\n");
    // Stands in for a user's earlier result, which a failed run must not touch. It has to be
    // written before prepare runs.
    write_text(dir + "/input.txt", "an older input, kept as it was\n");
    std::vector<std::string> args = vcf_args({});
    // A flag already in the defaults gets the new value in place; another one is added at the end
    // with its value. The genotype_markers case does both: --vcf is replaced and --max-markers 60
    // appended.
    for (std::size_t i = 0; i < c.args.size(); i += 2) {
      bool replaced = false;
      for (std::size_t k = 0; k + 1 < args.size(); ++k) {
        if (args[k] == c.args[i]) {
          args[k + 1] = c.args[i + 1];
          replaced = true;
        }
      }
      if (!replaced) args.insert(args.end(), {c.args[i], c.args[i + 1]});
    }
    const Outcome r = prepare(dir, args);
    EXPECT_EQ(r.status, c.status) << c.name;
    if (c.message != nullptr) {
      EXPECT_EQ(r.err, c.message) << c.name;
    } else {
      // The newline in front requires an earlier line, here the note on the indel, so the output
      // is opened only after the VCF was read. Only the start of the message is compared.
      EXPECT_NE(r.err.find("\nhapfine-prepare: cannot create no/such/dir/input.txt.markers.tsv.tmp"), std::string::npos)
          << r.err;
    }
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(read_text(dir + "/input.txt"), "an older input, kept as it was\n") << c.name;
    EXPECT_FALSE(fs::exists(dir + "/input.txt.markers.tsv")) << c.name;
    // As the message above shows, output is first created under a name ending in .tmp. Such a file
    // left in the directory means that a failure did not clean up after itself.
    for (const auto& e : fs::directory_iterator(dir)) {
      EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << c.name << ": " << e.path();
    }
  }
}

TEST(PrepareCli, HelpAndVersion) {
  const std::string dir = scratch("help");
  const Outcome h = prepare(dir, {"--help"});
  EXPECT_EQ(h.status, 0);
  // rfind with position 0 can match only at the start, so this tests how the text begins without
  // scanning the rest.
  EXPECT_EQ(h.out.rfind("Usage: hapfine-prepare --vcf FILE", 0), 0u);
  EXPECT_EQ(h.err, "");
  const Outcome v = prepare(dir, {"--version"});
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out.rfind("hapfine-prepare ", 0), 0u);
  // No arguments is a usage error: status 2 and the hint on standard error, while --help asked for
  // on purpose gives status 0 and leaves standard error empty.
  const Outcome none = prepare(dir, {});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.err,
            "hapfine-prepare: no arguments\nUsage: hapfine-prepare --vcf FILE ... -o INPUTFILE (see --help)\n");
}

}  // namespace
}  // namespace hapfine::prepare
