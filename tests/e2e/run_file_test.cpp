// The run file INPUTFILE.run.json: what the run was (version, command line, directory, seed
// and its source, sampler settings) and how it ended, written at the start and rewritten at
// the end. The kill and the refused input are checked with the other result files
// (result_files_test.cpp), the result file that can't be created in input_errors_test.cpp.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <regex>

#include "harness.h"

namespace hapfine::e2e {
namespace {


std::string example_input() { return read_file(kCases + "example_haplotypes/input.txt"); }

// The value of `key` as the file writes it (a string with its quotes), "" when it is missing.
std::string field(const std::string& json, const std::string& key) {
  const std::string start = "\n  \"" + key + "\": ";
  const auto at = json.find(start);
  if (at == std::string::npos) return "";
  const auto from = at + start.size();
  std::string value = json.substr(from, json.find('\n', from) - from);
  if (value.ends_with(",")) value.pop_back();
  return value;
}

// Checks that `started` and `ended` are UTC times in ISO 8601, in that order, and puts
// placeholders in their place, so that the rest can be compared as a whole.
std::string without_times(std::string json) {
  const std::regex time("\"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z\"");
  const std::string started = field(json, "started");
  const std::string ended = field(json, "ended");
  EXPECT_TRUE(std::regex_match(started, time)) << started;
  if (ended != "null") {
    EXPECT_TRUE(std::regex_match(ended, time)) << ended;
    EXPECT_LE(started, ended);
    json = replaced(json, "\"ended\": " + ended, "\"ended\": ENDED");
  }
  return replaced(json, "\"started\": " + started, "\"started\": STARTED");
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::string working_directory(const std::string& dir) { return std::filesystem::canonical(dir).string(); }

TEST(RunFile, DefaultRunSaysWhatRanAndThatItFinished) {
  const std::string dir = scratch_dir("run-file-default");
  write_file(dir + "/input.txt", example_input());
  const RunResult r = run_hapfine(dir, {"input.txt"});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(without_times(read_file(dir + "/input.txt.run.json")),
            "{\n"
            "  \"program\": \"hapfine\",\n"
            "  \"version\": \"" HAPFINE_VERSION "\",\n"
            "  \"command_line\": [\"" HAPFINE_BINARY "\", \"input.txt\"],\n"
            "  \"working_directory\": " + quoted(working_directory(dir)) + ",\n"
            "  \"input\": \"input.txt\",\n"
            "  \"started\": STARTED,\n"
            "  \"ended\": ENDED,\n"
            "  \"seed\": -7,\n"
            "  \"seed_source\": \"input\",\n"
            "  \"sampler\": \"default\",\n"
            "  \"threads\": 1,\n"
            "  \"companions\": 0,\n"
            "  \"founders\": false,\n"
            "  \"expected_lineages\": null,\n"
            "  \"outcome\": \"finished\",\n"
            "  \"signal\": null,\n"
            "  \"last_iteration\": null,\n"
            "  \"exit_status\": 0,\n"
            "  \"message\": null\n"
            "}\n");
  EXPECT_EQ(r.stderr_text, "");
}

// The exploring sampler's settings, the command line's seed and its source.
TEST(RunFile, ExploreRunHasItsSettingsAndTheCommandLineSeed) {
  const std::string dir = scratch_dir("run-file-explore");
  write_file(dir + "/input.txt", replaced(example_input(), "Iterations\n10000", "Iterations\n500"));
  const std::vector<std::string> args = {"--explore", "--threads", "2",           "--companions", "3", "--founders",
                                         "--founder-lineages=2.5", "--seed", "11", "input.txt"};
  ASSERT_EQ(run_hapfine(dir, args).status, 0);
  const std::string json = read_file(dir + "/input.txt.run.json");
  EXPECT_EQ(field(json, "command_line"),
            "[\"" HAPFINE_BINARY "\", \"--explore\", \"--threads\", \"2\", \"--companions\", \"3\", \"--founders\", "
            "\"--founder-lineages=2.5\", \"--seed\", \"11\", \"input.txt\"]");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"seed", "-11"},      {"seed_source", "\"--seed\""}, {"sampler", "\"explore\""},
      {"threads", "2"},     {"companions", "3"},           {"founders", "true"},
      {"expected_lineages", "2.5"}, {"outcome", "\"finished\""}, {"exit_status", "0"}};
  for (const auto& [key, value] : expected) EXPECT_EQ(field(json, key), value) << key;
}

// A seed from the clock is in the run file, and the run file's seed given as --seed repeats
// the run: every result file the same but the log's seed line, which keeps the input's 0.
struct ClockRun {
  std::string name;
  std::vector<std::string> options;
};

class ClockSeed : public testing::TestWithParam<ClockRun> {};

TEST_P(ClockSeed, RepeatsWithTheRecordedSeed) {
  const ClockRun& c = GetParam();
  const std::string input =
      replaced(replaced(example_input(), "Use fixed random seed\n-7\n", "Use fixed random seed\n0\n"),
               "Iterations\n10000", "Iterations\n2000");
  const std::string clock_dir = scratch_dir("run-file-clock-" + c.name);
  write_file(clock_dir + "/input.txt", input);
  std::vector<std::string> args = c.options;
  args.push_back("input.txt");
  const RunResult clock = run_hapfine(clock_dir, args);
  ASSERT_EQ(clock.status, 0);
  const std::string json = read_file(clock_dir + "/input.txt.run.json");
  EXPECT_EQ(field(json, "seed_source"), "\"clock\"");
  const std::string seed = field(json, "seed");
  ASSERT_TRUE(seed.starts_with("-")) << json;
  EXPECT_NE(clock.stderr_text.find("this run used seed " + seed + " "), std::string::npos) << clock.stderr_text;

  const std::string repeat_dir = scratch_dir("run-file-clock-repeat-" + c.name);
  write_file(repeat_dir + "/input.txt", input);
  args.insert(args.begin(), {"--seed", seed.substr(1)});
  const RunResult repeat = run_hapfine(repeat_dir, args);
  ASSERT_EQ(repeat.status, 0);
  EXPECT_EQ(field(read_file(repeat_dir + "/input.txt.run.json"), "seed"), seed);
  EXPECT_EQ(repeat.stdout_text, clock.stdout_text);
  for (const std::string& ext : kResultExtensions) {
    std::string text = read_file(clock_dir + "/input.txt" + ext);
    if (ext == ".log") text = replaced(text, "Fixed random seed?\n0\n", "Fixed random seed?\n" + seed + "\n");
    EXPECT_EQ(read_file(repeat_dir + "/input.txt" + ext), text) << ext;
  }
}

INSTANTIATE_TEST_SUITE_P(RunFile, ClockSeed,
                         testing::Values(ClockRun{"default", {}}, ClockRun{"explore", {"--explore", "--threads", "2"}}),
                         [](const testing::TestParamInfo<ClockRun>& p) { return p.param.name; });

// An interrupt: the signal, the iteration the run stopped after and the exit status.
TEST(RunFile, InterruptedRunSaysWhereItStopped) {
  const std::string dir = scratch_dir("run-file-interrupted");
  write_file(dir + "/input.txt", replaced(example_input(), "Iterations\n10000", "Iterations\n2000000"));
  RunOptions options;
  options.signal = SIGINT;
  options.signal_after_text = "\n3000 ";
  options.timeout_seconds = 60;
  const RunResult r = run_hapfine(dir, {"input.txt"}, options);
  ASSERT_FALSE(r.timed_out);
  ASSERT_EQ(r.status, 130);
  const std::smatch found = [&r] {
    std::smatch m;
    std::regex_search(r.stdout_text, m, std::regex("\nInterrupted at iteration ([0-9]+):"));
    return m;
  }();
  ASSERT_FALSE(found.empty()) << r.stdout_text;
  const std::string json = read_file(dir + "/input.txt.run.json");
  EXPECT_EQ(field(json, "outcome"), "\"interrupted\"");
  EXPECT_EQ(field(json, "signal"), "\"SIGINT\"");
  EXPECT_EQ(field(json, "last_iteration"), found[1].str());
  EXPECT_EQ(field(json, "exit_status"), "130");
  EXPECT_EQ(field(json, "message"), "null");
  EXPECT_NE(field(json, "ended"), "null");
}

// A run file that can't be written is a warning: the run and its result files go on as ever.
TEST(RunFile, UnwritableRunFileIsAWarningOnly) {
  const std::string dir = scratch_dir("run-file-unwritable");
  copy_files(kCases + "example_haplotypes", dir);
  std::filesystem::create_directory(dir + "/input.txt.run.json");
  const RunResult r = run_hapfine(dir, {"input.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.stdout_text, read_file(kCases + "example_haplotypes/expected/stdout"));
  EXPECT_NE(r.stderr_text.find("hapfine: warning: the run file input.txt.run.json was not written ("),
            std::string::npos)
      << r.stderr_text;
  for (const std::string& ext : kResultExtensions) {
    EXPECT_EQ(read_file(dir + "/input.txt" + ext), read_file(kCases + "example_haplotypes/expected/input.txt" + ext))
        << ext;
  }
  for (const std::string& name : list_dir(dir)) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name << " left";
}

#ifdef HAPFINE_REPORT_BINARY
RunResult run_report(const std::string& dir, const std::vector<std::string>& args) {
  return run_program(dir, HAPFINE_REPORT_BINARY, args);
}

// hapfine-report on a real run seeded from the clock: the seed it used, in the summary, the
// JSON and the page.
TEST(ReportRunFile, ShowsTheClockSeedOfARealRun) {
  const std::string dir = scratch_dir("report-run-file-clock");
  write_file(dir + "/input.txt", replaced(example_input(), "Use fixed random seed\n-7\n", "Use fixed random seed\n0\n"));
  ASSERT_EQ(run_hapfine(dir, {"input.txt"}).status, 0);
  const std::string seed = field(read_file(dir + "/input.txt.run.json"), "seed");
  const RunResult r = run_report(dir, {"--json", "input.txt"});
  ASSERT_EQ(r.status, 0) << r.stderr_text;
  EXPECT_NE(r.stdout_text.find("\nRun: hapfine " HAPFINE_VERSION ", seed " + seed + " (from the clock), started "),
            std::string::npos)
      << r.stdout_text;
  EXPECT_NE(r.stdout_text.find(": finished\nCommand line: " HAPFINE_BINARY " input.txt (in " + working_directory(dir) +
                               ")\n"),
            std::string::npos)
      << r.stdout_text;
  const std::string json = read_file(dir + "/input.txt.summary.json");
  EXPECT_NE(json.find("\n  \"seed\": " + seed + ",\n"), std::string::npos) << json;
  EXPECT_NE(json.find("\n    \"seed_source\": \"clock\",\n"), std::string::npos) << json;
  EXPECT_NE(json.find("\n    \"outcome\": \"finished\",\n"), std::string::npos) << json;
  EXPECT_NE(read_file(dir + "/input.txt.html").find("(from the clock: this run used seed " + seed + ", as "),
            std::string::npos);
}

// A run file that can't be used is a note: the report is written as without it.
struct BadRunFile {
  std::string name;
  std::string text;
  std::string note;
};

class ReportBadRunFile : public testing::TestWithParam<BadRunFile> {};

TEST_P(ReportBadRunFile, IsANoteAndTheReportIsWritten) {
  const BadRunFile& c = GetParam();
  const std::string dir = scratch_dir("report-bad-run-file-" + c.name);
  write_file(dir + "/input.txt", example_input());
  ASSERT_EQ(run_hapfine(dir, {"input.txt"}).status, 0);
  const std::string good = read_file(dir + "/input.txt.run.json");
  // Empty `text`: the file cut short inside a string, as by a full disk without the rename.
  const std::string cut = good.substr(0, good.find("\"seed_source\": \"") + 16);
  write_file(dir + "/input.txt.run.json", c.text.empty() ? cut : replaced(good, "\"seed\": -7,", c.text));
  const RunResult r = run_report(dir, {"--json", "input.txt"});
  ASSERT_EQ(r.status, 0) << r.stderr_text;
  EXPECT_EQ(r.stdout_text.find("\nRun: "), std::string::npos) << r.stdout_text;
  EXPECT_NE(r.stdout_text.find("Left out:\n"), std::string::npos) << r.stdout_text;
  const auto note = r.stdout_text.find("\n  " + c.note);
  EXPECT_NE(note, std::string::npos) << r.stdout_text;
  EXPECT_NE(r.stdout_text.find(": the run's version, command line and seed are not shown.\n", note), std::string::npos)
      << r.stdout_text;
  const std::string json = read_file(dir + "/input.txt.summary.json");
  EXPECT_NE(json.find("\n  \"seed\": -7,\n"), std::string::npos) << json;
  EXPECT_NE(json.find("\n  \"run\": null,\n"), std::string::npos) << json;
}

INSTANTIATE_TEST_SUITE_P(
    ReportRunFile, ReportBadRunFile,
    testing::Values(BadRunFile{"cut_short", "", "input.txt.run.json: not a run file (unfinished string at byte "},
                    BadRunFile{"wrong_kind", "\"seed\": \"-7\",",
                               "input.txt.run.json: \"seed\" holds a value of the wrong kind"},
                    BadRunFile{"another_run", "\"seed\": -8,",
                               "input.txt.run.json is of another run: its seed -8, the log's -7"}),
    [](const testing::TestParamInfo<BadRunFile>& p) { return p.param.name; });
#endif

}  // namespace
}  // namespace hapfine::e2e
