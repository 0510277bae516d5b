// The command line: defaults, values in both spellings and the usage errors.
#include "prepare/prepare_options.h"

#include <gtest/gtest.h>

#include <vector>

namespace hapfine::prepare {
namespace {

// Runs argument lists through parse_command_line and compares the Command that comes back. The
// helper puts a program name in front, as argv has it, on its own copy of the list, so a test
// writes only the arguments and can use one list many times. An accepted line is checked for
// kPrepare first, with the problem text shown on failure, and then for its options; a refused one
// for kUsageError and its exact message. The syntax of --search is also tested directly on
// parse_search, which returns an empty string when it takes the text.
Command parse(std::vector<const char*> args) {
  args.insert(args.begin(), "hapfine-prepare");
  return parse_command_line(static_cast<int>(args.size()), args.data());
}

TEST(PrepareOptions, DefaultsAndValues) {
  const Command c = parse({"--vcf", "c.vcf.gz", "--cases", "a.txt", "--controls=b.txt", "--region", "chr7:1-2", "--map",
                           "m.txt", "-o", "out.txt"});
  ASSERT_EQ(c.kind, CommandKind::kPrepare) << c.problem;
  const Options& o = c.options;
  EXPECT_EQ(o.controls, "b.txt");
  EXPECT_EQ(o.carriers, Carriers::kBoth);
  EXPECT_DOUBLE_EQ(o.min_maf, 0.05);
  EXPECT_DOUBLE_EQ(o.max_missing, 0.1);
  // The flag itself takes 2 to 99, so a 0 here tells that it was not given.
  EXPECT_EQ(o.max_markers, 0);
  EXPECT_EQ(o.run.chains, 4);
  EXPECT_EQ(o.run.burnin, 20000);
  EXPECT_EQ(o.run.iterations, 40000);
  EXPECT_EQ(o.run.bars, 20);
  // As with max_markers, 0 lies outside what the flag accepts (1 to 2147483646) and stands for a
  // seed not given.
  EXPECT_EQ(o.run.seed, 0);
  EXPECT_DOUBLE_EQ(o.run.age_low, 10);
  EXPECT_DOUBLE_EQ(o.run.age_high, 500);
  EXPECT_FALSE(o.run.has_search);
}

TEST(PrepareOptions, RunSettingFlags) {
  // clang-format off
  const Command c = parse({"--vcf", "v.bcf", "--pheno", "p.txt", "-o", "x", "--seed", "7", "--chains", "2",
                           "--burnin=10", "--iterations", "20", "--age", "5,80", "--search", "0.001-0.004M",
                           "--carriers", "one", "--multiallelic", "--max-markers", "30", "--cm-per-mb", "1.5",
                           "--force-samples"});
  // clang-format on
  ASSERT_EQ(c.kind, CommandKind::kPrepare) << c.problem;
  EXPECT_EQ(c.options.run.seed, 7);
  EXPECT_EQ(c.options.run.chains, 2);
  EXPECT_EQ(c.options.run.burnin, 10);
  EXPECT_DOUBLE_EQ(c.options.run.age_high, 80);
  // The parser only stores the request, as it has no markers yet. Turning it into run.search_low
  // and run.search_high is left to resolve_search.
  EXPECT_EQ(c.options.search.unit, SearchRequest::Unit::kMorgans);
  EXPECT_DOUBLE_EQ(c.options.search.low, 0.001);
  EXPECT_EQ(c.options.carriers, Carriers::kOne);
  EXPECT_TRUE(c.options.multiallelic);
  EXPECT_TRUE(c.options.force_samples);
  EXPECT_EQ(c.options.max_markers, 30);
  // The constant rate takes the place of --map, which this line leaves out; one of the two is
  // required and both together are an error.
  EXPECT_DOUBLE_EQ(c.options.cm_per_mb, 1.5);
}

// --search takes base pairs as --region does, and Morgans or centimorgans only with the unit
// written after them: a bare "LOW,HIGH" was once taken as Morgans even when it held base pairs.
TEST(PrepareOptions, SearchIntervalSyntax) {
  using Unit = SearchRequest::Unit;
  struct Case {
    const char* text;
    Unit unit;
    double low;  // Morgans, or the start in bp
    double high;  // Morgans, or the end in bp (0: to the last marker)
  };
  // Centimorgans are divided by 100, so 0.1-0.4cM equals 0.001-0.004M. A minus sign inside an
  // exponent does not split the interval: 1e-3-4e-3M is read as 1e-3 to 4e-3.
  for (const Case& c : {
           Case{"chr7:117,200,000-117,350,000", Unit::kBasePairs, 117200000, 117350000},
           Case{"7:117200000-", Unit::kBasePairs, 117200000, 0},
           Case{"0.001-0.004M", Unit::kMorgans, 0.001, 0.004},
           Case{"0.1-0.4cM", Unit::kMorgans, 0.001, 0.004},
           Case{"0-4e-3M", Unit::kMorgans, 0, 0.004},
           Case{"1e-3-4e-3M", Unit::kMorgans, 0.001, 0.004},
       }) {
    SearchRequest s;
    ASSERT_EQ(parse_search(c.text, s), "") << c.text;
    EXPECT_EQ(s.unit, c.unit) << c.text;
    if (c.unit == Unit::kMorgans) {
      EXPECT_DOUBLE_EQ(s.low, c.low) << c.text;
      EXPECT_DOUBLE_EQ(s.high, c.high) << c.text;
    } else {
      // The chromosome stays as typed, so "7" does not become "chr7" here; the two spellings are
      // matched later, against the markers.
      EXPECT_EQ(s.region.chrom, std::string(c.text).substr(0, std::string(c.text).find(':'))) << c.text;
      // A double holds whole numbers of this size exactly, so the cast back loses nothing.
      EXPECT_EQ(s.region.start, static_cast<long long>(c.low)) << c.text;
      EXPECT_EQ(s.region.end, static_cast<long long>(c.high)) << c.text;
    }
  }
  // The line is complete but for the value of --search, which the loop adds last, so the value is
  // the one thing that can be wrong.
  const std::vector<const char*> vcf = {"--vcf", "v", "--pheno", "p", "--map", "m", "-o", "o", "--search"};
  // Two plain numbers are refused with a comma or a hyphen, since nothing says which unit they are
  // in. A chromosome alone is refused too, although --region takes one. Equal ends fail here in
  // Morgans, while equal base-pair ends pass the parser and are refused on the map. The value that
  // starts with a minus sign must be reported as a bad interval, not as an unknown option.
  for (const char* bad : {"117200000,117350000", "0.001,0.004", "117200000-117350000", "0.1-0.4", "chr7",
                          "0.004-0.001M", "0.001-0.001M", "-0.001-0.004M", "0.001-xM", "M", "cM", "chr7:9-5",
                          ":1-5", "chr7:0-5"}) {
    std::vector<const char*> args = vcf;
    args.push_back(bad);
    const Command cmd = parse(args);
    EXPECT_EQ(cmd.kind, CommandKind::kUsageError) << bad;
    EXPECT_EQ(cmd.problem, std::string("--search ") + bad +
                               ": expected CHROM:START-END in base pairs (as --region), or LOW-HIGHM or LOW-HIGHcM "
                               "from the first marker, 0 <= LOW < HIGH")
        << bad;
  }
}

// Each flag is given alone; --help after other arguments is a usage error, tested below.
TEST(PrepareOptions, HelpAndVersion) {
  EXPECT_EQ(parse({"--help"}).kind, CommandKind::kHelp);
  EXPECT_EQ(parse({"-h"}).kind, CommandKind::kHelp);
  EXPECT_EQ(parse({"--version"}).kind, CommandKind::kVersion);
  EXPECT_NE(usage_text().find("--cm-per-mb R"), std::string::npos);
}

TEST(PrepareOptions, UsageErrors) {
  struct Case {
    std::vector<const char*> args;
    const char* problem;
  };
  // A valid line on which each case breaks one rule. It already holds --pheno and --map, so adding
  // --cases or --cm-per-mb is enough to cause a conflict. Cases about an option left out spell out
  // their own list.
  const std::vector<const char*> vcf = {"--vcf", "v", "--pheno", "p", "--map", "m", "-o", "o"};
  // Works on a copy, so no case sees the additions of another.
  const auto with = [&](std::vector<const char*> extra) {
    std::vector<const char*> a = vcf;
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
  };
  // The numeric cases sit just outside their range, such as 100 markers against a limit of 99, or
  // 0.6 against 0.5. --seed comes last on its line, so no argument is left to be its value.
  for (const Case& c : {
           Case{{}, "no arguments"},
           Case{with({"--bogus"}), "unknown option --bogus"},
           Case{with({"stray"}), "unexpected argument stray"},
           Case{with({"--seed"}), "--seed needs a value"},
           Case{with({"--seed", "0"}), "--seed 0: expected an integer from 1 to 2147483646"},
           Case{with({"--min-maf", "0.6"}), "--min-maf 0.6: expected a frequency from 0 to 0.5"},
           Case{with({"--max-markers", "100"}), "--max-markers 100: expected an integer from 2 to 99"},
           Case{with({"--carriers", "two"}), "--carriers two: expected both or one"},
           Case{with({"--age", "50,10"}), "--age 50,10: expected LOW,HIGH with 0 <= LOW < HIGH (generations)"},
           Case{with({"--location-step", "0.6"}), "--location-step 0.6: expected a step from 0 to 0.5 Morgans"},
           Case{with({"--cm-per-mb", "1"}), "give --map or --cm-per-mb, not both"},
           Case{with({"--cases", "c"}), "give either --cases and --controls, or --pheno"},
           Case{{"--vcf", "v", "--cases", "c", "--map", "m", "-o", "o"}, "--cases and --controls go together"},
           Case{{"--vcf", "v", "--pheno", "p", "-o", "o"},
                "give a genetic map (--map FILE) or a constant rate (--cm-per-mb R)"},
           Case{{"--vcf", "v", "--pheno", "p", "--map", "m"}, "no output file given (-o FILE)"},
           Case{{"--vcf", "v", "--haplotypes", "h", "--markers", "m", "-o", "o"},
                "give either --vcf or --haplotypes with --markers"},
           Case{{"--haplotypes", "h", "-o", "o"}, "--haplotypes and --markers go together"},
           Case{{"--haplotypes", "h", "--markers", "m", "--pheno", "p", "-o", "o"},
                "--cases, --controls and --pheno go with --vcf; the haplotype table gives each row's status"},
           Case{{"--haplotypes", "h", "--markers", "m", "--carriers", "one", "-o", "o"},
                "--carriers one goes with --vcf; each case row of the haplotype table is a disease chromosome"},
           Case{{"--haplotypes", "h", "--markers", "m", "--force-samples", "-o", "o"},
                "--force-samples goes with --vcf"},
           Case{with({"--help"}), "--help stands alone"},
       }) {
    const Command cmd = parse(c.args);
    EXPECT_EQ(cmd.kind, CommandKind::kUsageError);
    // The whole text is compared, so a change of wording in the parser has to be made here as
    // well.
    EXPECT_EQ(cmd.problem, c.problem);
  }
}

}  // namespace
}  // namespace hapfine::prepare
