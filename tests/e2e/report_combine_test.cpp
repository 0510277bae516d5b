// hapfine-report --combine end to end: short runs of the real program on one small input with
// different seeds, combined into one report; runs that can't be combined refused with nothing
// written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"

namespace hapfine::e2e {
namespace {

// Standard output and standard error are kept apart so that a test can require either one to be
// empty.
struct ReportRun {
  int status = -1;
  std::string out;
  std::string err;
};

// The shell is there to split off standard error: it takes the program path as `$0` and the
// arguments as `"$@"`, so they are passed on without being split or expanded again. `exec` puts
// the program in the shell's place, which makes the status returned the program's own.
ReportRun run_report(const std::string& dir, const std::vector<std::string>& args) {
  std::vector<std::string> sh_args = {"-c", "exec \"$0\" \"$@\" 2>.stderr", HAPFINE_REPORT_BINARY};
  sh_args.insert(sh_args.end(), args.begin(), args.end());
  const RunResult r = run_program(dir, "/bin/sh", sh_args, RunOptions{60, 0, ""});
  ReportRun result{r.status, r.stdout_text, read_file(dir + "/.stderr")};
  // Removed so that the directory listings compared by the refusal tests don't depend on a file
  // this helper made.
  std::filesystem::remove(dir + "/.stderr");
  return result;
}

// A plain substring search: special characters in `what` have no meaning, and an empty `what` is
// found in every text.
bool contains(const std::string& text, const std::string& what) {
  return text.find(what) != std::string::npos;
}

// The value line after the item `label` of an input replaced by `value`.
std::string with_item(std::string input, const std::string& label, const std::string& value) {
  // The newlines on both sides make the label match a whole line, not part of a longer one. An
  // item therefore needs a line before it to be found.
  const std::string key = "\n" + label + "\n";
  const auto at = input.find(key);
  if (at == std::string::npos) {
    // Marks the test as failed without stopping it; the input goes back unchanged.
    ADD_FAILURE() << "no item " << label;
    return input;
  }
  const auto start = at + key.size();
  // Replaces just the one line after the label and keeps its newline. If that line ends the text
  // without a newline, the count is larger than what is left and `replace` stops at the end.
  return input.replace(start, input.find('\n', start) - start, value);
}

// The bundled haplotype case cut short: 100 burn-in and 400 sampling iterations.
std::string short_input(const std::string& seed, int chains) {
  // Everything not replaced below comes from the bundled case, so expected texts that quote its
  // other values depend on that file.
  std::string input = read_file(std::string(HAPFINE_E2E_DIR) + "/cases/example_haplotypes/input.txt");
  input = with_item(input, "Use fixed random seed", seed);
  input = with_item(input, "# simulation runs", std::to_string(chains));
  input = with_item(input, "Burn-in iteration", "100");
  input = with_item(input, "Iterations", "400");
  std::string ages;
  // One age for each chain, separated by spaces: 3 chains give "100 100 100". The list has to grow
  // with `chains`.
  for (int c = 0; c < chains; ++c) ages += c == 0 ? "100" : " 100";
  return with_item(input, "Mutation age", ages);
}

// Writes `input` as `name` in `dir` and runs the program on it.
void make_run(const std::string& dir, const std::string& name, const std::string& input) {
  write_file(dir + "/" + name, input);
  const RunResult r = run_hapfine(dir, {name});
  // `ASSERT_EQ` needs a function returning void, and a failure leaves only this helper, not the
  // test that called it.
  ASSERT_EQ(r.status, 0) << name << ": " << r.stdout_text;
}

// Reads a JSON file back with Python's parser and prints the values asked for, one per line;
// empty when Python is not installed.
std::string json_values(const std::string& dir, const std::string& file, const std::string& expressions) {
  // `expressions` is pasted into a Python list, so it is a comma-separated series of expressions
  // on `d`, the parsed file. Each result is printed as JSON on its own line, in the order given.
  const std::string script =
      "import json,sys\nd=json.load(open(sys.argv[1]))\nfor v in [" + expressions + "]: print(json.dumps(v))\n";
  // The shell gets the script as `$0` and the file as `$1`, which spares the script any quoting;
  // Python then sees the file as `sys.argv[1]`.
  const RunResult r = run_program(
      dir, "/bin/sh", {"-c", "command -v python3 >/dev/null || exit 77; exec python3 -c \"$0\" \"$1\"", script, file},
      RunOptions{30, 0, ""});
  return r.status == 0 ? r.stdout_text : "";
}

// The runs have 2, 3 and 2 chains, unequal on purpose of the numbering checks: the combined report
// must count 7 chains and start the runs at chains 1, 3 and 6.
TEST(ReportCombine, CombinesRunsWithDifferentSeedsIntoOneReport) {
  const std::string dir = scratch_dir("report_combine");
  make_run(dir, "a.txt", short_input("-1", 2));
  make_run(dir, "b.txt", short_input("-2", 3));
  make_run(dir, "c.txt", short_input("0", 2));  // a seed from the clock
  // Each run is also reported alone with `--json`, because the draws in these separate summaries
  // are added up below and compared with the combined one.
  for (const char* run : {"a.txt", "b.txt", "c.txt"}) ASSERT_EQ(run_report(dir, {"--json", run}).status, 0) << run;
  // Each run's run file gives its version and, for the seed from the clock, the seed it used.
  const std::string run_file = read_file(dir + "/c.txt.run.json");
  // 8 is the length of `"seed": ` with its quotes, colon and space, so `seed_at` is where the
  // number starts; it runs up to the next comma.
  const auto seed_at = run_file.find("\"seed\": ") + 8;
  const std::string clock_seed = run_file.substr(seed_at, run_file.find(',', seed_at) - seed_at);
  ASSERT_EQ(clock_seed.front(), '-') << run_file;

  // The order of the runs here sets the chain numbers expected below.
  const ReportRun r = run_report(dir, {"--combine", "all", "a.txt", "b.txt", "c.txt", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // `rfind` with position 0 can match only at the start of the text, so this checks the first
  // line.
  EXPECT_EQ(r.out.rfind("hapfine report of all (3 runs combined), written to all.html\n", 0), 0u) << r.out;
  EXPECT_TRUE(contains(r.out,
                       "Runs combined, their chains numbered in this order:\n"
                       "  chains 1 to 2: a.txt, seed -1, hapfine " HAPFINE_VERSION "\n"
                       "  chains 3 to 5: b.txt, seed -2, hapfine " HAPFINE_VERSION "\n"
                       "  chains 6 to 7: c.txt, seed " + clock_seed + " (from the clock), hapfine " HAPFINE_VERSION "\n"))
      << r.out;
  EXPECT_TRUE(contains(r.out, "(posterior mode, pooled over 7 chains)")) << r.out;
  EXPECT_TRUE(contains(r.out, "per chain, 7 chains): ")) << r.out;
  EXPECT_TRUE(contains(r.out, "  chain 7: mode ")) << r.out;

  const std::string html = read_file(dir + "/all.html");
  // The closing tag shows that the page was written through to its end.
  EXPECT_TRUE(contains(html, "</html>\n"));
  EXPECT_TRUE(contains(html, "<section id=\"runs\" class=\"shown\">")) << html;
  EXPECT_TRUE(contains(html, "<td>b.txt</td><td class=\"num\">-2</td><td>chains 3 to 5</td>")) << html;

  // The order of these expressions must stay in step with the expected lines at the end of the
  // test. The `psrf` of each run is checked only for being a float, as its value isn't fixed here.
  const std::string combined = json_values(
      dir, "all.summary.json",
      "d['chains'], len(d['location']['chains']), len(d['age']['chains']), d['location']['pooled']['draws'], "
      "d['age']['pooled']['draws'], [[r['input'], r['seed'], r['chains'], r['first_chain']] for r in d['runs']], "
      "d['psrf'], d['seed'], d['iterations'], all(isinstance(r['psrf'], float) for r in d['runs']), "
      "[[r['seed_source'], r['version']] for r in d['runs']]");
  // Skipping leaves the test at this point; failures recorded by the text checks above still
  // count.
  if (combined.empty()) GTEST_SKIP() << "python3 is not installed: the JSON was checked by its text only";
  std::vector<long long> draws;
  for (const char* run : {"a.txt", "b.txt", "c.txt"}) {
    draws.push_back(
        std::stoll(json_values(dir, std::string(run) + ".summary.json", "d['location']['pooled']['draws']")));
  }
  // With 41 draws per chain the runs give 82, 123 and 82, in total 287. The separate reports are
  // summed first, so a wrong count there is told apart from a wrong count in the combined report.
  const std::string total = std::to_string(draws[0] + draws[1] + draws[2]);
  EXPECT_EQ(total, std::to_string(41 * 7));  // 41 sampling lines per chain
  // The two nulls are the top-level `psrf` and `seed`: three runs with different seeds have no
  // single seed to give.
  EXPECT_EQ(combined, "7\n7\n7\n" + total + "\n" + total +
                          "\n[[\"a.txt\", -1, 2, 1], [\"b.txt\", -2, 3, 3], [\"c.txt\", " + clock_seed +
                          ", 2, 6]]\nnull\nnull\n400\ntrue\n[[\"input\", \"" HAPFINE_VERSION "\"], [\"input\", \"" HAPFINE_VERSION
                          "\"], [\"clock\", \"" HAPFINE_VERSION "\"]]\n");
}

// One way in which a second run differs from the first. `message` leaves out the program's prefix
// and the final newline, which the test adds.
struct Incompatible {
  std::string name;
  std::string label;  // of the input item that the second run changes
  std::string value;
  std::string message;
};

TEST(ReportCombine, RefusesRunsThatCantBeCombinedAndWritesNothing) {
  // The line numbers and the first value in each message come from the log of the unchanged run. A
  // change to the bundled input or to the log's layout means updating them.
  const Incompatible cases[] = {
      {"same seed", "Use fixed random seed", "-1",
       "a.txt and b.txt can't be combined: both ran with the fixed seed -1, so their chains repeat the same draws; "
       "give each run a seed of its own"},
      {"iterations", "Iterations", "300",
       "a.txt and b.txt can't be combined: their iterations differ (a.txt.log line 39: \"400\"; b.txt.log line 39: "
       "\"300\")"},
      {"bars", "Number of histogram bars", "10",
       "a.txt and b.txt can't be combined: their numbers of histogram bars differ (a.txt.log line 43: \"20\"; "
       "b.txt.log line 43: \"10\")"},
      {"data", "Patient haplo- or genotypes:", "3 2 2",
       "a.txt and b.txt can't be combined: their disease data differ (a.txt.log line 53: \"3 1 1\"; b.txt.log line "
       "53: \"3 2 2\")"},
      {"interval", "Mutation's low and high boundary", "0 0.005",
       "a.txt and b.txt can't be combined: their search intervals (mutation boundaries) differ (a.txt.log line 21: "
       "\"0 0.01\"; b.txt.log line 21: \"0 0.005\")"},
  };
  for (const auto& c : cases) {
    const std::string dir = scratch_dir("report_combine_refused");
    make_run(dir, "a.txt", short_input("-1", 2));
    // Starts from a seed other than the first run's, so that in each case but "same seed" the
    // changed item is the only reason to refuse.
    std::string b = short_input("-2", 2);
    // The changed input must still be valid by itself: `make_run` expects the program to succeed,
    // and only combining is refused.
    make_run(dir, "b.txt", with_item(b, c.label, c.value));
    // Taken after both runs, so their own result files are in it and anything the refused report
    // adds would show as a difference.
    const std::vector<std::string> before = list_dir(dir);
    const ReportRun r = run_report(dir, {"--combine", "both", "a.txt", "b.txt", "--json"});
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err, "hapfine-report: " + c.message + "\n") << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(list_dir(dir), before) << c.name;
  }
}

TEST(ReportCombine, RefusesAMissingRunTheSameRunTwiceAndAWrongCommandLine) {
  const std::string dir = scratch_dir("report_combine_cli");
  make_run(dir, "a.txt", short_input("-1", 2));
  // One listing serves all three commands and is compared once at the end, so none of them may
  // leave a file behind.
  const std::vector<std::string> before = list_dir(dir);

  const ReportRun missing = run_report(dir, {"--combine", "both", "a.txt", "gone.txt"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err,
            "hapfine-report: no result files of gone.txt found (looked for gone.txt.log, .dat, .sig, .tre, .hpf, "
            ".hap and .hin)\n");

  // The same file spelled in two ways: the check has to see past the text of the names.
  const ReportRun twice = run_report(dir, {"--combine", "both", "a.txt", "./a.txt"});
  EXPECT_EQ(twice.status, 1);
  EXPECT_EQ(twice.err, "hapfine-report: a.txt and ./a.txt are the same run: its chains would count double\n");

  const ReportRun one = run_report(dir, {"--combine", "both", "a.txt"});
  // A wrong command line gives status 2 and the usage line, while runs that are refused give
  // status 1.
  EXPECT_EQ(one.status, 2);
  EXPECT_EQ(one.err,
            "hapfine-report: --combine needs two runs or more, got 1\n"
            "Usage: hapfine-report --combine NAME RUN1 RUN2 ... [--json] [--trace] (see --help)\n");
  EXPECT_EQ(list_dir(dir), before);
}

}  // namespace
}  // namespace hapfine::e2e
