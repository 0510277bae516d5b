// hapfine-report on the hand-made result files of a founder-lineage run
// (report_fixtures/founders: 8 disease chromosomes, 2 chains, 42 samples): the summary's
// figures, the JSON values, the page's section, the trace table's column, a malformed table
// refused, a missing one noted, and two runs combined.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"

namespace hapfine::e2e {
namespace {

// What one run of the report left behind; status holds -1 until run_report fills it in.
struct ReportRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the report in dir and keeps its two streams apart: standard output comes back through
// run_program, standard error through the file .stderr, read after the program has ended.
ReportRun run_report(const std::string& dir, const std::vector<std::string>& args) {
  // With sh -c the word after the script becomes $0 and the rest "$@", so the arguments reach the
  // report unsplit and need no quoting. exec puts the report in the shell's place, so the status
  // is the report's own.
  std::vector<std::string> sh_args = {"-c", "exec \"$0\" \"$@\" 2>.stderr", HAPFINE_REPORT_BINARY};
  sh_args.insert(sh_args.end(), args.begin(), args.end());
  const RunResult r = run_program(dir, "/bin/sh", sh_args, RunOptions{60, 0, ""});
  return {r.status, r.stdout_text, read_file(dir + "/.stderr")};
}

bool contains(const std::string& text, const std::string& what) {
  return text.find(what) != std::string::npos;
}

// Reads a JSON file back with Python's parser and prints the values asked for, one per line;
// empty when Python is not installed.
std::string json_values(const std::string& dir, const std::string& file, const std::string& expressions) {
  // The expressions are pasted into a Python list and may use d, the parsed file. json.dumps puts
  // each value on one line, objects and lists included, so the expected texts below follow
  // Python's spacing after commas and colons.
  const std::string script =
      "import json,sys\nd=json.load(open(sys.argv[1]))\nfor v in [" + expressions + "]: print(json.dumps(v))\n";
  // The script travels as $0 and the file as $1, which Python then sees as sys.argv[1]. Without
  // python3 the shell exits with 77, which gives the empty result.
  const RunResult r = run_program(
      dir, "/bin/sh", {"-c", "command -v python3 >/dev/null || exit 77; exec python3 -c \"$0\" \"$1\"", script, file},
      RunOptions{30, 0, ""});
  return r.status == 0 ? r.stdout_text : "";
}

// Each test works on its own copy, so that it can edit or remove tables and let the report write
// beside them without changing the fixture.
std::string fixture_copy(const std::string& name) {
  const std::string dir = scratch_dir(name);
  copy_files(std::string(HAPFINE_E2E_DIR) + "/report_fixtures/founders", dir);
  return dir;
}

// The values of one attribute, in page order, within the piece of `html` between `from` and `to`.
std::string attribute_values(const std::string& html, const std::string& from, const std::string& to,
                             const std::string& attribute) {
  // When `from` is absent, begin is npos, the searches starting there find nothing and the result
  // is empty. When only `to` is absent, the scan runs to the end of the page.
  const auto begin = html.find(from);
  const auto end = html.find(to, begin);
  std::string values;
  const std::string key = attribute + "=\"";
  // The bound on `at` keeps out the same attribute in later charts, since several charts of the
  // page carry data-unit.
  for (auto at = html.find(key, begin); at != std::string::npos && at < end; at = html.find(key, at + 1)) {
    const auto start = at + key.size();
    values += (values.empty() ? "" : " ") + html.substr(start, html.find('"', start) - start);
  }
  return values;
}

TEST(ReportFounders, SummarisesWhichChromosomesDescendFromTheMainFounder) {
  const std::string dir = fixture_copy("report_founders_summary");
  const ReportRun r = run_report(dir, {"--json", "--trace", "input.txt"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // Main-founder counts 4, 5, 31, 4, 38, 38, 37, 8 of 42 samples; further lineages 2 in 8
  // samples, 3 in 19, 4 in 12, 5 in 3.
  EXPECT_TRUE(contains(r.out, "Founder lineages: 4 of the 8 disease chromosomes descend from the main founder with a "
                              "probability of 0.5 or more; on average 49.11% of the disease chromosomes lie in the "
                              "main founder's lineage, beside 3.238 further lineages (posterior mean).\n"))
      << r.out;
  EXPECT_TRUE(contains(r.out, "Founder lineages (expected a priori 1; 42 samples)\n"));
  // The mean is (2*8 + 3*19 + 4*12 + 5*3) / 42 = 136 / 42 = 3.238, and 3 is the mode with 19
  // samples. The text stops at "R-hat ", so the figure after it is not compared.
  EXPECT_TRUE(contains(r.out, "  further lineages holding chromosomes: mode 3, mean 3.238, 95% interval 2 to 5; R-hat "));
  EXPECT_TRUE(contains(r.out, "  further founder lineages, pooled (not in the verdict): R-hat "));
  EXPECT_TRUE(r.err.empty()) << r.err;

  // Indices count from 0: units[2] is the third chromosome, with 31 / 42 = 0.738. distribution[0]
  // has the share 1 / 42 = 0.0238 although 2 lineages occur in 8 samples, because entries are also
  // told apart by their singles and clades. For R-hat it is enough that there is a value.
  const std::string json = json_values(dir, "input.txt.summary.json",
                                       "d['founders']['expected_lineages'], d['founders']['samples'], "
                                       "d['founders']['units'][2], d['founders']['main_share_mean'], "
                                       "d['founders']['lineages']['mode'], d['founders']['lineages']['interval95'], "
                                       "d['founders']['lineages']['distribution'][0], d['founders']['pairs'][4], "
                                       "d['founders']['lineages']['rhat'] is not None");
  // An empty text means that the values could not be had, as without Python; the checks of the
  // page and the trace still run.
  if (!json.empty()) {
    EXPECT_EQ(json,
              "1\n42\n"
              "{\"individual\": 3, \"chromosome\": 1, \"probability\": 0.7380952380952381, \"main_founder\": 31, "
              "\"samples\": 42}\n" +
                  std::string("0.4910714285714286\n") +  // 165 / 336
                  "3\n[2, 5]\n"
                  "{\"lineages\": 2, \"singles\": 0, \"clades\": 2, \"share\": 0.023809523809523808}\n"
                  "{\"a\": 1, \"b\": 8, \"share\": 0.5714285714285714}\n"
                  "true\n");
  }

  const std::string html = read_file(dir + "/input.txt.html");
  ASSERT_TRUE(contains(html, "<section id=\"founders\" class=\"shown\">\n<h2>Founders</h2>"));
  // Most probable first; equal counts in input order.
  EXPECT_EQ(attribute_values(html, "<svg class=\"chart founder-bars\"", "</svg>", "data-unit"), "5 6 7 3 8 2 1 4");
  // Pairs at 5% or more: 1-8 (24 of 42), 1-3 and 1-7 (3 each): 1-8 join, then 3 and 7 after 1.
  EXPECT_EQ(attribute_values(html, "<svg class=\"chart co-lineage\"", "</svg>", "data-unit"), "8 1 3 7");
  EXPECT_EQ(attribute_values(html, "<svg class=\"chart lineages\"", "</svg>", "data-lineages"), "2 3 4 5");
  EXPECT_TRUE(contains(html, "<svg class=\"chart trace\" data-trace=\"lineages\""));
  EXPECT_TRUE(contains(html, "<th>Founder lineages (expected a priori)</th><td><span class=\"alleles\">1</span>"));

  const std::string trace = read_file(dir + "/input.txt.trace.tsv");
  // The whole header line is compared, so an added, renamed or moved column fails here.
  EXPECT_EQ(trace.substr(0, trace.find('\n')),
            "chain\titeration\tlocation\tage\tlog_posterior\tlog_likelihood\tfurther_lineages");
  EXPECT_TRUE(contains(trace, "\n1\t249\t0.00119661\t75.5922\t-58.8142\t-21.7508\t4\n")) << trace;
}

TEST(ReportFounders, RefusesAMalformedTableAndNotesAMissingOne) {
  const std::string dir = fixture_copy("report_founders_refused");
  std::string founders = read_file(dir + "/input.txt.founders.tsv");
  write_file(dir + "/input.txt.founders.tsv", founders.replace(founders.find("0.738095"), 8, "0.7"));
  const ReportRun bad = run_report(dir, {"input.txt"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err,
            "hapfine-report: input.txt.founders.tsv line 4: the probability 0.7 is not main_founder 31 over samples 42\n"
            "input.txt.founders.tsv:4: the probability 0.7 is not main_founder 31 over samples 42\n");
  // A refusal must come before the page is written, or a page would stand beside the error.
  EXPECT_FALSE(file_exists(dir + "/input.txt.html"));

  // Copying the fixture again puts the intact founders table back, so that the missing pair table
  // is the only difference in the second run.
  copy_files(std::string(HAPFINE_E2E_DIR) + "/report_fixtures/founders", dir);
  std::filesystem::remove(dir + "/input.txt.pairs.tsv");
  const ReportRun missing = run_report(dir, {"input.txt"});
  // Unlike a malformed table, a missing one is no error: the status is 0, the output names the
  // file, and the page keeps the heading with a note under it.
  ASSERT_EQ(missing.status, 0) << missing.out;
  EXPECT_TRUE(contains(missing.out, "\n  input.txt.pairs.tsv was not found.\n")) << missing.out;
  EXPECT_TRUE(contains(read_file(dir + "/input.txt.html"), "<h3>Who groups together</h3>\n<p class=\"note\">Left out: "
                                                           "no pair table.</p>"));
}

TEST(ReportFounders, CombinedRunsPoolTheirCounts) {
  const std::string dir = scratch_dir("report_founders_combine");
  for (const std::string run : {"a", "b"}) {
    const std::string to = dir + "/" + run;
    std::filesystem::create_directories(to);
    copy_files(std::string(HAPFINE_E2E_DIR) + "/report_fixtures/founders", to);
  }
  std::string log = read_file(dir + "/b/input.txt.log");
  // Both runs are copies of one fixture, so their seeds are made to differ. replace edits `log`
  // itself, and the second edit further down therefore still carries the changed seed. The 21
  // characters include the line break.
  write_file(dir + "/b/input.txt.log", log.replace(log.find("Fixed random seed?\n-5"), 21, "Fixed random seed?\n-6"));
  const ReportRun r = run_report(dir, {"--combine", "ab", "a/input.txt", "b/input.txt", "--json"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "Founder lineages (expected a priori 1; 84 samples)\n")) << r.out;
  const std::string json =
      json_values(dir, "ab.summary.json",
                  "d['founders']['units'][2], d['founders']['pairs'][4], d['founders']['lineages']['distribution'][0]");
  if (!json.empty()) {
    // Both runs hold the same samples, so the counts double (31 + 31 = 62 of 42 + 42 = 84) while
    // the probability and the shares stay as for one run.
    EXPECT_EQ(json,
              "{\"individual\": 3, \"chromosome\": 1, \"probability\": 0.7380952380952381, \"main_founder\": 62, "
              "\"samples\": 84}\n"
              "{\"a\": 1, \"b\": 8, \"share\": 0.5714285714285714}\n"
              "{\"lineages\": 2, \"singles\": 0, \"clades\": 2, \"share\": 0.023809523809523808}\n");
  }

  // A run whose prior expects other numbers of lineages is another analysis.
  write_file(dir + "/b/input.txt.log",
             log.replace(log.find("(expected a priori): 1"), 22, "(expected a priori): 2"));
  // The new output name ab2 keeps the check for a page apart from whatever the first combination
  // wrote.
  const ReportRun other = run_report(dir, {"--combine", "ab2", "a/input.txt", "b/input.txt"});
  EXPECT_EQ(other.status, 1);
  EXPECT_EQ(other.err,
            "hapfine-report: a/input.txt and b/input.txt can't be combined: their \"Founder lineages (expected a "
            "priori)\" entries differ (a/input.txt.log line 68: \"1\"; b/input.txt.log line 68: \"2\")\n");
  EXPECT_FALSE(file_exists(dir + "/ab2.html"));
}

}  // namespace
}  // namespace hapfine::e2e
