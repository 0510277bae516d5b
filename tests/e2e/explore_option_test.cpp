// `hapfine --explore [--threads N]`: the same bytes for every number of threads and on every
// run with the same seed; the reader's and the initialisation's draws as in the default run,
// so the log is the default's with the sampler's name and what it tuned added; `--threads`
// alone refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace hapfine::e2e {
namespace {

const char* const kExtensions[] = {".dat", ".log", ".sig", ".hap", ".hin", ".hpf", ".mat", ".tre"};

struct Outputs {
  RunResult result;
  std::vector<std::string> files;  // in the order of kExtensions
};

// Runs the golden case `name` in a directory of its own with `args` before the input file.
Outputs run_case(const std::string& name, const std::string& label, std::vector<std::string> args) {
  const std::string dir = scratch_dir("explore-" + name + "-" + label);
  copy_files(std::string(HAPFINE_E2E_DIR) + "/cases/" + name, dir);
  args.push_back("input.txt");
  Outputs out;
  out.result = run_hapfine(dir, args);
  for (const char* ext : kExtensions) out.files.push_back(read_file(dir + "/input.txt" + ext));
  return out;
}

void expect_same(const Outputs& a, const Outputs& b, const std::string& what) {
  EXPECT_EQ(a.result.status, b.result.status) << what;
  EXPECT_EQ(a.result.stdout_text, b.result.stdout_text) << what;
  for (std::size_t k = 0; k < a.files.size(); ++k) EXPECT_EQ(a.files[k], b.files[k]) << what << kExtensions[k];
}

class ExploreOption : public testing::TestWithParam<std::string> {};

TEST_P(ExploreOption, GivesTheSameBytesForEveryNumberOfThreads) {
  const std::string name = GetParam();
  const Outputs one = run_case(name, "t1", {"--explore"});
  ASSERT_EQ(one.result.status, 0) << one.result.stdout_text;
  EXPECT_FALSE(one.files[0].empty());
  expect_same(one, run_case(name, "t1-again", {"--explore", "--threads", "1"}), "the same seed again: ");
  expect_same(one, run_case(name, "t2", {"--threads=2", "--explore"}), "2 threads: ");
  expect_same(one, run_case(name, "t3", {"--explore", "--threads", "3"}), "3 threads: ");
  // More threads than chains: the companions move side by side too.
  expect_same(one, run_case(name, "t8", {"--explore", "--threads", "8"}), "8 threads: ");
}

TEST_P(ExploreOption, DrawsTheStartAsTheDefaultRunAndLogsWhatItTuned) {
  const std::string name = GetParam();
  const Outputs standard = run_case(name, "default", {});
  const Outputs explore = run_case(name, "explore", {"--explore", "--threads", "2"});
  ASSERT_EQ(explore.result.status, 0) << explore.result.stdout_text;
  // The log is the default run's, then the mode, the steps tuned in the burn-in (three
  // numbers), each chain's share of accepted location jumps and regraft moves, and the
  // companions' ladders.
  const std::string head = standard.files[1] + "Sampler mode\nexplore\nAdapted steps for tree, age and recdist\n";
  ASSERT_EQ(explore.files[1].substr(0, head.size()), head);
  std::istringstream rest(explore.files[1].substr(head.size()));
  std::string steps, caption, jumps, regraft_caption, regrafts;
  std::getline(rest, steps);
  std::getline(rest, caption);
  std::getline(rest, jumps);
  std::getline(rest, regraft_caption);
  std::getline(rest, regrafts);
  EXPECT_EQ(std::count(steps.begin(), steps.end(), ' '), 2) << steps;
  EXPECT_EQ(caption, "Location jumps accepted (per chain)");
  EXPECT_FALSE(jumps.empty());
  EXPECT_EQ(regraft_caption, "Regraft moves accepted (per chain)");
  EXPECT_FALSE(regrafts.empty());
  // One share per chain on each line, every field a number between 0 and 1: the regrafts'
  // are shares of proposals, though a chain proposes several regrafts per iteration.
  const auto shares_per_chain = [](const std::string& line) {
    std::istringstream fields(line);
    int count = 0;
    for (std::string field; fields >> field; ++count) {
      char* end = nullptr;
      const double share = std::strtod(field.c_str(), &end);
      if (*end != '\0' || !(share >= 0 && share <= 1)) return -1;
    }
    return count;
  };
  const int chains = shares_per_chain(jumps);
  EXPECT_GT(chains, 0) << jumps;
  EXPECT_EQ(shares_per_chain(regrafts), chains) << regrafts;
  // Then the companions' ladders, which `--explore` brings unless told otherwise: eight rates
  // for each chain (the lines' form is checked below).
  std::string ladder_caption;
  std::getline(rest, ladder_caption);
  EXPECT_EQ(ladder_caption, "Allele error rates of the companions (per chain)");
  for (int c = 0; c < chains; ++c) {
    std::string ladder;
    std::getline(rest, ladder);
    EXPECT_EQ(shares_per_chain(ladder), 8) << ladder;  // eight rates, each in (0, 0.5]
  }
  EXPECT_NE(explore.files[0], standard.files[0]);
  // The same number of sample lines, with the same iteration numbers.
  const auto first_fields = [](const std::string& dat) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at < dat.size(); at = dat.find('\n', at) + 1)
      out.push_back(dat.substr(at, dat.find(' ', at) - at));
    return out;
  };
  EXPECT_EQ(first_fields(explore.files[0]), first_fields(standard.files[0]));
}

// Companion chains: advanced with their chain, so the files are the same for every number
// of threads, and so are those of a run without them (`--companions 0`); the log adds each
// chain's ladder of allele error rates (increasing, above 0 and at most 0.5) and its share of
// exchanges accepted.
TEST_P(ExploreOption, CompanionsGiveTheSameBytesForEveryNumberOfThreadsAndAreLogged) {
  const std::string name = GetParam();
  const Outputs one = run_case(name, "c1", {"--explore", "--companions", "2"});
  ASSERT_EQ(one.result.status, 0) << one.result.stdout_text;
  expect_same(one, run_case(name, "c2", {"--companions=2", "--explore", "--threads", "2"}), "2 threads: ");
  expect_same(one, run_case(name, "c5", {"--companions=2", "--explore", "--threads", "5"}), "5 threads: ");
  expect_same(run_case(name, "c0", {"--explore", "--companions", "0"}),
              run_case(name, "c0-t2", {"--explore", "--companions", "0", "--threads", "2"}),
              "no companions, 2 threads: ");
  const std::string caption = "Allele error rates of the companions (per chain)\n";
  const std::size_t at = one.files[1].find(caption);
  ASSERT_NE(at, std::string::npos);
  std::istringstream rest(one.files[1].substr(at + caption.size()));
  std::string line;
  int chains = 0;
  while (std::getline(rest, line) && line != "Companion exchanges accepted (per chain)") {
    std::istringstream fields(line);
    std::vector<double> rates;
    for (double rate = 0; fields >> rate;) rates.push_back(rate);
    ASSERT_EQ(rates.size(), 2u) << line;
    EXPECT_TRUE(rates[0] > 0 && rates[0] < rates[1] && rates[1] <= 0.5) << line;
    ++chains;
  }
  EXPECT_EQ(line, "Companion exchanges accepted (per chain)");
  std::getline(rest, line);
  std::istringstream fields(line);
  int shares = 0;
  for (double share = 0; fields >> share; ++shares) EXPECT_TRUE(share >= 0 && share <= 1) << line;
  EXPECT_EQ(shares, chains) << line;
  EXPECT_GT(chains, 0);
  EXPECT_TRUE(rest.peek() == std::char_traits<char>::eof()) << "nothing after the exchanges' line";
}

INSTANTIATE_TEST_SUITE_P(Cases, ExploreOption,
                         testing::Values("example_haplotypes", "genotypes_model0", "genotypes_model1",
                                         "haplotypes_missing_flipall", "read_old", "sequence_annotation",
                                         "simulate_haplotypes"));

TEST(ExploreOption, AnotherSeedGivesOtherChains) {
  const Outputs a = run_case("haplotypes_missing_flipall", "seed5", {"--explore", "--seed", "5"});
  const Outputs b = run_case("haplotypes_missing_flipall", "seed6", {"--explore", "--seed", "6"});
  ASSERT_EQ(a.result.status, 0);
  EXPECT_NE(a.files[0], b.files[0]);
  EXPECT_NE(a.files[1].find("Fixed random seed?\n-5\n"), std::string::npos);
}

// An interrupt stops the chains where they next meet, at a file-update iteration, and the
// summaries cover what was sampled up to there.
TEST(ExploreOption, InterruptStopsAtAFileUpdateIteration) {
  std::string input = read_file(std::string(HAPFINE_E2E_DIR) + "/cases/haplotypes_missing_flipall/input.txt");
  const std::string dir = scratch_dir("explore-interrupt");
  const auto at = input.find("Iterations\n");
  ASSERT_NE(at, std::string::npos);
  input.replace(at, input.find('\n', at + 11) - at, "Iterations\n2000000");
  write_file(dir + "/input.txt", input);
  RunOptions options;
  options.signal = SIGINT;
  options.signal_after_text = "\n3000 ";
  options.timeout_seconds = 60;
  const RunResult r = run_hapfine(dir, {"--explore", "--threads", "2", "input.txt"}, options);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 130);
  const auto line = r.stdout_text.find("\nInterrupted at iteration ");
  ASSERT_NE(line, std::string::npos) << r.stdout_text.substr(r.stdout_text.size() - 300);
  int last = 0;
  ASSERT_EQ(std::sscanf(r.stdout_text.c_str() + line, "\nInterrupted at iteration %d:", &last), 1);
  EXPECT_GE(last, 3000);
  const std::string dat = read_file(dir + "/input.txt.dat");
  ASSERT_FALSE(dat.empty());
  const std::size_t last_line = dat.rfind('\n', dat.size() - 2) + 1;
  EXPECT_EQ(std::stoi(dat.substr(last_line)), last);  // the block ended with a sample line
  EXPECT_TRUE(r.stdout_text.ends_with("\n\nWriting files...\n\nFinished"));
  EXPECT_NE(read_file(dir + "/input.txt.sig"), "");
}

TEST(ExploreOption, ThreadsWithoutExploreAreRefusedBeforeAnyFileIsWritten) {
  const std::string dir = scratch_dir("explore-refused");
  write_file(dir + "/input.txt", read_file(std::string(HAPFINE_E2E_DIR) + "/cases/example_haplotypes/input.txt"));
  const RunResult r = run_hapfine(dir, {"--threads", "2", "input.txt"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.stdout_text, "hapfine: --threads needs --explore (see hapfine --help)\n");
  const RunResult zero = run_hapfine(dir, {"--explore", "--threads", "0", "input.txt"});
  EXPECT_EQ(zero.status, 2);
  EXPECT_EQ(list_dir(dir), std::vector<std::string>{"input.txt"});
}

#ifdef HAPFINE_REPORT_BINARY
// hapfine-report reads the mode from the log and names it; runs of the exploring sampler
// combine with each other, not with a default run (their logs differ in the mode).
TEST(ReportExplore, NamesTheModeAndCombinesOnlyRunsOfTheSameSampler) {
  const std::string dir = scratch_dir("explore-report");
  const std::string input = read_file(std::string(HAPFINE_E2E_DIR) + "/cases/haplotypes_missing_flipall/input.txt");
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) write_file(dir + "/" + name, input);
  ASSERT_EQ(run_hapfine(dir, {"--seed", "1", "a.txt"}).status, 0);
  ASSERT_EQ(run_hapfine(dir, {"--explore", "--seed", "2", "b.txt"}).status, 0);
  ASSERT_EQ(run_hapfine(dir, {"--explore", "--threads", "2", "--seed", "3", "c.txt"}).status, 0);
  const RunResult one = run_program(dir, HAPFINE_REPORT_BINARY, {"--json", "b.txt"});
  ASSERT_EQ(one.status, 0) << one.stdout_text;
  EXPECT_NE(read_file(dir + "/b.txt.summary.json").find("\"mode\": \"explore\""), std::string::npos);
  EXPECT_NE(read_file(dir + "/b.txt.summary.json").find("\"sampler_mode\": \"explore\""), std::string::npos);
  EXPECT_NE(one.stdout_text.find("\nSampler: explore (--explore)\n"), std::string::npos) << one.stdout_text;
  EXPECT_NE(read_file(dir + "/b.txt.html").find("<p>Sampler: explore (--explore)</p>"), std::string::npos);
  EXPECT_EQ(one.stdout_text.find("hapfine --explore INPUTFILE"), std::string::npos) << one.stdout_text;
  const RunResult standard = run_program(dir, HAPFINE_REPORT_BINARY, {"--json", "a.txt"});
  ASSERT_EQ(standard.status, 0) << standard.stdout_text;
  EXPECT_NE(standard.stdout_text.find("\nSampler: default\n"), std::string::npos) << standard.stdout_text;
  EXPECT_NE(read_file(dir + "/a.txt.summary.json").find("\"sampler_mode\": \"default\""), std::string::npos);
  const RunResult both = run_program(dir, HAPFINE_REPORT_BINARY, {"--combine", "bc", "b.txt", "c.txt", "--json"});
  ASSERT_EQ(both.status, 0) << both.stdout_text;
  EXPECT_NE(read_file(dir + "/bc.summary.json").find("\"mode\": \"explore\""), std::string::npos);
  // Its messages go to standard error, here joined to standard output.
  const RunResult mixed = run_program(
      dir, "/bin/sh", {"-c", "exec \"$0\" \"$@\" 2>&1", HAPFINE_REPORT_BINARY, "--combine", "ab", "a.txt", "b.txt"});
  EXPECT_EQ(mixed.status, 1);
  EXPECT_NE(mixed.stdout_text.find("a.txt and b.txt can't be combined: their samplers differ (a.txt ran default, "
                                   "b.txt explore)"),
            std::string::npos)
      << mixed.stdout_text;
}
#endif

}  // namespace
}  // namespace hapfine::e2e
