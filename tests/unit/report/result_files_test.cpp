// Each result-file parser on the fixture runs, on the edge cases of its format, and on the
// malformed lines it must refuse with the file and line in its message.
#include "report/result_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "report_fixtures.h"

namespace hapfine::report {
namespace {

using testing::fixture_texts;
using testing::replaced;

// ---- Histograms ----

TEST(ReportHistogramFile, ReadsOneBlockPerChainWithFlagsAndCoverage) {
  // The name passed to the parser serves the messages; the content comes from the text argument.
  HistogramFile file;
  const Status s = parse_histogram_file(fixture_texts("two_chains").locations.text, "input.txt.sig", file);
  ASSERT_TRUE(s.is_ok()) << s.text();
  // The sizes are asserted because the lines below index into the chains, and a wrong size would
  // read out of bounds.
  ASSERT_EQ(file.chains.size(), 2u);
  for (const auto& block : file.chains) EXPECT_EQ(block.bars.size(), 10u);
  const HistogramBar& first = file.chains[0].bars[0];
  EXPECT_DOUBLE_EQ(first.centre, 0.00866368);
  EXPECT_DOUBLE_EQ(first.share, 0.045);
  EXPECT_EQ(first.count, 9);
  EXPECT_FALSE(first.in_region);
  EXPECT_TRUE(file.chains[0].bars[1].in_region);
  // The lengths keep the order of the coverage line, so index 0 is the 99% length and index 4 the
  // 50% length.
  EXPECT_DOUBLE_EQ(file.chains[1].coverage_lengths[0], 0.00922982);
  EXPECT_DOUBLE_EQ(file.chains[1].coverage_lengths[4], 0.00307661);
  EXPECT_EQ(file.chains[1].first_line, 12);
}

TEST(ReportHistogramFile, ReadsAOneValueHistogram) {
  HistogramFile file;
  ASSERT_TRUE(parse_histogram_file(fixture_texts("one_chain").ages.text, "input.txt.tre", file).is_ok());
  ASSERT_EQ(file.chains.size(), 1u);
  double total = 0;
  // When a value never varies, the bars share one centre and the coverage lengths are 0. The rule
  // that centres ascend must therefore let equal centres pass.
  for (const auto& bar : file.chains[0].bars) {
    EXPECT_EQ(bar.centre, 0);
    EXPECT_FALSE(bar.in_region);
    total += bar.count;
  }
  EXPECT_EQ(total, 100);
  for (const double length : file.chains[0].coverage_lengths) EXPECT_EQ(length, 0);
}

// Shared by the histogram, trace and run log tests. The message is kept without the line end that
// Status::text() adds, so the loops append it.
struct MalformedCase {
  std::string name;
  std::string text;
  std::string message;
};

// Splits at blanks into 15 fields, three for each of the five levels: the level, an equals sign
// and the length. The parser wants the levels in this order.
const std::string kCoverage = "99% = 1 95% = 1 90% = 1 80% = 0.5 50% = 0.5 \n";

TEST(ReportHistogramFile, RefusesMalformedLinesNamingFileAndLine) {
  const MalformedCase cases[] = {
      {"three fields", "0.1 0.5 5 1 \n0.2 0.5 5\n" + kCoverage, "input.txt.sig line 2: expected 4 fields, found 3"},
      {"centre not a number", "x 0.5 5 1 \n" + kCoverage,
       "input.txt.sig line 1: the bar centre and share should be numbers"},
      {"negative count", "0.1 0.5 -5 1 \n" + kCoverage,
       "input.txt.sig line 1: the bar count should be a whole number of at least 0"},
      {"fractional count", "0.1 0.5 2.5 1 \n" + kCoverage,
       "input.txt.sig line 1: the bar count should be a whole number of at least 0"},
      {"flag of 2", "0.1 0.5 5 2 \n" + kCoverage, "input.txt.sig line 1: the region flag should be 0 or 1"},
      {"coverage first", kCoverage, "input.txt.sig line 1: a coverage line with no bar lines before it"},
      {"short coverage", "0.1 1 5 1 \n99% = 1 95% = 1 \n",
       "input.txt.sig line 2: expected 15 fields, found 6 in the coverage line"},
      {"wrong level", "0.1 1 5 1 \n99% = 1 95% = 1 90% = 1 85% = 1 50% = 1 \n",
       "input.txt.sig line 2: expected \"80% = length\" in the coverage line"},
      {"cut short", "0.1 1 5 1 \n" + kCoverage + "0.1 1 5 1 \n",
       "input.txt.sig line 3: the block of chain 2 ends without its coverage line (the file was cut short)"},
      {"descending centres", "0.2 0.5 5 1 \n0.1 0.5 5 1 \n" + kCoverage,
       "input.txt.sig line 2: bar centres should ascend within a chain's block"},
      // A run writes histograms only of the finite samples it recorded.
      {"nan centre", "0.1 0.5 5 1 \nnan 0.5 5 1 \n" + kCoverage,
       "input.txt.sig line 2: the bar centre should be a finite number, found \"nan\""},
      {"centre past the doubles", "1e999 1 5 1 \n" + kCoverage,
       "input.txt.sig line 1: the bar centre should be a finite number, found \"1e999\""},
      {"infinite centre", "-inf 1 5 1 \n" + kCoverage,
       "input.txt.sig line 1: the bar centre should be a finite number, found \"-inf\""},
      {"nan share", "0.1 nan 5 1 \n" + kCoverage,
       "input.txt.sig line 1: the bar share should be a number from 0 to 1, found \"nan\""},
      {"share above one", "0.1 1.5 5 1 \n" + kCoverage,
       "input.txt.sig line 1: the bar share should be a number from 0 to 1, found \"1.5\""},
      {"count past a long long", "0.1 1 99999999999999999999 1 \n" + kCoverage,
       "input.txt.sig line 1: the bar count should be a whole number of at least 0"},
      {"nan length", "0.1 1 5 1 \n99% = 1 95% = nan 90% = 1 80% = 0.5 50% = 0.5 \n",
       "input.txt.sig line 2: the 95% length should be a finite number of at least 0, found \"nan\""},
      {"negative length", "0.1 1 5 1 \n99% = 1 95% = 1 90% = 1 80% = 0.5 50% = -0.5 \n",
       "input.txt.sig line 2: the 50% length should be a finite number of at least 0, found \"-0.5\""},
  };
  for (const auto& c : cases) {
    HistogramFile file;
    const Status s = parse_histogram_file(c.text, "input.txt.sig", file);
    EXPECT_FALSE(s.is_ok()) << c.name;
    EXPECT_EQ(s.text(), c.message + "\n") << c.name;
    EXPECT_EQ(s.exit_status(), 1) << c.name;
  }
}

TEST(ReportHistogramFile, KeepsEachBarsLine) {
  HistogramFile file;
  // The parser skips an empty line but still counts it. Line numbers must stay those of the file
  // because later checks name them in their messages.
  ASSERT_TRUE(parse_histogram_file("0.1 0.5 5 1 \n\n0.2 0.5 5 1 \n" + kCoverage, "input.txt.sig", file).is_ok());
  ASSERT_EQ(file.chains.size(), 1u);
  EXPECT_EQ(file.chains[0].bars[0].line, 1);
  EXPECT_EQ(file.chains[0].bars[1].line, 3);  // after the empty line
}

// ---- Sample trace ----

TEST(ReportSampleFile, ReadsEveryChainAndThePsrfColumn) {
  SampleTrace trace;
  const Status s =
      parse_sample_file(fixture_texts("two_chains").samples.text, "input.txt.dat", SampleLayout{2, true}, trace);
  ASSERT_TRUE(s.is_ok()) << s.text();
  ASSERT_EQ(trace.chains.size(), 2u);
  ASSERT_EQ(trace.iterations.size(), 26u);  // iterations 0, 10, ..., 240 and the last, 249
  EXPECT_EQ(trace.iterations[1], 10);
  // The last iteration is burn-in + iterations - 1, here 50 + 200 - 1 = 249, and is written
  // although it is no multiple of 10.
  EXPECT_EQ(trace.iterations.back(), 249);
  EXPECT_DOUBLE_EQ(trace.chains[1].location[0], 0.0264199);
  EXPECT_DOUBLE_EQ(trace.chains[0].log_posterior[0], -52.9406);
  EXPECT_DOUBLE_EQ(trace.chains[0].age[0], 146.223);
  EXPECT_DOUBLE_EQ(trace.chains[0].log_likelihood[0], -40.4468);
  // The first index is the line of the trace and the second the move, so this is the genealogy
  // move at iteration 30.
  EXPECT_DOUBLE_EQ(trace.chains[1].acceptance[3][0], 0.8);
  EXPECT_EQ(trace.psrf.size(), 26u);
  // The first line already has a value in this column, so psrf has one entry for each line.
  EXPECT_EQ(trace.psrf[0], 0);
  EXPECT_DOUBLE_EQ(trace.psrf.back(), 1.03965);
  EXPECT_FALSE(trace.dropped_unfinished_line);
}

TEST(ReportSampleFile, OneChainWithoutAcceptanceHasFiveFieldsAndNoPsrf) {
  SampleTrace trace;
  ASSERT_TRUE(parse_sample_file(fixture_texts("one_chain").samples.text, "input.txt.dat", SampleLayout{1, false}, trace)
                  .is_ok());
  ASSERT_EQ(trace.chains.size(), 1u);
  EXPECT_TRUE(trace.psrf.empty());
  // Without stored acceptance there is still an entry for each line, but it is empty, so indexing
  // by line works in either layout.
  EXPECT_TRUE(trace.chains[0].acceptance[0].empty());
  EXPECT_EQ(trace.chains[0].age.front(), 100);
  // A chain takes 5 fields, or 10 with its five acceptance proportions, and two chains add one
  // field for the convergence statistic: 2 x 5 + 1 = 11 and 2 x 10 + 1 = 21.
  EXPECT_EQ(sample_line_fields(SampleLayout{1, false}), 5);
  EXPECT_EQ(sample_line_fields(SampleLayout{2, false}), 11);
  EXPECT_EQ(sample_line_fields(SampleLayout{2, true}), 21);
}

// What real runs write: a psrf of nan when no chain's location varies and inf when it
// overflows; a log-likelihood and log posterior of -inf for a state the data rule out.
TEST(ReportSampleFile, ReadsTheNonFiniteValuesARunWrites) {
  const std::string text =
      "0 0.1 -5 10 -4 0 0.2 -5 10 -4 0\n1 0.1 -5 10 -4 1 0.2 -5 10 -4 nan\n"
      "2 0.1 -5 10 -4 2 0.2 -5 10 -4 inf\n3 0.1 -inf 10 -inf 3 0.2 -5 10 -4 -nan\n";
  SampleTrace trace;
  ASSERT_TRUE(parse_sample_file(text, "input.txt.dat", SampleLayout{2, false}, trace).is_ok());
  ASSERT_EQ(trace.psrf.size(), 4u);
  // A nan is unequal to itself, so EXPECT_EQ could not confirm it; the infinities below can be
  // compared directly.
  EXPECT_TRUE(std::isnan(trace.psrf[1]));
  EXPECT_TRUE(std::isinf(trace.psrf[2]));
  EXPECT_TRUE(std::isnan(trace.psrf[3]));
  EXPECT_EQ(trace.chains[0].log_posterior[3], -INFINITY);
  EXPECT_EQ(trace.chains[0].log_likelihood[3], -INFINITY);
  // Each sample remembers its file line, as the bars of a histogram do.
  EXPECT_EQ(trace.lines, (std::vector<int>{1, 2, 3, 4}));
}

TEST(ReportSampleFile, LeavesOutAnUnfinishedLastLine) {
  SampleTrace trace;
  ASSERT_TRUE(
      parse_sample_file(fixture_texts("interrupted").samples.text, "input.txt.dat", SampleLayout{2, true}, trace)
          .is_ok());
  EXPECT_EQ(trace.iterations.size(), 4u);
  // The two flags tell different endings apart: this one means that a line was left out, the other
  // that a whole line was kept although its line end is absent.
  EXPECT_TRUE(trace.dropped_unfinished_line);
  EXPECT_FALSE(trace.unterminated_last_line);
}

TEST(ReportSampleFile, LeavesOutALastLineWhoseLastFieldWasCut) {
  // A log-likelihood of -inf cut to "-in", a psrf of 1e-05 cut to "1e" or of nan to "n": no
  // run writes them on a whole line, but an interrupted write leaves them at the end.
  const struct {
    SampleLayout layout;
    std::string first;
    std::string cut;
  } cases[] = {
      {{1, false}, "0 0.1 -5 10 -4 \n", "10 0.1 -inf 10 -in"},
      {{2, false}, "0 0.1 -5 10 -4 0 0.2 -5 10 -4 0\n", "10 0.1 -5 10 -4 10 0.2 -5 10 -4 1e"},
      {{2, false}, "0 0.1 -5 10 -4 0 0.2 -5 10 -4 0\n", "10 0.1 -5 10 -4 10 0.2 -5 10 -4 n"},
  };
  for (const auto& c : cases) {
    SampleTrace trace;
    ASSERT_TRUE(parse_sample_file(c.first + c.cut, "input.txt.dat", c.layout, trace).is_ok()) << c.cut;
    // Just the first line's iteration is kept; nothing of the cut line may reach the trace, not
    // even its readable fields.
    EXPECT_EQ(trace.iterations, (std::vector<long long>{0})) << c.cut;
    EXPECT_TRUE(trace.dropped_unfinished_line) << c.cut;
    // The same line with its line end is refused.
    EXPECT_FALSE(parse_sample_file(c.first + c.cut + "\n", "input.txt.dat", c.layout, trace).is_ok()) << c.cut;
  }
}

TEST(ReportSampleFile, KeepsACompleteLastLineWithoutItsLineEndButMarksIt) {
  // A write can stop after the last field but before the line end.
  const std::string lines = "0 0.1 -5 10 -4 \n10 0.2 -6 11 -4 ";
  SampleTrace trace;
  ASSERT_TRUE(parse_sample_file(lines, "input.txt.dat", SampleLayout{1, false}, trace).is_ok());
  EXPECT_EQ(trace.iterations, (std::vector<long long>{0, 10}));
  EXPECT_TRUE(trace.unterminated_last_line);
  // The same trace object is filled again, so the parser must reset the flag that the first call
  // set.
  ASSERT_TRUE(parse_sample_file(lines + "\n", "input.txt.dat", SampleLayout{1, false}, trace).is_ok());
  EXPECT_FALSE(trace.unterminated_last_line);
}

TEST(ReportSampleFile, RefusesMalformedLinesNamingFileAndLine) {
  // With this layout fields 1 to 5 belong to chain 1, 6 to 10 to chain 2, and field 11 is the
  // convergence statistic.
  const SampleLayout two{2, false};
  // What is allowed depends on the column. Locations and ages must be finite, and the two log
  // columns may also be -inf but not nan or +inf. The statistic may be nan or +inf but neither
  // negative nor -inf. Field numbers count over the whole line, so chain 2's location is field 5 +
  // 2 = 7. The value 1e999 overflows to +inf, which is why it is refused as a log-likelihood.
  const MalformedCase cases[] = {
      {"missing psrf", "0 0.1 -5 10 -4 0 0.2 -5 10 -4 0\n10 0.1 -5 10 -4 10 0.2 -5 10 -4\n",
       "input.txt.dat line 2: expected 11 fields, found 10 for 2 chains"},
      {"chains disagree on the iteration", "0 0.1 -5 10 -4 5 0.2 -5 10 -4 0\n",
       "input.txt.dat line 1: the chains' blocks show different iterations"},
      {"iteration not whole", "0.5 0.1 -5 10 -4 0 0.2 -5 10 -4 0\n",
       "input.txt.dat line 1: chain 1's block should start with its iteration"},
      {"iterations go back", "10 0.1 -5 10 -4 10 0.2 -5 10 -4 0\n0 0.1 -5 10 -4 0 0.2 -5 10 -4 0\n",
       "input.txt.dat line 2: iteration 0 does not follow 10"},
      {"not a number", "0 0.1 -5 ten -4 0 0.2 -5 10 -4 0\n",
       "input.txt.dat line 1: field 4 should be a number, found \"ten\""},
      // Values no run writes.
      {"nan location", "0 0.1 -5 10 -4 0 nan -5 10 -4 0\n",
       "input.txt.dat line 1: field 7 (chain 2's mutation location) should be a finite number, found \"nan\""},
      {"location past the doubles", "0 1e999 -5 10 -4 0 0.2 -5 10 -4 0\n",
       "input.txt.dat line 1: field 2 (chain 1's mutation location) should be a finite number, found \"1e999\""},
      {"infinite age", "0 0.1 -5 inf -4 0 0.2 -5 10 -4 0\n",
       "input.txt.dat line 1: field 4 (chain 1's mutation age) should be a finite number, found \"inf\""},
      {"nan log posterior", "0 0.1 nan 10 -4 0 0.2 -5 10 -4 0\n",
       "input.txt.dat line 1: field 3 (chain 1's log posterior) should be a number or -inf, found \"nan\""},
      {"log-likelihood of +inf", "0 0.1 -5 10 -4 0 0.2 -5 10 1e999 0\n",
       "input.txt.dat line 1: field 10 (chain 2's log-likelihood) should be a number or -inf, found \"1e999\""},
      {"negative psrf", "0 0.1 -5 10 -4 0 0.2 -5 10 -4 -1\n",
       "input.txt.dat line 1: field 11 (the convergence statistic) should be a number of at least 0, nan or inf, "
       "found \"-1\""},
      {"psrf of -inf", "0 0.1 -5 10 -4 0 0.2 -5 10 -4 -inf\n",
       "input.txt.dat line 1: field 11 (the convergence statistic) should be a number of at least 0, nan or inf, "
       "found \"-inf\""},
  };
  for (const auto& c : cases) {
    SampleTrace trace;
    const Status s = parse_sample_file(c.text, "input.txt.dat", two, trace);
    EXPECT_EQ(s.text(), c.message + "\n") << c.name;
    EXPECT_EQ(s.exit_status(), 1) << c.name;
  }
}

TEST(ReportSampleFile, RefusesAcceptanceProportionsNoRunWrites) {
  // One chain with acceptance gives 5 + 5 = 10 fields and no convergence statistic. The
  // proportions start at field 6 with the genealogy move and end at field 10 with the allele
  // frequencies. Unlike the statistic, they may be neither nan nor inf.
  const MalformedCase cases[] = {
      {"infinite", "0 0.1 -5 10 -4 1 inf 1 1 1\n",
       "input.txt.dat line 1: field 7 (chain 1's acceptance proportion of the mutation location move) should be a "
       "finite number of at least 0, found \"inf\""},
      {"nan", "0 0.1 -5 10 -4 1 1 1 1 nan\n",
       "input.txt.dat line 1: field 10 (chain 1's acceptance proportion of the allele frequencies move) should be a "
       "finite number of at least 0, found \"nan\""},
      {"negative", "0 0.1 -5 10 -4 -0.5 1 1 1 1\n",
       "input.txt.dat line 1: field 6 (chain 1's acceptance proportion of the genealogy move) should be a finite "
       "number of at least 0, found \"-0.5\""},
  };
  for (const auto& c : cases) {
    SampleTrace trace;
    const Status s = parse_sample_file(c.text, "input.txt.dat", SampleLayout{1, true}, trace);
    EXPECT_EQ(s.text(), c.message + "\n") << c.name;
    EXPECT_EQ(s.exit_status(), 1) << c.name;
  }
}

// ---- Run log ----

TEST(ReportRunLog, ReadsTheSettingsTheReportNeeds) {
  RunLog log;
  const Status s = parse_run_log(fixture_texts("two_chains").log.text, "input.txt.log", log);
  ASSERT_TRUE(s.is_ok()) << s.text();
  const LoggedSettings& r = log.settings;
  EXPECT_EQ(r.chains, 2);
  EXPECT_EQ(r.histogram_bars, 10);
  EXPECT_EQ(r.burn_in, 50);
  EXPECT_EQ(r.iterations, 200);
  EXPECT_EQ(r.file_update, 10);
  // The sign is kept, so the report can show the seed as it was entered.
  EXPECT_EQ(r.seed, -7);
  // The fixture's log has no entry for the mode; default is what the parser reports in that case.
  EXPECT_EQ(r.sampler_mode, "default");
  EXPECT_DOUBLE_EQ(r.alpha, 0.05);
  EXPECT_TRUE(r.simulated);
  EXPECT_DOUBLE_EQ(r.simulated_location, 0.0123);
  EXPECT_EQ(r.markers, (std::vector<double>{0, 0.005, 0.01, 0.02, 0.03}));
  EXPECT_TRUE(r.acceptance_stored);
  EXPECT_TRUE(r.population_haplotypes_stored);
  EXPECT_TRUE(r.individual_haplotypes_stored);
  EXPECT_FALSE(r.genotypes);
  EXPECT_EQ(r.loci, 5);
  const LogEntry* root = find_entry(log, "Rootstate");
  // find_entry returns null for a caption that the log does not have, so the pointer is asserted
  // before it is used.
  ASSERT_NE(root, nullptr);
  {
    // The exploring sampler names itself at the end of the log.
    RunLog explore;
    ASSERT_TRUE(parse_run_log(fixture_texts("two_chains").log.text + "Sampler mode\nexplore\n", "e.log", explore).is_ok());
    EXPECT_EQ(explore.settings.sampler_mode, "explore");
    ASSERT_NE(find_entry(explore, "Rootstate"), nullptr);
    // The appended caption and its value must form an entry of their own and not end up among the
    // values of Rootstate.
    EXPECT_EQ(find_entry(explore, "Rootstate")->values, root->values);
    RunLog empty;
    // A caption without a value line is an error and does not fall back to the default mode.
    EXPECT_FALSE(parse_run_log(fixture_texts("two_chains").log.text + "Sampler mode\n", "e.log", empty).is_ok());
  }
  ASSERT_NE(root, nullptr);
  // Value lines are stored whole, with their trailing blank, and are not split into fields.
  EXPECT_EQ(root->values, (std::vector<std::string>{"1 2 1 1 2 "}));
  EXPECT_TRUE(r.search_interval_known);
  // The interval runs from the first to the last marker of the map, 0 to 0.03.
  EXPECT_EQ(r.search_low, 0);
  EXPECT_DOUBLE_EQ(r.search_high, 0.03);
  EXPECT_TRUE(r.start_locations.empty());  // "-99": drawn
}

TEST(ReportRunLog, ReadsTheStartingLocationsWhenTheyWereGiven) {
  const std::string text = fixture_texts("two_chains").log.text;
  const std::string caption = "Starting value(s) for mutation\n";
  // The log has two chains, so the starts count only when two numbers are given. One number, a
  // word or an empty line leaves the list empty and the log is still accepted.
  const struct {
    std::string line;
    std::vector<double> starts;
  } cases[] = {
      {"-99 ", {}}, {"0.01 0.02 ", {0.01, 0.02}}, {"0.01 ", {}}, {"0.01 x ", {}}, {"", {}},
  };
  for (const auto& c : cases) {
    RunLog log;
    // The search text must match the fixture exactly, including the blank after -99. If it does
    // not, replaced reports a failure, so a row cannot pass on an unchanged log.
    ASSERT_TRUE(parse_run_log(replaced(text, caption + "-99 \n", caption + c.line + "\n"), "input.txt.log", log).is_ok())
        << c.line;
    EXPECT_EQ(log.settings.start_locations, c.starts) << c.line;
  }
}

struct ModeCase {
  std::string name;
  std::string appended;  // to the fixture's log
  std::string mode;      // "" when the log is refused
};

TEST(ReportRunLog, ReadsTheSamplerModeFromTheLineAfterItsCaption) {
  // Only the line directly after the caption is read: later lines are ignored, and an empty line
  // is refused even when explore follows it. Blanks around the word are dropped, but a second word
  // is an error.
  const ModeCase cases[] = {
      {"no entry", "", "default"},
      {"explore", "Sampler mode\nexplore\n", "explore"},
      {"lines after the mode", "Sampler mode\nexplore\nAdapted steps\n0.004 0.25\n", "explore"},
      {"blanks around the mode", "Sampler mode\n explore \n", "explore"},
      {"no line end", "Sampler mode\nexplore", "explore"},
      {"no value line", "Sampler mode\n", ""},
      {"an empty value line", "Sampler mode\n\nexplore\n", ""},
      {"two words", "Sampler mode\nexplore twice\n", ""},
  };
  for (const auto& c : cases) {
    RunLog log;
    const Status s = parse_run_log(fixture_texts("two_chains").log.text + c.appended, "e.log", log);
    if (c.mode.empty()) {
      EXPECT_FALSE(s.is_ok()) << c.name;
      // Searching for a part of the message keeps the test independent of the line number, which
      // depends on the length of the fixture.
      EXPECT_NE(s.text().find("expected a line naming the sampler after \"Sampler mode\""), std::string::npos)
          << c.name << ": " << s.text();
    } else {
      ASSERT_TRUE(s.is_ok()) << c.name << ": " << s.text();
      EXPECT_EQ(log.settings.sampler_mode, c.mode) << c.name;
    }
  }
}

TEST(ReportRunLog, KeepsTheDataEchoOfARunWithoutSimulation) {
  RunLog log;
  ASSERT_TRUE(parse_run_log(fixture_texts("one_chain").log.text, "input.txt.log", log).is_ok());
  EXPECT_FALSE(log.settings.simulated);
  EXPECT_FALSE(log.settings.acceptance_stored);
  const LogEntry* data = find_entry(log, "Haplotype frequencies");
  ASSERT_NE(data, nullptr);
  // One entry can hold several value lines; here there are two.
  EXPECT_EQ(data->values.size(), 2u);
  EXPECT_EQ(find_entry(log, "Mutation location"), nullptr);
}

TEST(ReportRunLog, ReadsAClockSeedAsZeroAndALogWithoutASeed) {
  const std::string text = fixture_texts("two_chains").log.text;
  RunLog log;
  ASSERT_TRUE(parse_run_log(replaced(text, "Fixed random seed?\n-7\n", "Fixed random seed?\n0\n"), "input.txt.log", log)
                  .is_ok());
  EXPECT_EQ(log.settings.seed, 0);
  // The caption is removed together with its value, since otherwise -7 would stay behind as a line
  // of its own. The seed 0 thus stands both for a logged 0 and for a log without the entry.
  ASSERT_TRUE(parse_run_log(replaced(text, "Fixed random seed?\n-7\n", ""), "input.txt.log", log).is_ok());
  EXPECT_EQ(log.settings.seed, 0);
  // An absent seed is accepted, but one that is present must be a whole number.
  const Status bad =
      parse_run_log(replaced(text, "Fixed random seed?\n-7\n", "Fixed random seed?\nx\n"), "input.txt.log", log);
  EXPECT_FALSE(bad.is_ok());
  EXPECT_NE(bad.text().find("expected a whole number, found \"x\""), std::string::npos) << bad.text();
}

TEST(ReportRunLog, RefusesABrokenLogNamingTheLine) {
  const std::string good = fixture_texts("two_chains").log.text;
  const MalformedCase cases[] = {
      {"not a log", "hello\n" + good, "input.txt.log line 1: expected the caption \"Using genotypes?\" of a run log"},
      {"cut before the chains", good.substr(0, good.find("Number of chains")),
       "input.txt.log line 22: the log has no \"Number of chains\" entry"},
      {"chains not whole", replaced(good, "Number of chains\n2", "Number of chains\n2.5"),
       "input.txt.log line 24: expected a whole number, found \"2.5\""},
      {"no chains", replaced(good, "Number of chains\n2", "Number of chains\n0"),
       "input.txt.log line 24: \"Number of chains\" is 0, expected 1 to 1000000"},
      {"alpha above one", replaced(good, "histogram\n0.05", "histogram\n1.5"),
       "input.txt.log line 46: the alpha level should lie in (0, 1]"},
      {"four update numbers", replaced(good, "50 10 1 1 1", "50 10 1 1"),
       "input.txt.log line 42: expected 5 fields, found 4 after \"Screen, file updates, store acceptance props, store "
       "pop.haplotypes, ind. haplotypes?\""},
      {"map not numbers", replaced(good, "0 0.005 0.01", "0 a 0.01"),
       "input.txt.log line 16: expected a number, found \"a\""},
      {"no simulated location", replaced(good, "Mutation location\n0.0123\n", "Mutation location\n"),
       "input.txt.log line 19: no value line after \"Mutation location\""},
  };
  for (const auto& c : cases) {
    RunLog log;
    const Status s = parse_run_log(c.text, "input.txt.log", log);
    EXPECT_EQ(s.text(), c.message + "\n") << c.name;
    EXPECT_EQ(s.exit_status(), 1) << c.name;
  }
}

// ---- Haplotype tallies ----

TEST(ReportTallyFiles, ReadsThePopulationTallyWithItsShares) {
  HaplotypeTally tally;
  ASSERT_TRUE(parse_population_tally(fixture_texts("two_chains").population.text, "input.txt.hpf", tally).is_ok());
  ASSERT_EQ(tally.rows.size(), 5u);
  EXPECT_EQ(tally.rows[0].count, 60);
  // This file has a share column, so the value is read and not computed.
  EXPECT_DOUBLE_EQ(tally.rows[0].share, 0.5);
  EXPECT_EQ(tally.rows[0].alleles, (std::vector<long long>{1, 2, 1, 1, 2}));
}

TEST(ReportTallyFiles, ComputesTheSharesOfTheFinalHaplotypes) {
  HaplotypeTally tally;
  ASSERT_TRUE(
      parse_final_haplotypes(fixture_texts("two_chains").final_haplotypes.text, "input.txt.hap", tally).is_ok());
  ASSERT_EQ(tally.rows.size(), 3u);
  // These lines hold a count and the alleles but no share, so each share is the count over the sum
  // of the counts. It is computed in full precision, which is why 1.0 / 6 is expected below and
  // not a rounded decimal.
  EXPECT_DOUBLE_EQ(tally.rows[0].share, 0.5);
  EXPECT_DOUBLE_EQ(tally.rows[2].share, 1.0 / 6);
  EXPECT_EQ(tally.rows[2].alleles, (std::vector<long long>{2, 1, 2, 1, 1}));
}

TEST(ReportTallyFiles, ReadsOneBlockPerIndividualIncludingEmptyOnes) {
  std::vector<IndividualTally> individuals;
  ASSERT_TRUE(
      parse_individual_tallies(fixture_texts("two_chains").individuals.text, "input.txt.hin", individuals).is_ok());
  ASSERT_EQ(individuals.size(), 6u);
  // Individuals are numbered from 1, so index 1 holds individual 2.
  EXPECT_EQ(individuals[1].individual, 2);
  ASSERT_EQ(individuals[1].rows.size(), 2u);
  // Read from the file with its six digits, so it is compared with 0.333333 and not with 1.0 / 3.
  EXPECT_DOUBLE_EQ(individuals[1].rows[1].share, 0.333333);

  // Individual 2 had nothing tallied: its block is the empty line alone.
  ASSERT_TRUE(parse_individual_tallies("1 4 1 1 2 \n\n\n3 4 1 2 2 \n\n", "input.txt.hin", individuals).is_ok());
  // The first empty line ends block 1, and the second is the whole of block 2. The vector held six
  // individuals before this call, so the parser must start it afresh.
  ASSERT_EQ(individuals.size(), 3u);
  EXPECT_TRUE(individuals[1].rows.empty());
  EXPECT_EQ(individuals[2].individual, 3);
}

TEST(ReportTallyFiles, RefuseMalformedLinesNamingFileAndLine) {
  using Parse = std::function<Status(std::string_view, const std::string&)>;
  // The three parsers fill different output types. The wrappers give them one signature for the
  // table and drop the output, since just the status matters here.
  const Parse hpf = [](std::string_view t, const std::string& n) {
    HaplotypeTally out;
    return parse_population_tally(t, n, out);
  };
  const Parse hap = [](std::string_view t, const std::string& n) {
    HaplotypeTally out;
    return parse_final_haplotypes(t, n, out);
  };
  const Parse hin = [](std::string_view t, const std::string& n) {
    std::vector<IndividualTally> out;
    return parse_individual_tallies(t, n, out);
  };
  struct Case {
    std::string name;
    Parse parse;
    std::string file;
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"zero count", hpf, "input.txt.hpf", "0 0.5 1 2 \n",
       "input.txt.hpf line 1: the count should be a whole number of at least 1"},
      {"share above one", hpf, "input.txt.hpf", "3 1.5 1 2 \n",
       "input.txt.hpf line 1: the share should be a number from 0 to 1"},
      {"no alleles", hpf, "input.txt.hpf", "3 0.5 \n", "input.txt.hpf line 1: expected at least 3 fields"},
      {"allele count changes", hpf, "input.txt.hpf", "3 0.5 1 2 \n3 0.5 1 2 1 \n",
       "input.txt.hpf line 2: expected 2 alleles as on the first line, found 3"},
      {"allele not whole", hap, "input.txt.hap", "3 1 x \n", "input.txt.hap line 1: allele 2 should be a whole number"},
      {"wrong individual", hin, "input.txt.hin", "1 4 1 1 2 \n\n1 4 1 1 2 \n",
       "input.txt.hin line 3: expected individual 2 in the first field"},
      {"share missing", hin, "input.txt.hin", "1 4 \n", "input.txt.hin line 1: expected at least 4 fields"},
  };
  for (const auto& c : cases) {
    const Status s = c.parse(c.text, c.file);
    EXPECT_EQ(s.text(), c.message + "\n") << c.name;
    EXPECT_EQ(s.exit_status(), 1) << c.name;
  }
}

}  // namespace
}  // namespace hapfine::report
