// Result files that survive: a refused input, interrupts, a kill and a second run on the same
// input never leave a result file cut short or emptied. The earlier files stay whole until
// a run has complete new ones to put in their place.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <thread>

#include "harness.h"

namespace hapfine::e2e {
namespace {


// The example input with a run long enough to be interrupted at leisure.
std::string long_input() {
  return replaced(read_file(kCases + "example_haplotypes/input.txt"), "Iterations\n10000", "Iterations\n2000000");
}

using Files = std::map<std::string, std::string>;

Files result_files(const std::string& dir) {
  Files files;
  for (const auto& ext : kResultExtensions) files[ext] = read_file(dir + "/input.txt" + ext);
  return files;
}

void write_earlier_files(const std::string& dir) {
  for (const auto& ext : kResultExtensions) write_file(dir + "/input.txt" + ext, "an earlier run's " + ext + "\n");
}

void expect_no_temporaries(const std::string& dir) {
  for (const std::string& name : list_dir(dir)) EXPECT_FALSE(name.ends_with(".partial")) << name << " left behind";
}

#ifdef HAPFINE_REPORT_BINARY
RunResult run_report(const std::string& dir, const std::vector<std::string>& args) {
  return run_program(dir, HAPFINE_REPORT_BINARY, args);
}
#endif

// A finished run's files, then the same input refused: the files are those of the finished run.
struct Refusal {
  std::string name;
  std::string from, to;  // an edit of the input
  std::vector<std::string> options;
  int status;
};

class RefusedInput : public testing::TestWithParam<Refusal> {};

TEST_P(RefusedInput, LeavesTheEarlierResultsAlone) {
  const Refusal& c = GetParam();
  const std::string dir = scratch_dir("refused-" + c.name);
  const std::string input = read_file(kCases + "example_haplotypes/input.txt");
  write_file(dir + "/input.txt", input);
  ASSERT_EQ(run_hapfine(dir, {"input.txt"}).status, 0);
  const Files finished = result_files(dir);
  const std::string finished_run_file = read_file(dir + "/input.txt.run.json");
  write_file(dir + "/input.txt", c.from.empty() ? input : replaced(input, c.from, c.to));
  std::vector<std::string> args = c.options;
  args.push_back("input.txt");
  const RunResult r = run_hapfine(dir, args);
  EXPECT_EQ(r.status, c.status) << r.stdout_text;
  EXPECT_FALSE(r.stdout_text.empty());
  EXPECT_EQ(result_files(dir), finished);
  EXPECT_EQ(read_file(dir + "/input.txt.run.json"), finished_run_file);
  EXPECT_EQ(list_dir(dir).size(), 2 + kResultExtensions.size()) << "a file other than the input's, its results and run file";
}

INSTANTIATE_TEST_SUITE_P(
    ResultFiles, RefusedInput,
    testing::Values(Refusal{"decimal_comma", "histogram\n0.05", "histogram\n0,05", {}, 1},
                    Refusal{"last_item_missing", "Use sequence weights\n0\n", "", {}, 1},
                    Refusal{"founder_lineages_beyond_the_genealogy", "", "", {"--explore", "--founders", "--founder-lineages", "6"}, 2}),
    [](const testing::TestParamInfo<Refusal>& p) { return p.param.name; });

// Two interrupts, of a kind or not, end the run as one does: it stops after the iteration,
// writes every summary and replaces all of the earlier files. The first signal gives the
// exit status.
struct Interrupts {
  std::string name;
  int first, second;
  std::vector<std::string> options;
  int status;
  std::string sampler_mode;
};

class TwoInterrupts : public testing::TestWithParam<Interrupts> {};

TEST_P(TwoInterrupts, LeaveCompleteFilesOfThisRun) {
  const Interrupts& c = GetParam();
  const std::string dir = scratch_dir("interrupts-" + c.name);
  write_file(dir + "/input.txt", long_input());
  write_earlier_files(dir);
  RunOptions options;
  options.signal = c.first;
  options.later_signals = {c.second};
  options.signal_after_text = "\n3000 ";
  options.timeout_seconds = 60;
  std::vector<std::string> args = c.options;
  args.push_back("input.txt");
  const RunResult r = run_hapfine(dir, args, options);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, c.status);
  EXPECT_NE(r.stdout_text.find("\nInterrupted at iteration "), std::string::npos);
  EXPECT_TRUE(r.stdout_text.ends_with("\n\nWriting files...\n\nFinished")) << r.stdout_text.substr(r.stdout_text.size() - 200);
  for (const auto& [ext, text] : result_files(dir)) {
    EXPECT_EQ(text.find("an earlier run's"), std::string::npos) << ext << " is still the earlier run's";
    if (ext != ".hpf" && ext != ".hin" && ext != ".mat") {
      EXPECT_TRUE(text.ends_with("\n")) << ext;
    }
  }
  expect_no_temporaries(dir);
#ifdef HAPFINE_REPORT_BINARY
  const RunResult report = run_report(dir, {"--json", "input.txt"});
  EXPECT_EQ(report.status, 0) << report.stderr_text;
  const std::string json = read_file(dir + "/input.txt.summary.json");
  EXPECT_NE(json.find("\"interrupted\": true,"), std::string::npos);
  EXPECT_NE(json.find("\"sampler_mode\": \"" + c.sampler_mode + "\""), std::string::npos) << json;
#endif
}

INSTANTIATE_TEST_SUITE_P(ResultFiles, TwoInterrupts,
                         testing::Values(Interrupts{"two_sigint", SIGINT, SIGINT, {}, 130, "default"},
                                         Interrupts{"two_sigterm", SIGTERM, SIGTERM, {}, 143, "default"},
                                         Interrupts{"sigint_then_sigterm", SIGINT, SIGTERM, {}, 130, "default"},
                                         Interrupts{"two_sigint_explore", SIGINT, SIGINT, {"--explore"}, 130, "explore"},
                                         Interrupts{"sigterm_then_sigint_explore", SIGTERM, SIGINT, {"--explore"}, 143,
                                                    "explore"}),
                         [](const testing::TestParamInfo<Interrupts>& p) { return p.param.name; });

// Opens the named pipe `path` for writing once the program has opened it for reading, which
// it does after installing its interrupt handlers; -1 when it does not within 10 s.
int open_pipe_for_writing(const std::string& path) {
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) {
      fcntl(fd, F_SETFL, 0);
      return fd;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return -1;
}

// SIGTERM while the input is being read: the run ends before it writes anything, with the
// status of an interrupt. The input comes through a named pipe, so that the signal is sure
// to arrive while it is read.
TEST(ResultFiles, SigtermDuringStartUpLeavesTheEarlierResultsAlone) {
  const std::string dir = scratch_dir("startup-sigterm");
  write_earlier_files(dir);
  const Files earlier = result_files(dir);
  ASSERT_EQ(mkfifo((dir + "/input.txt").c_str(), 0600), 0);
  RunOptions options;
  options.timeout_seconds = 30;
  options.after_start = [&dir](int pid) {
    const int fd = open_pipe_for_writing(dir + "/input.txt");
    ASSERT_GE(fd, 0) << "hapfine never opened its input";
    kill(pid, SIGTERM);
    while (signal_pending(pid, SIGTERM)) std::this_thread::yield();
    const std::string input = long_input();
    ASSERT_EQ(write(fd, input.data(), input.size()), static_cast<ssize_t>(input.size()));
    close(fd);
  };
  const RunResult r = run_hapfine(dir, {"input.txt"}, options);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 143);
  EXPECT_EQ(r.stdout_text, "Interrupted before the sampler started: no result file was written.\n");
  EXPECT_EQ(result_files(dir), earlier);
  expect_no_temporaries(dir);
}

// kill -9 in the middle of a run: the trace so far and the complete log header are on disk,
// and the report refuses the run by the file that is missing instead of reporting nothing.
TEST(ResultFiles, KillLeavesTheTraceAndTheLogHeader) {
  const std::string dir = scratch_dir("kill-mid-run");
  write_file(dir + "/input.txt", long_input());
  RunOptions options;
  options.signal = SIGKILL;
  options.signal_after_text = "\n3000 ";
  options.timeout_seconds = 60;
  const RunResult r = run_hapfine(dir, {"input.txt"}, options);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 128 + SIGKILL);
  // The default run's log holds nothing more at its end than at its start.
  const std::string finished_log = read_file(kCases + "example_haplotypes/expected/input.txt.log");
  EXPECT_EQ(read_file(dir + "/input.txt.log"),
            replaced(finished_log, "\"Real\" iterations\n10000\n", "\"Real\" iterations\n2000000\n"));
  EXPECT_NE(read_file(dir + "/input.txt.dat"), "");
  for (const char* ext : {".sig", ".tre", ".hap", ".mat"}) EXPECT_FALSE(file_exists(dir + "/input.txt" + ext)) << ext;
  // The run file is left as the run's start wrote it.
  const std::string run_file = read_file(dir + "/input.txt.run.json");
  EXPECT_NE(run_file.find("\"ended\": null,\n"), std::string::npos) << run_file;
  EXPECT_NE(run_file.find("\"outcome\": \"running\",\n"), std::string::npos) << run_file;
#ifdef HAPFINE_REPORT_BINARY
  const RunResult report = run_report(dir, {"input.txt"});
  EXPECT_EQ(report.status, 1);
  EXPECT_NE(report.stderr_text.find("input.txt.sig"), std::string::npos) << report.stderr_text;
  EXPECT_FALSE(file_exists(dir + "/input.txt.html"));
#endif
}

// A kill after a finished run leaves the new trace beside the earlier summaries: the report
// refuses the mix instead of reporting the earlier summaries with the new trace.
TEST(ResultFiles, ReportRefusesTheSummariesOfAnEarlierRunBesideAKilledOne) {
#ifndef HAPFINE_REPORT_BINARY
  GTEST_SKIP() << "hapfine-report is not built";
#else
  const std::string dir = scratch_dir("kill-after-finished");
  copy_files(kCases + "example_haplotypes", dir);
  ASSERT_EQ(run_hapfine(dir, {"input.txt"}).status, 0);
  write_file(dir + "/input.txt", long_input());
  RunOptions options;
  options.signal = SIGKILL;
  options.signal_after_text = "\n3000 ";
  options.timeout_seconds = 60;
  ASSERT_EQ(run_hapfine(dir, {"--explore", "input.txt"}, options).status, 128 + SIGKILL);
  EXPECT_NE(read_file(dir + "/input.txt.log").find("Sampler mode\nexplore\n"), std::string::npos);
  const RunResult report = run_report(dir, {"input.txt"});
  EXPECT_EQ(report.status, 1);
  EXPECT_NE(report.stderr_text.find("input.txt.sig"), std::string::npos) << report.stderr_text;
#endif
}

// A second run on an input whose run has not ended is refused at once and touches nothing;
// the first run goes on and finishes as if alone.
TEST(ResultFiles, SecondRunOnTheSameInputIsRefused) {
  const std::string dir = scratch_dir("second-run");
  write_file(dir + "/input.txt", long_input());
  // The second run works in a directory of its own, for its standard output, on the same input.
  const std::string elsewhere = scratch_dir("second-run-elsewhere");
  RunResult second;
  std::string trace_seen;
  RunOptions options;
  options.signal = SIGINT;
  options.signal_after_text = "\n3000 ";
  options.timeout_seconds = 60;
  options.when_text_seen = [&] {
    trace_seen = read_file(dir + "/input.txt.dat");
    second = run_hapfine(elsewhere, {"--seed", "5", dir + "/input.txt"});
  };
  const RunResult first = run_hapfine(dir, {"input.txt"}, options);
  EXPECT_EQ(second.status, 1);
  const std::string input = dir + "/input.txt";
  EXPECT_EQ(second.stdout_text, "Another hapfine run on " + input + " has not ended yet: it writes the same result files.\n");
  EXPECT_EQ(second.stderr_text, input + ": locked by another hapfine run (its result files are " + input + ".*)\n");
  EXPECT_TRUE(list_dir(elsewhere).empty());
  EXPECT_EQ(first.status, 130);
  EXPECT_TRUE(first.stdout_text.ends_with("Finished"));
  EXPECT_FALSE(trace_seen.empty());
  EXPECT_TRUE(read_file(dir + "/input.txt.dat").starts_with(trace_seen)) << "the second run touched the trace";
  // The lock went with the first run: a third one runs.
  EXPECT_EQ(run_hapfine(dir, {"input.txt"}, {.signal = SIGINT, .signal_after_text = "\n2000 "}).status, 130);
}

}  // namespace
}  // namespace hapfine::e2e
