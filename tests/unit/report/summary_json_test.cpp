// The JSON summary: numbers that read back exactly and null for what can't be computed,
// escaped strings, and the keys and values of the fixture runs.
#include "report/summary_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "report_fixtures.h"

namespace hapfine::report {
namespace {

using testing::fixture_results;

bool contains(const std::string& text, const std::string& what) {
  return text.find(what) != std::string::npos;
}

TEST(ReportJson, WritesNumbersThatReadBackAndNullForTheRest) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.1, "0.1"},           {1.0 / 3, "0.3333333333333333"},
      {-52.9406, "-52.9406"}, {1e-300, "1e-300"},
      {400, "400"},           {NAN, "null"},
      {INFINITY, "null"},     {-INFINITY, "null"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json_number(c.value), c.text);
    if (std::isfinite(c.value)) {
      EXPECT_EQ(std::strtod(json_number(c.value).c_str(), nullptr), c.value);
    }
  }
}

TEST(ReportJson, EscapesStrings) {
  EXPECT_EQ(json_string("plain"), "\"plain\"");
  EXPECT_EQ(json_string("a \"b\" c\\d"), "\"a \\\"b\\\" c\\\\d\"");
  EXPECT_EQ(json_string("line\nnext\ttab\x01"), "\"line\\nnext\\ttab\\u0001\"");
  EXPECT_EQ(json_string("Bürkner"), "\"Bürkner\"");  // UTF-8 passes through
}

TEST(ReportJson, SummarisesTwoChainsWithEstimatesStatisticsAndSettings) {
  const RunResults r = fixture_results("two_chains");
  const std::string json = summary_json(r, summarise_run(r), "1.2.3");
  EXPECT_EQ(summary_json_path("dir/run1.txt"), "dir/run1.txt.summary.json");
  EXPECT_EQ(json.front(), '{');
  EXPECT_EQ(json.substr(json.size() - 2), "}\n");
  for (const char* expected : {
           // Chain 1's location: mode and 95% region straight from the histogram file.
           "\"location\": {\n    \"chains\": [\n      {\n        \"mode\": 0.0112235,",
           "\"hpd95\": [[0.009303647777777778, 0.01954306222222222]],",
           "\"hpd\": {\n          \"50\": [[0.010583537777777778, 0.013143462222222223], "
           "[0.014423337777777778, 0.015703262222222222]],",
           "\"draws\": 21\n",
           "\"pooled\": {\n      \"mode\": 0.01506330222222222,",
           "\"draws\": 42\n",
           "\"log_posterior\": {\n    \"rhat\": ",
           "\"psrf\": 1.03965,",
           "\"verdict\": \"not_converged\",",
           "\"interrupted\": false,",
           "\"trace_gaps\": [],",
           "\"iterations\": 200,",
           "\"burnin\": 50,",
           "\"file_update\": 10,",
           "\"chains\": 2,",
           "\"seed\": -7,",
           "\"mode\": \"default\",",
           "\"sampler_mode\": \"default\",",
           "\"version\": \"1.2.3\"\n}",
       }) {
    EXPECT_TRUE(contains(json, expected)) << "missing: " << expected << "\nin:\n" << json;
  }
  EXPECT_FALSE(contains(json, "nan"));
  EXPECT_FALSE(contains(json, "inf"));
}

// With a marker table (report_fixtures.h: 117,000,000 + 10,000,000 m bp on chr7) each location
// value gains its place on the genome beside it; the age does not, and no key changes.
TEST(ReportJson, AddsGenomePositionsBesideTheLocationsMorgansWithAMarkerTable) {
  const RunResults plain = fixture_results("two_chains");
  const std::string without = summary_json(plain, summarise_run(plain), "1.2.3");
  EXPECT_FALSE(contains(without, "genome"));
  EXPECT_FALSE(contains(without, "marker_table"));

  const RunResults r = testing::fixture_results_with_markers("two_chains");
  const RunSummary s = summarise_run(r);
  const std::string json = summary_json(r, s, "1.2.3");
  for (const char* expected : {
           // The pooled mode 0.01506330222 M and its region 0.00930364222 to 0.01954303778 M.
           "\"mode_genome\": {\"chrom\": \"chr7\", \"pos_bp\": 117150633, \"beyond_marker\": null, "
           "\"beyond_morgans\": null},",
           "\"hpd95_genome\": [\n        {\"chrom\": \"chr7\", \"start_bp\": 117093036, \"end_bp\": 117195430, "
           "\"start_beyond_marker\": null, \"start_beyond_morgans\": null, \"end_beyond_marker\": null, "
           "\"end_beyond_morgans\": null}\n      ],",
           "\"hpd_genome\": {\n        \"50\": [",
           // Chain 1's mode 0.0112235 M.
           "\"mode_genome\": {\"chrom\": \"chr7\", \"pos_bp\": 117112235,",
           "\"marker_table\": {\n    \"path\": \"input.txt.markers.tsv\",\n    \"used\": true,\n    \"chrom\": "
           "\"chr7\",\n    \"note\": null\n  }\n}\n",
       }) {
    EXPECT_TRUE(contains(json, expected)) << "missing: " << expected << "\nin:\n" << json;
  }
  const std::string age =
      json.substr(json.find("\"age\": {"), json.find("\"log_posterior\"") - json.find("\"age\": {"));
  EXPECT_FALSE(contains(age, "genome"));
  // Every earlier line is still there, in its order (a comma added before the new keys): the
  // genome keys are added only.
  const std::string json_lines = "\n" + json;
  std::size_t at = 0;
  for (std::size_t start = 0; start < without.size();) {
    const std::size_t end = without.find('\n', start);
    std::string line = without.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == ',') line.pop_back();
    const std::size_t found = json_lines.find("\n" + line, at);
    ASSERT_NE(found, std::string::npos) << "line missing or out of order: " << line;
    at = found + 1;
  }

  // A bound beyond the end markers has no base pair: the marker it lies beyond and how far.
  RunSummary narrow = s;
  narrow.markers = {0.012, 0.02};
  narrow.genome = {"chr7", {1000, 2000}, {"a", "b"}, "t.tsv"};
  const std::string beyond = summary_json(r, narrow, "1.2.3");
  // 0.01954303778 M lies 0.94288 of the way from 0.012 to 0.02; 0.00930364222 M 0.00269636 short of 0.012.
  EXPECT_TRUE(contains(beyond,
                       "{\"chrom\": \"chr7\", \"start_bp\": null, \"end_bp\": 1943, \"start_beyond_marker\": "
                       "1, \"start_beyond_morgans\": 0.00269635"))
      << beyond;

  // A table on two chromosomes is named with its note, and nothing else changes.
  std::vector<MarkerRow> rows = testing::fixture_marker_rows();
  rows[1].chrom = "chr8";
  RunResults refused = fixture_results("two_chains");
  use_marker_table(rows, "input.txt.markers.tsv", refused);
  const std::string refused_json = summary_json(refused, summarise_run(refused), "1.2.3");
  const std::size_t last_key = without.rfind("\n}");
  EXPECT_EQ(refused_json.substr(0, last_key), without.substr(0, last_key));
  EXPECT_TRUE(contains(refused_json,
                       "\"used\": false,\n    \"chrom\": null,\n    \"note\": \"input.txt.markers.tsv "
                       "places marker 1 on chromosome chr7 and marker 2 on chr8"));
}

// Keys added beside the earlier ones, which stay as they were: the headline and its reasons,
// the too-few-draws case and the trend's rise and threshold.
TEST(ReportJson, WritesTheHeadlineAndTheReasonsOfTheVerdict) {
  const RunResults r = fixture_results("two_chains");
  const std::string json = summary_json(r, summarise_run(r), "1");
  for (const char* expected : {
           "\"verdict\": \"not_converged\",\n  \"advice\": [",
           "\"headline\": \"Verdict: not converged (lowest effective sample size 13 of 400, for the log posterior; "
           "R-hat 1.111 for the mutation age, 1.1 or above).\",\n",
           "\"verdict_reasons\": [\n    \"lowest effective sample size 13 of 400, for the log posterior\",\n    "
           "\"R-hat 1.111 for the mutation age, 1.1 or above\"\n  ],\n",
           "\"too_few_draws\": false,\n  \"draws_per_chain\": 21,\n",
           "\"trend\": {\n    \"z\": ",
           "\"threshold\": 3\n  },",
       }) {
    EXPECT_TRUE(contains(json, expected)) << "missing: " << expected << "\nin:\n" << json;
  }
  EXPECT_TRUE(contains(json, "\"climb\": ")) << json;
  EXPECT_TRUE(contains(json, "\"flagged\": false,\n")) << json;

  // The last two lines alone as draws: too few to judge.
  RunResults short_run = fixture_results("two_chains");
  short_run.log.data->settings.burn_in = 235;
  const std::string few = summary_json(short_run, summarise_run(short_run), "1");
  EXPECT_TRUE(contains(few, "\"verdict\": \"not_converged\",")) << few;
  EXPECT_TRUE(contains(few, "\"too_few_draws\": true,\n  \"draws_per_chain\": 2,\n")) << few;
  EXPECT_TRUE(contains(few, "\"verdict_reasons\": [\n    \"only 2 draws per chain, too few to judge convergence"))
      << few;
}

TEST(ReportJson, NamesTheExploringSamplerAndLeavesOutTheAdviceToUseIt) {
  RunResults r = fixture_results("two_chains");
  const std::string suggested = "\"Run again with hapfine --explore INPUTFILE: ";
  EXPECT_TRUE(contains(summary_json(r, summarise_run(r), "1"), suggested));
  r.log.data->settings.sampler_mode = "explore";
  const std::string json = summary_json(r, summarise_run(r), "1");
  EXPECT_TRUE(contains(json, "\"sampler_mode\": \"explore\",")) << json;
  EXPECT_TRUE(contains(json, "\"verdict\": \"not_converged\",")) << json;
  EXPECT_FALSE(contains(json, suggested)) << json;
}

TEST(ReportJson, WritesNullForStatisticsOfAValueThatNeverMoved) {
  const RunResults r = fixture_results("one_chain");
  const std::string json = summary_json(r, summarise_run(r), "1");
  const std::string age =
      json.substr(json.find("\"age\": {"), json.find("\"log_posterior\"") - json.find("\"age\": {"));
  // Every age is 0: mode and region are that value, the statistics are undefined.
  EXPECT_TRUE(contains(age, "\"mode\": 0,")) << age;
  EXPECT_TRUE(contains(age, "\"hpd95\": [[0, 0]],")) << age;
  EXPECT_TRUE(contains(age, "\"rhat\": null,\n")) << age;
  EXPECT_TRUE(contains(age, "\"ess_tail\": null,\n")) << age;
  EXPECT_TRUE(contains(json, "\"psrf\": null,"));  // one chain: the program computes none
  EXPECT_TRUE(contains(json, "\"chains\": 1,"));
  EXPECT_FALSE(contains(json, "nan"));
}

TEST(ReportJson, ListsTheGapsOfTheTrace) {
  RunResults r = fixture_results("two_chains");
  r.samples.data->gaps = {{60, 80, 3, 7}};
  const std::string json = summary_json(r, summarise_run(r), "1");
  EXPECT_TRUE(contains(json, "\"trace_gaps\": [\n    {\n      \"first_missing\": 60,\n      \"last_missing\": 80,\n"
                             "      \"lines\": 3,\n      \"before_line\": 7\n    }\n  ],"))
      << json;
  r.samples.data.reset();
  EXPECT_TRUE(contains(summary_json(r, summarise_run(r), "1"), "\"trace_gaps\": null,"));
}

TEST(ReportJson, WritesNullWhereAnInterruptedRunLeftNothing) {
  const RunResults r = fixture_results("interrupted");
  const std::string json = summary_json(r, summarise_run(r), "1");
  EXPECT_TRUE(contains(json, "\"interrupted\": true,"));
  EXPECT_TRUE(contains(json, "\"mode\": null,"));  // no histograms written
  EXPECT_TRUE(contains(json, "\"hpd95\": null,"));
}

}  // namespace
}  // namespace hapfine::report
