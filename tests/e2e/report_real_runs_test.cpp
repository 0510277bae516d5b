// hapfine-report on what real runs of hapfine write: the default sampler and --explore (with
// companions and threads), one chain and several, a location the run does not update, a
// thinned trace that ends between file updates, and interrupted runs. None is refused, none
// has a gap, and only the interrupted ones are called so.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"

namespace hapfine::e2e {
namespace {

// The value line after the item `label` of an input replaced by `value`.
std::string with_item(std::string input, const std::string& label, const std::string& value) {
  const std::string key = "\n" + label + "\n";
  const auto at = input.find(key);
  if (at == std::string::npos) {
    ADD_FAILURE() << "no item " << label;
    return input;
  }
  const auto start = at + key.size();
  return input.replace(start, input.find('\n', start) - start, value);
}

struct RealRun {
  std::string name;
  std::vector<std::string> options;  // of hapfine, before the input
  int chains;
  std::string iterate;  // ancestral, age, location, frequencies
  std::string start;    // the starting location
  std::string updates;  // screen, file, what is stored
  std::string iterations;
};

// The bundled haplotype case (4 chromosomes, 2 markers, interval 0 to 0.01) with the run's
// settings, 100 burn-in iterations.
std::string input_of(const RealRun& run) {
  std::string input = read_file(std::string(HAPFINE_E2E_DIR) + "/cases/example_haplotypes/input.txt");
  input = with_item(input, "# simulation runs", std::to_string(run.chains));
  input = with_item(input, "Iterate ancestral state, mutation age, mutation location, allele freq", run.iterate);
  input = with_item(input, "Starting value for the mutation location", run.start);
  input = with_item(input, "Burn-in iteration", "100");
  input = with_item(input, "Iterations", run.iterations);
  input = with_item(input, "Screen and file updates, save acceptance props, save haplotypes, save individual haplotypes",
                    run.updates);
  std::string ages;
  for (int c = 0; c < run.chains; ++c) ages += c == 0 ? "100" : " 100";
  return with_item(input, "Mutation age", ages);
}

struct ReportRun {
  int status = -1;
  std::string out;
  std::string err;
};

ReportRun run_report(const std::string& dir) {
  const RunResult r = run_program(dir, "/bin/sh", {"-c", "exec \"$0\" --json input.txt 2>.stderr", HAPFINE_REPORT_BINARY},
                                  RunOptions{60, 0, ""});
  ReportRun result{r.status, r.stdout_text, read_file(dir + "/.stderr")};
  std::filesystem::remove(dir + "/.stderr");
  return result;
}

bool contains(const std::string& text, const std::string& what) {
  return text.find(what) != std::string::npos;
}

void expect_read(const std::string& dir, bool interrupted, const std::string& what) {
  const ReportRun r = run_report(dir);
  EXPECT_EQ(r.status, 0) << what << ": " << r.err;
  EXPECT_EQ(r.err, "") << what;
  const std::string json = read_file(dir + "/input.txt.summary.json");
  EXPECT_TRUE(contains(json, "\"trace_gaps\": [],")) << what;
  EXPECT_TRUE(contains(json, interrupted ? "\"interrupted\": true," : "\"interrupted\": false,")) << what;
  EXPECT_FALSE(contains(r.out, "has a gap")) << what;
}

TEST(ReportRealRuns, ReadsTheFilesOfFinishedRunsOfEitherSampler) {
  const RealRun runs[] = {
      {"default, one chain", {}, 1, "1 1 1 1", "-99", "50 10 1 0 0", "401"},
      {"default, three chains at one fixed location", {}, 3, "1 1 0 1", "0.004", "50 10 1 1 1", "400"},
      {"default, two chains, nothing stored, a line every 7th", {}, 2, "1 1 1 1", "-99", "50 7 0 0 0", "400"},
      {"explore, two chains", {"--explore"}, 2, "1 1 1 1", "-99", "50 10 1 1 1", "401"},
      {"explore, companions on two threads, the age fixed",
       {"--explore", "--companions", "2", "--threads", "2"},
       2,
       "1 0 1 1",
       "-99",
       "50 10 1 0 0",
       "400"},
  };
  for (const auto& run : runs) {
    const std::string dir = scratch_dir("report_real_run");
    write_file(dir + "/input.txt", input_of(run));
    std::vector<std::string> args = run.options;
    args.push_back("input.txt");
    const RunResult made = run_hapfine(dir, args);
    ASSERT_EQ(made.status, 0) << run.name << ": " << made.stdout_text;
    expect_read(dir, false, run.name);
  }
}

TEST(ReportRealRuns, ReadsInterruptedRunsAsInterruptedWithoutAGap) {
  const std::vector<std::string> samplers[] = {{}, {"--explore", "--threads", "2"}};
  for (const auto& options : samplers) {
    const RealRun run{"interrupted", options, 2, "1 1 1 1", "-99", "1000 10 1 1 1", "2000000"};
    const std::string what = options.empty() ? "default" : "explore";
    const std::string dir = scratch_dir("report_real_interrupted");
    write_file(dir + "/input.txt", input_of(run));
    std::vector<std::string> args = options;
    args.push_back("input.txt");
    RunOptions stop;
    stop.signal = SIGINT;
    stop.signal_after_text = "\n3000 ";
    stop.timeout_seconds = 60;
    const RunResult made = run_hapfine(dir, args, stop);
    ASSERT_FALSE(made.timed_out) << what;
    ASSERT_EQ(made.status, 130) << what;
    expect_read(dir, true, what);
  }
}

}  // namespace
}  // namespace hapfine::e2e
