// Combining runs: which differences between two run logs are refused and with what message,
// the seeds, unfinished and simulated runs, and the combined chains, estimates and summaries.
#include "report/combine_runs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/html_report.h"
#include "report/summary_json.h"
#include "report_fixtures.h"

namespace hapfine::report {
namespace {

using testing::fixture_texts;
using testing::replaced;

// The two-chain fixture's log as a run on read data (the fixture simulated its data), with
// the seed given.
std::string read_data_log(long long seed) {
  // The edits below turn the fixture's simulated log into one of a run on read data. They rely on
  // the fixture's exact text, trailing spaces included.
  std::string log = fixture_texts("two_chains").log.text;
  // The flag and the location line change together, so that the log doesn't say no simulation ran
  // and still give the location 0.0123.
  log = replaced(log, "Run simulation?\n1\nMutation location\n0.0123\n",
                 "Run simulation?\n0\nNo simulation running, so mut. location not set\n");
  log = replaced(log, "Haplotype frequencies were simulated\n",
                 "Haplotype frequencies\n3 1 2 1 1 2 \n2 2 1 2 2 1 \n1 1 1 1 2 2 \n");
  // A negative seed is a fixed one. The tests pass 0 for a run seeded from the clock.
  return replaced(log, "Fixed random seed?\n-7\n", "Fixed random seed?\n" + std::to_string(seed) + "\n");
}

RunLog parsed_log(const std::string& text, const std::string& name) {
  RunLog log;
  const Status status = parse_run_log(text, name + ".log", log);
  EXPECT_TRUE(status.is_ok()) << status.text();
  return log;
}

// A finished run named `name` on read data: the fixture's files with the log above.
RunResults read_data_run(const std::string& name, long long seed) {
  // Only the existence flag and the text are copied from the fixture, so the file names stay those
  // made from `name` and messages can tell a.txt.dat from b.txt.dat.
  const ResultTexts fixture = fixture_texts("two_chains");
  ResultTexts texts = result_file_names(name);
  for (const auto member : kResultFiles) {
    (texts.*member).exists = (fixture.*member).exists;
    (texts.*member).text = (fixture.*member).text;
  }
  // Must follow the loop, which would otherwise put the fixture's simulated log back. Everything
  // but the log is the same for each run built here, so two such runs have identical traces until
  // a test edits one.
  texts.log.text = read_data_log(seed);
  RunResults results;
  const Status status = parse_results(name, texts, results);
  EXPECT_TRUE(status.is_ok()) << status.text();
  return results;
}

// Gives an empty string when the two logs may be combined and otherwise the full message, so one
// comparison checks both the verdict and the wording.
std::string settings_problem(const std::string& log_a, const std::string& log_b) {
  const Status s = check_same_settings("a.txt", parsed_log(log_a, "a.txt"), "b.txt", parsed_log(log_b, "b.txt"));
  return s.is_ok() ? "" : s.text();
}

TEST(ReportCombineRuns, AcceptsRunsThatDifferInSeedChainsStartAndScreenUpdates) {
  // The seeds differ from the start; the edits then pile up on `b`, so a single check covers all
  // the permitted differences at once.
  const std::string a = read_data_log(-1);
  std::string b = read_data_log(-2);
  // With a third chain the lists of starting locations and ages also grow to three values. Neither
  // the count nor the values may cause a refusal.
  b = replaced(b, "Number of chains\n2\n", "Number of chains\n3\n");
  b = replaced(b, "Starting value(s) for mutation\n-99 \n", "Starting value(s) for mutation\n0.01 0.02 0.03 \n");
  b = replaced(b, "Mutation age\n100 100 \n", "Mutation age\n80 100 120 \n");
  b = replaced(b, "Rootstate\n1 2 1 1 2 \n", "Rootstate\n2 2 1 2 1 \n");
  // Only the first of the five numbers changes here. A change to the second or the fourth is
  // refused in the next test.
  b = replaced(b, "50 10 1 1 1", "25 10 1 1 1");
  EXPECT_EQ(settings_problem(a, b), "");
}

// One refused difference: `from` is replaced by `to` in the second run's log only, and `message`
// is what follows the common prefix, without the final newline.
struct Difference {
  std::string from;
  std::string to;
  std::string message;  // after "a.txt and b.txt can't be combined: "
};

TEST(ReportCombineRuns, RefusesRunsThatDifferInDataOrSettings) {
  const Difference cases[] = {
      {"\"Real\" iterations\n200", "\"Real\" iterations\n100",
       "their iterations differ (a.txt.log line 39: \"200\"; b.txt.log line 39: \"100\")"},
      {"Burn-in iterations\n50", "Burn-in iterations\n60",
       "their burn-in iterations differ (a.txt.log line 37: \"50\"; b.txt.log line 37: \"60\")"},
      {"Histogram bars\n10", "Histogram bars\n20",
       "their numbers of histogram bars differ (a.txt.log line 43: \"10\"; b.txt.log line 43: \"20\")"},
      {"50 10 1 1 1", "50 5 1 1 1",
       "their file-update intervals differ (a.txt.log line 41: \"50 10 1 1 1\"; b.txt.log line 41: \"50 5 1 1 1\")"},
      {"50 10 1 1 1", "50 10 1 0 1",
       "their settings of what is stored (acceptance proportions, haplotypes) differ (a.txt.log line 41: "
       "\"50 10 1 1 1\"; b.txt.log line 41: \"50 10 1 0 1\")"},
      {"Alpha level for histogram\n0.05", "Alpha level for histogram\n0.1",
       "their alpha levels differ (a.txt.log line 45: \"0.05\"; b.txt.log line 45: \"0.1\")"},
      {"Low and high mutation boundaries\n0 0.03", "Low and high mutation boundaries\n0 0.02",
       "their search intervals (mutation boundaries) differ (a.txt.log line 21: \"0 0.03\"; b.txt.log line 21: "
       "\"0 0.02\")"},
      {"0 0.005 0.01 0.02 0.03", "0 0.005 0.01 0.02 0.04",
       "their marker maps differ (a.txt.log line 16: \"0 0.005 0.01 0.02 0.03\"; b.txt.log line 16: "
       "\"0 0.005 0.01 0.02 0.04\")"},
      {"2 2 1 2 2 1 \n", "2 2 1 2 1 1 \n",
       "their disease data differ (a.txt.log line 54: \"2 2 1 2 2 1\"; b.txt.log line 54: \"2 2 1 2 1 1\")"},
      {"1 1 1 1 2 2 \n", "",
       "their disease data differ (a.txt.log line 55: \"1 1 1 1 2 2\"; b.txt.log line 55: no value)"},
      {"Population growth rate\n0.1", "Population growth rate\n0.2",
       "their \"Population growth rate\" entries differ (a.txt.log line 27: \"0.1\"; b.txt.log line 27: \"0.2\")"},
      {"Mutation age boundaries\n10 500\n", "",
       "their logs differ (a.txt.log line 48: \"Mutation age boundaries\"; b.txt.log line 48: \"Use star "
       "phylogeny?\")"},
  };
  const std::string a = read_data_log(-1);
  for (const auto& c : cases) {
    // The seeds -1 and -2 differ in every case too, yet the expected message names only the edited
    // setting.
    const std::string b = replaced(read_data_log(-2), c.from, c.to);
    // The whole message is compared, so both quoted values and line numbers must be right. The
    // trailing `c.from` tells which case failed.
    EXPECT_EQ(settings_problem(a, b), "a.txt and b.txt can't be combined: " + c.message + "\n") << c.from;
    // Refused whichever run comes first.
    EXPECT_NE(settings_problem(b, a), "") << c.from;
  }
}

TEST(ReportCombineRuns, CombinesRunsOfOneSamplerOnly) {
  // Added at the end of a log, this entry marks the run's sampler. A log without it counts as a
  // run of the default sampler, as the two refusals below show.
  const std::string explore = "Sampler mode\nexplore\n";
  EXPECT_EQ(settings_problem(read_data_log(-1) + explore, read_data_log(-2) + explore), "");
  // The steps each run tuned and its jumps' and regrafts' acceptance differ from run to run.
  const auto tuned = [&](const std::string& steps, const std::string& jumps, const std::string& regrafts) {
    // Builds the end of an explore log with three more entries. The two acceptance lists hold a
    // value for each of the fixture's two chains.
    return explore + "Adapted steps for tree, age and recdist\n" + steps + "\nLocation jumps accepted (per chain)\n" +
           jumps + "\nRegraft moves accepted (per chain)\n" + regrafts + "\n";
  };
  EXPECT_EQ(settings_problem(read_data_log(-1) + tuned("42.5 67.9 0.0051", "0.13 0.14", "0.31 0.29"),
                             read_data_log(-2) + tuned("40.1 70.2 0.0049", "0.12 0.15", "0.28 0.33")),
            "");
  // The missing entry is reported as "default", not as a line without a value. Both orders are
  // tried because the message must give each run its own sampler.
  EXPECT_EQ(settings_problem(read_data_log(-1), read_data_log(-2) + explore),
            "a.txt and b.txt can't be combined: their samplers differ (a.txt ran default, b.txt explore)\n");
  EXPECT_EQ(settings_problem(read_data_log(-1) + explore, read_data_log(-2)),
            "a.txt and b.txt can't be combined: their samplers differ (a.txt ran explore, b.txt default)\n");
}

TEST(ReportCombineRuns, ComparesAnAgeOrLocationThatTheRunsDoNotUpdate) {
  // Sets the second of the four update flags to 0, so the age stays at its starting value. The age
  // then becomes a setting of the run, where an updated age is only a starting point that may
  // differ.
  const auto fixed_age = [](const std::string& ages) {
    std::string log = replaced(read_data_log(-1), "1 1 1 1\n", "1 0 1 1\n");
    return replaced(log, "Mutation age\n100 100 \n", "Mutation age\n" + ages + "\n");
  };
  // Two and three values of 100 are accepted as the same age, so the comparison isn't one of the
  // raw lines. An age of 120 against 100 is refused.
  EXPECT_EQ(settings_problem(fixed_age("100 100 "), fixed_age("100 100 100 ")), "");
  EXPECT_EQ(settings_problem(fixed_age("100 100 "), fixed_age("120 120 ")),
            "a.txt and b.txt can't be combined: their mutation ages (fixed: not iterated) differ (a.txt.log line 47: "
            "\"100 100\"; b.txt.log line 47: \"120 120\")\n");
}

// A run seeded from the clock whose run file records `clock_seed` (none for 0).
RunResults clock_data_run(const std::string& name, long long clock_seed) {
  // The log itself keeps the seed 0; the seed that the clock gave is known only from the run
  // record added below.
  RunResults run = read_data_run(name, 0);
  if (clock_seed != 0) {
    RunRecord record;
    const std::string text = "{\"seed\": " + std::to_string(clock_seed) + ", \"seed_source\": \"clock\"}";
    EXPECT_TRUE(parse_run_record(text, name + ".run.json", record).is_ok());
    run.run_record.data = record;
  }
  return run;
}

TEST(ReportCombineRuns, RefusesTheSameFixedSeedTwiceButTakesClockSeedsAsDifferent) {
  const auto seeds = [](const RunResults& a, const RunResults& b) {
    const Status s = check_different_seeds(a, b);
    return s.is_ok() ? "" : s.text();
  };
  const auto fixed = [](const std::string& name, long long seed) { return read_data_run(name, seed); };
  EXPECT_EQ(seeds(fixed("a.txt", -1), fixed("b.txt", -2)), "");
  // Neither run has a record, so nothing shows that their seeds are equal, and two logs with the
  // seed 0 are accepted.
  EXPECT_EQ(seeds(clock_data_run("a.txt", 0), clock_data_run("b.txt", 0)), "");
  EXPECT_EQ(seeds(clock_data_run("a.txt", 0), fixed("b.txt", -5)), "");
  // With records the recorded seeds are compared: -5 and -6 differ, so the runs pass.
  EXPECT_EQ(seeds(clock_data_run("a.txt", -5), clock_data_run("b.txt", -6)), "");
  EXPECT_EQ(seeds(fixed("a.txt", -5), fixed("b.txt", -5)),
            "a.txt and b.txt can't be combined: both ran with the fixed seed -5, so their chains repeat the same "
            "draws; give each run a seed of its own\n");
  // A clock run repeated with its recorded seed as --seed repeats its draws too.
  EXPECT_EQ(seeds(clock_data_run("a.txt", -5), fixed("b.txt", -5)),
            "a.txt and b.txt can't be combined: both ran with the seed -5 (from the clock, as a run file records), "
            "so their chains repeat the same draws; give each run a seed of its own\n");
}

TEST(ReportCombineRuns, TakesOnlyFinishedRunsOnReadData) {
  EXPECT_TRUE(check_finished(read_data_run("a.txt", -1)).is_ok());

  // The unedited fixture still has its simulated data and its own input name, input.txt.
  const RunResults simulated = testing::fixture_results("two_chains");
  EXPECT_EQ(check_finished(simulated).text(),
            "input.txt can't be combined: its data were simulated from its own seed, so runs with different seeds "
            "analyse different data.\n");

  RunResults unfinished = read_data_run("a.txt", -1);
  SampleTrace& trace = *unfinished.samples.data;
  // Dropping the last iteration leaves the trace ending at 240. The last one expected is 249: 50
  // burn-in and 200 further iterations make 250, counted from 0.
  trace.iterations.pop_back();
  EXPECT_EQ(check_finished(unfinished).text(),
            "a.txt can't be combined: it did not finish (a.txt.dat ends at iteration 240 of 249); combine finished "
            "runs only.\n");

  RunResults with_gap = read_data_run("a.txt", -1);
  // One gap, given as its first and last iteration, the number of lines lost and the line it comes
  // before. At an interval of 10, iterations 60, 70 and 80 make the 3 lines.
  with_gap.samples.data->gaps = {{60, 80, 3, 7}};
  EXPECT_EQ(check_finished(with_gap).text(),
            "a.txt can't be combined: a.txt.dat has a gap: the lines of iterations 60 to 80 (3 lines, before line 7) "
            "are missing; combine complete runs only.\n");

  RunResults no_histogram = read_data_run("a.txt", -1);
  // Takes the data away and leaves a note in their place; the check passes that note on as its
  // reason.
  no_histogram.ages.data.reset();
  no_histogram.ages.note = "a.txt.tre was not found.";
  EXPECT_EQ(check_finished(no_histogram).text(), "a.txt can't be combined: a.txt.tre was not found.\n");
}

TEST(ReportCombineRuns, ChecksEveryPairOfRunsAndEveryRunOnce) {
  // Two runs seeded from the clock are included, since they must pass as a pair as well as beside
  // the fixed seeds.
  const std::vector<RunResults> good = {read_data_run("a.txt", -1), read_data_run("b.txt", -2),
                                        read_data_run("c.txt", 0), read_data_run("d.txt", 0)};
  EXPECT_TRUE(check_combinable(good).is_ok());

  // The clash is between the second and third runs, so comparing each run with the first alone
  // would miss it.
  const std::vector<RunResults> same_seed = {read_data_run("a.txt", -1), read_data_run("b.txt", -2),
                                             read_data_run("c.txt", -2)};
  EXPECT_EQ(check_combinable(same_seed).text(),
            "b.txt and c.txt can't be combined: both ran with the fixed seed -2, so their chains repeat the same "
            "draws; give each run a seed of its own\n");

  // Both copies of a.txt have the seed 0, which the seed check lets through. The repeated name has
  // to be caught by itself, also when another run stands between the copies.
  const std::vector<RunResults> twice = {read_data_run("a.txt", 0), read_data_run("b.txt", -2),
                                         read_data_run("a.txt", 0)};
  EXPECT_EQ(check_combinable(twice).text(), "a.txt is given twice: its chains would count double\n");

  std::vector<RunResults> edited = {read_data_run("a.txt", -1), read_data_run("b.txt", -2)};
  // Shifts one iteration number and keeps the trace's length, so the values must be compared and
  // not just their count.
  edited[1].samples.data->iterations[3] += 1;
  EXPECT_EQ(check_combinable(edited).text(),
            "a.txt and b.txt can't be combined: their traces (.dat) hold different iterations\n");
}

TEST(ReportCombineRuns, PutsTheChainsOfEachRunAfterThoseOfThePreviousOne) {
  std::vector<RunResults> runs = {read_data_run("a.txt", -1), read_data_run("b.txt", -2)};
  // Tell the runs' chains apart: the second run's first chain gets a location no chain had.
  runs[1].samples.data->chains[0].location[0] = 0.5;
  ASSERT_TRUE(check_combinable(runs).is_ok());
  const RunResults combined = combine_runs("both", runs);
  EXPECT_EQ(combined.input_name, "both");
  // An ASSERT, because the lines below dereference these four results.
  ASSERT_TRUE(combined.log.data && combined.samples.data && combined.locations.data && combined.ages.data);
  EXPECT_EQ(combined.log.data->settings.chains, 4);
  EXPECT_EQ(combined.samples.data->chains.size(), 4u);
  // The first run fills indexes 0 and 1, so the second run's first chain, marked with 0.5, lands
  // at index 2.
  EXPECT_EQ(combined.samples.data->chains[2].location[0], 0.5);
  // The iterations are shared by all chains and appear once; they aren't joined end to end like
  // the chains.
  EXPECT_EQ(combined.samples.data->iterations, runs[0].samples.data->iterations);
  // The psrf in a trace covers one run's own chains, so none is carried over to the four combined
  // ones.
  EXPECT_TRUE(combined.samples.data->psrf.empty());
  EXPECT_EQ(combined.locations.data->chains.size(), 4u);
  EXPECT_EQ(combined.ages.data->chains.size(), 4u);
  // The seed and the root state belong to a single run, so their entries are dropped, while the
  // number of chains is rewritten to 2 + 2 = 4.
  EXPECT_EQ(find_entry(*combined.log.data, "Fixed random seed?"), nullptr);
  EXPECT_EQ(find_entry(*combined.log.data, "Rootstate"), nullptr);
  ASSERT_NE(find_entry(*combined.log.data, "Number of chains"), nullptr);
  EXPECT_EQ(find_entry(*combined.log.data, "Number of chains")->values, std::vector<std::string>{"4"});
  // The population result isn't combined, and a note must be there to say so.
  EXPECT_FALSE(combined.population.data);
  EXPECT_FALSE(combined.population.note.empty());

  const std::vector<RunPart> parts = run_parts(runs);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].input_name, "a.txt");
  EXPECT_EQ(parts[1].seed, -2);
  EXPECT_EQ(parts[0].first_chain, 1);
  // `first_chain` counts from 1 over the combined chains: two chains in a.txt put the start of
  // b.txt at 3.
  EXPECT_EQ(parts[1].first_chain, 3);
  EXPECT_EQ(chain_range_text(parts[1]), "chains 3 to 4");
  EXPECT_EQ(parts[1].convergence.verdict, Verdict::kAgree);
}

TEST(ReportCombineRuns, PlacesTheMarkersOnTheGenomeOnlyWhenEveryRunsTableAgrees) {
  std::vector<RunResults> runs = {read_data_run("a.txt", -1), read_data_run("b.txt", -2)};
  EXPECT_TRUE(combine_runs("both", runs).marker_bp.empty());
  // Changes the run in place, so the steps of this test build on each other: first a table for
  // a.txt alone, then two tables that disagree, then two that agree.
  use_marker_table(testing::fixture_marker_rows(), "a.txt.markers.tsv", runs[0]);
  EXPECT_TRUE(combine_runs("both", runs).marker_bp.empty());  // b.txt has none
  std::vector<MarkerRow> other = testing::fixture_marker_rows();
  other[2].id = "rs33";
  use_marker_table(other, "b.txt.markers.tsv", runs[1]);
  EXPECT_TRUE(combine_runs("both", runs).marker_bp.empty());  // they name marker 3 differently
  use_marker_table(testing::fixture_marker_rows(), "b.txt.markers.tsv", runs[1]);
  const RunResults combined = combine_runs("both", runs);
  EXPECT_EQ(combined.marker_bp, runs[0].marker_bp);
  EXPECT_EQ(combined.marker_ids, runs[0].marker_ids);
  EXPECT_EQ(combined.marker_chrom, "chr7");
  EXPECT_EQ(combined.marker_table, "a.txt.markers.tsv");
  RunSummary s = summarise_run(combined);
  // The combined results are summarised as one run. The parts are worked out from the separate
  // runs and must be added before the summary is written out.
  s.runs = run_parts(runs);
  EXPECT_NE(summary_text(combined, s, "both.html").find("Genome positions (chr7) are interpolated linearly in the map "
                                                        "between the neighbouring markers of a.txt.markers.tsv"),
            std::string::npos);
}

TEST(ReportCombineRuns, PoolsTheEstimatesAndDrawsOfAllChains) {
  // The second run is seeded from the clock to check how the text and the JSON show a seed that
  // isn't known.
  const std::vector<RunResults> runs = {read_data_run("a.txt", -1), read_data_run("b.txt", 0)};
  const RunResults combined = combine_runs("both", runs);
  RunSummary s = summarise_run(combined);
  s.runs = run_parts(runs);
  const RunSummary one = summarise_run(runs[0]);
  ASSERT_TRUE(s.location && s.location->pooled && one.location && one.location->pooled);
  EXPECT_EQ(s.location->chains.size(), 4u);
  // The two runs hold the same draws, so the counts double while the mean stays the same.
  EXPECT_EQ(s.location->pooled->samples, 2 * one.location->pooled->samples);
  // The same run twice over has the same pooled mean.
  EXPECT_DOUBLE_EQ(s.location->pooled->mean, one.location->pooled->mean);
  EXPECT_EQ(s.diagnostics.chains, 4);
  EXPECT_EQ(s.diagnostics.location.pooled.draws, 2 * one.diagnostics.location.pooled.draws);

  const std::string text = summary_text(combined, s, "both.html");
  // `rfind` with position 0 finds the text only at the very start, so this checks that the summary
  // begins with the line.
  EXPECT_EQ(text.rfind("hapfine report of both (2 runs combined), written to both.html\n", 0), 0u) << text;
  EXPECT_NE(text.find("  chains 1 to 2: a.txt, seed -1\n  chains 3 to 4: b.txt, seed from the clock\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("  psrf, the program's statistic of the mutation location, of each run over its own chains: "
                      "a.txt 1.03965 (below 1.1); b.txt 1.03965 (below 1.1)\n"),
            std::string::npos)
      << text;

  const std::string json = summary_json(combined, s, "1");
  // The combined psrf and seed are null; each run's own values stand in the "runs" list checked
  // below.
  EXPECT_NE(json.find("  \"psrf\": null,\n"), std::string::npos);
  EXPECT_NE(json.find("  \"chains\": 4,\n  \"seed\": null,\n"), std::string::npos);
  EXPECT_NE(json.find("  \"runs\": [\n    {\n      \"input\": \"a.txt\",\n      \"seed\": -1,\n      \"chains\": 2,\n"
                      "      \"first_chain\": 1,\n      \"psrf\": 1.03965,\n      \"seed_source\": null,\n"
                      "      \"version\": null\n    },\n    {\n      \"input\": \"b.txt\",\n"
                      "      \"seed\": null,"),
            std::string::npos)
      << json;
}

TEST(ReportCombineRuns, PageNamesEachRunWithItsChainsAndItsOwnPsrf) {
  // The angle brackets in the name check that input names are escaped wherever the page shows
  // them.
  const std::vector<RunResults> runs = {read_data_run("a<1>.txt", -1), read_data_run("b.txt", -2)};
  const RunResults combined = combine_runs("both", runs);
  RunSummary s = summarise_run(combined);
  s.runs = run_parts(runs);
  const std::string html = render_report(combined, s, "9.9.9");
  EXPECT_NE(html.find("<section id=\"runs\" class=\"shown\">"), std::string::npos);
  EXPECT_NE(html.find("<tr><td>a&lt;1&gt;.txt</td><td class=\"num\">-1</td><td>chains 1 to 2</td><td>1.03965 (below "
                      "1.1)</td></tr>\n<tr><td>b.txt</td><td class=\"num\">-2</td><td>chains 3 to 4</td>"),
            std::string::npos)
      << html;
  EXPECT_NE(html.find("<li>b.txt (chains 3 to 4): 1.03965 (below 1.1)</li>"), std::string::npos);
  // Finding a Chain 4 and no Chain 5 shows that the figures are numbered over the combined chains,
  // two from each run.
  EXPECT_NE(html.find("<figcaption>Chain 4</figcaption>"), std::string::npos);
  EXPECT_EQ(html.find("<figcaption>Chain 5</figcaption>"), std::string::npos);
  EXPECT_NE(html.find("As recorded in a&lt;1&gt;.txt.log and the same in every run"), std::string::npos);
  EXPECT_NE(html.find("<section id=\"haplotypes\" class=\"left-out\">"), std::string::npos);
}

}  // namespace
}  // namespace hapfine::report
