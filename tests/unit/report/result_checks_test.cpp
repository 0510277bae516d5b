// What no run can write, on small hand-made files: histogram counts against the run log and
// their shares, both histograms against each other, and trace lines against the run's file
// iterations and its search interval; the gaps of a trace, counted by hand.
#include "report/result_checks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hapfine::report {
namespace {

// Builds small histograms and traces as text, parses them with the real parsers and compares the
// verdicts of the checks with exact messages. The run settings are filled in by hand, so that a
// test decides what the log is taken to state. A histogram block is its bar lines followed by this
// coverage line, which therefore counts in the line numbers of later chains. check_trace has two
// results, a status for lines that cannot occur and the gaps left in the trace, so the gaps are
// read after the call.
const std::string kCoverage = "99% = 0.2 95% = 0.2 90% = 0.2 80% = 0.1 50% = 0.1 \n";

// A parse failure is recorded but does not stop the caller, which then checks whatever was read.
HistogramFile histograms(const std::string& text) {
  HistogramFile file;
  const Status s = parse_histogram_file(text, "input.txt.sig", file);
  EXPECT_TRUE(s.is_ok()) << s.text();
  return file;
}

// One chain of 10 sampling iterations, histograms of `bars` bars.
LoggedSettings ten_iterations(int chains = 1, int bars = 2) {
  LoggedSettings s;
  s.chains = chains;
  s.histogram_bars = bars;
  s.iterations = 10;
  return s;
}

struct HistogramCase {
  std::string name;
  std::string text;
  int chains;
  std::string message;  // "" when the file is accepted
};

TEST(ReportResultChecks, RefusesHistogramCountsNoRunWrites) {
  const HistogramCase cases[] = {
      {"a finished run", "0.1 0.4 4 1 \n0.2 0.6 6 1 \n" + kCoverage, 1, ""},
      {"an interrupted run: fewer samples", "0.1 0.25 1 0 \n0.2 0.75 3 1 \n" + kCoverage, 1, ""},
      {"shares rounded to 6 digits", "0.1 0.333333 3 1 \n0.2 0.666667 6 1 \n" + kCoverage, 1, ""},
      {"count beyond the iterations", "0.1 0 0 0 \n0.2 1 99999999999 1 \n" + kCoverage, 1,
       "input.txt.sig line 2: the bar count 99999999999 is more than the 10 sampling iterations of the run log"},
      {"more samples than iterations", "0.1 0.5 6 1 \n0.2 0.5 6 1 \n" + kCoverage, 1,
       "input.txt.sig line 1: chain 1's bars hold 12 samples, more than the 10 sampling iterations of the run log"},
      {"share against count", "0.1 0.4 4 1 \n0.2 0.7 6 1 \n" + kCoverage, 1,
       "input.txt.sig line 2: the bar share 0.7 is not its count 6 over the 10 samples of chain 1"},
      {"no samples", "0.1 0 0 0 \n0.2 0 0 0 \n" + kCoverage, 1,
       "input.txt.sig line 1: chain 1's bars hold no samples: a run writes only histograms of the samples it "
       "recorded"},
      {"chains of different samples", "0.1 0.4 4 1 \n0.2 0.6 6 1 \n" + kCoverage + "0.1 0.5 4 1 \n0.2 0.5 4 1 \n" + kCoverage,
       2, "input.txt.sig line 4: chain 2's bars hold 8 samples, chain 1's 10: every chain records the same iterations"},
  };
  for (const auto& c : cases) {
    // The check takes a pointer, with null for a run without a log, so the settings need a name to
    // take the address of.
    const LoggedSettings settings = ten_iterations(c.chains);
    const Status s = check_histograms(histograms(c.text), "input.txt.sig", &settings);
    EXPECT_EQ(s.text(), c.message.empty() ? "" : c.message + "\n") << c.name;
    EXPECT_EQ(s.exit_status(), c.message.empty() ? 0 : 1) << c.name;
  }
}

// Without the log the shares still give a changed count away, and name its bar.
TEST(ReportResultChecks, FindsAChangedCountFromTheSharesWithoutTheLog) {
  const HistogramFile file = histograms("0.1 0.2 2 0 \n0.2 0.3 3 1 \n0.3 0.5 99999999999 1 \n" + kCoverage);
  const Status s = check_histograms(file, "input.txt.sig", nullptr);
  EXPECT_EQ(s.text(), "input.txt.sig line 3: the bar share 0.5 is not its count 99999999999 over the 100000000004 "
                      "samples of chain 1\n");
  // The diagnostic has the same words with the place as file:line, and no line end.
  EXPECT_EQ(s.diagnostic(), "input.txt.sig:3: the bar share 0.5 is not its count 99999999999 over the 100000000004 "
                            "samples of chain 1");
  EXPECT_TRUE(check_histograms(histograms("0.1 0.4 4 1 \n0.2 0.6 6 1 \n" + kCoverage), "input.txt.sig", nullptr)
                  .is_ok());
}

TEST(ReportResultChecks, BothHistogramsCountTheSameSamples) {
  const HistogramFile locations = histograms("0.1 0.4 4 1 \n0.2 0.6 6 1 \n" + kCoverage);
  EXPECT_TRUE(check_same_samples(locations, "input.txt.sig", locations, "input.txt.tre").is_ok());
  // Ages and locations have different centres and shares, so just the sums are compared: 4 + 4 = 8
  // against 10. The shares here agree with their own counts.
  const HistogramFile ages = histograms("10 0.5 4 1 \n20 0.5 4 1 \n" + kCoverage);
  EXPECT_EQ(check_same_samples(locations, "input.txt.sig", ages, "input.txt.tre").text(),
            "input.txt.tre line 1: chain 1's bars hold 8 samples, but input.txt.sig counts 10: both histograms hold "
            "every sampling iteration recorded\n");
}

// Burn-in 5 and 20 iterations, a line every 5: iterations 0, 5, 10, 15, 20 and the last, 24.
LoggedSettings short_run() {
  LoggedSettings s;
  s.chains = 1;
  s.burn_in = 5;
  s.iterations = 20;
  s.file_update = 5;
  // The bounds below count only while this flag is set; ChecksOnlyWhatTheLogStates clears it and
  // gets a location of 1.5 accepted.
  s.search_interval_known = true;
  s.search_low = 0;
  s.search_high = 1;
  return s;
}

// One chain's trace at these iterations, all at `location`.
SampleTrace trace_at(const std::vector<long long>& iterations, const std::string& location = "0.5") {
  // The fields are iteration, location, log posterior, age and log-likelihood. The location is
  // passed as text so that it reaches the parser digit for digit.
  std::string text;
  for (const long long i : iterations) text += std::to_string(i) + " " + location + " -5 10 -4 \n";
  SampleTrace trace;
  const Status s = parse_sample_file(text, "input.txt.dat", SampleLayout{1, false}, trace);
  EXPECT_TRUE(s.is_ok()) << s.text();
  return trace;
}

TEST(ReportResultChecks, KnowsTheFileIterationsOfARun) {
  const TraceSchedule schedule{24, 5};
  for (const long long i : {0, 5, 20, 24}) EXPECT_TRUE(schedule.writes(i)) << i;
  // Both -5 and 25 are multiples of 5 but lie outside the run, which goes from 0 to 24.
  for (const long long i : {-5, 3, 23, 25}) EXPECT_FALSE(schedule.writes(i)) << i;
  EXPECT_EQ(schedule.next(3), 5);
  EXPECT_EQ(schedule.next(20), 24);
  // After the last iteration the answer is one past it, since no line is left to write.
  EXPECT_EQ(schedule.next(24), 25);
  // The start is counted and the end is not.
  EXPECT_EQ(schedule.lines_between(0, 20), 4);   // 0, 5, 10, 15
  EXPECT_EQ(schedule.lines_between(5, 24), 4);   // 5, 10, 15, 20
  EXPECT_EQ(schedule.lines_between(20, 24), 1);  // 20
  // When the last iteration is itself a multiple, it must not be counted a second time.
  const TraceSchedule ending_on_a_multiple{20, 5};
  EXPECT_EQ(ending_on_a_multiple.next(15), 20);
  EXPECT_EQ(ending_on_a_multiple.lines_between(0, 20), 4);
}

struct GapCase {
  std::string name;
  std::vector<long long> iterations;
  std::vector<TraceGap> gaps;
};

TEST(ReportResultChecks, FindsTheLinesMissingFromATrace) {
  const GapCase cases[] = {
      {"complete", {0, 5, 10, 15, 20, 24}, {}},
      {"interrupted: it only ends early", {0, 5, 10}, {}},
      {"one line in the middle", {0, 5, 15, 20, 24}, {{10, 10, 1, 3}}},
      {"two lines in the middle", {0, 5, 20, 24}, {{10, 15, 2, 3}}},
      {"the first lines", {10, 15, 20, 24}, {{0, 5, 2, 1}}},
      {"the line before the last", {0, 5, 10, 15, 24}, {{20, 20, 1, 5}}},
      {"two gaps", {0, 10, 15, 24}, {{5, 5, 1, 2}, {20, 20, 1, 4}}},
  };
  for (const auto& c : cases) {
    SampleTrace trace = trace_at(c.iterations);
    // Gaps are no error: the status stays ok and the trace carries them.
    ASSERT_TRUE(check_trace(trace, "input.txt.dat", short_run()).is_ok()) << c.name;
    EXPECT_EQ(trace.gaps, c.gaps) << c.name;
  }
}

struct TraceCase {
  std::string name;
  std::vector<long long> iterations;
  std::string location;
  std::vector<double> starts;  // logged starting locations
  std::string message;         // "" when accepted
};

TEST(ReportResultChecks, RefusesTraceLinesNoRunWrites) {
  // Both ends of the interval are allowed, so 1 passes. A location outside it passes only if it
  // equals a logged start, as 1.5 does with a start of 1.5 but not of 1.25. Iteration 25 is a
  // multiple of 5, so it is refused for being past 24 and not for its spacing.
  const TraceCase cases[] = {
      {"between file updates", {0, 5, 7}, "0.5", {},
       "input.txt.dat line 3: iteration 7 is not one the run writes: it writes the multiples of 5 from 0 and its "
       "last iteration, 24"},
      {"past the last", {0, 5, 10, 15, 20, 24, 25}, "0.5", {},
       "input.txt.dat line 7: iteration 25 is past the run's last, 24 (burn-in + iterations - 1 in the run log)"},
      {"on the boundaries", {0}, "1", {}, ""},
      {"above the interval", {0, 5}, "1.5", {},
       "input.txt.dat line 1: chain 1's mutation location 1.5 lies outside the interval searched, 0 to 1 in the "
       "run log"},
      {"below the interval", {0}, "-0.001", {},
       "input.txt.dat line 1: chain 1's mutation location -0.001 lies outside the interval searched, 0 to 1 in the "
       "run log"},
      {"kept at a logged start outside the interval", {0, 5}, "1.5", {1.5}, ""},
      {"another start does not excuse it", {0}, "1.5", {1.25},
       "input.txt.dat line 1: chain 1's mutation location 1.5 lies outside the interval searched, 0 to 1 in the "
       "run log"},
  };
  for (const auto& c : cases) {
    // Fresh settings for each case keep one row's starts from excusing the next row's location.
    LoggedSettings settings = short_run();
    settings.start_locations = c.starts;
    SampleTrace trace = trace_at(c.iterations, c.location);
    const Status s = check_trace(trace, "input.txt.dat", settings);
    EXPECT_EQ(s.text(), c.message.empty() ? "" : c.message + "\n") << c.name;
  }
}

TEST(ReportResultChecks, ChecksOnlyWhatTheLogStates) {
  LoggedSettings settings = short_run();
  settings.search_interval_known = false;
  // An update interval of 0 leaves no schedule to compare with, so 7 and even 99, past the last
  // iteration 24, are accepted and no gaps are looked for.
  settings.file_update = 0;
  SampleTrace trace = trace_at({0, 7, 99}, "1.5");
  EXPECT_TRUE(check_trace(trace, "input.txt.dat", settings).is_ok());
  EXPECT_TRUE(trace.gaps.empty());
}

}  // namespace
}  // namespace hapfine::report
