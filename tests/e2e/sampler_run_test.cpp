// Whole runs of the sampler: a fixed seed reproduces a run to the byte, an interrupt still
// writes the summaries of what was sampled, and the mapper finds a mutation whose position
// the data make plain.
#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <cstdio>
#include <sstream>

#include "harness.h"

namespace hapfine::e2e {
namespace {

const std::vector<std::string> kResultExtensions = {".dat", ".log", ".sig", ".hap", ".hin", ".hpf", ".mat", ".tre"};

std::string with_seed(const std::string& text, const std::string& seed) {
  std::string out = text;
  const std::string label = "Use fixed random seed\n";
  const auto at = out.find(label) + label.size();
  out.replace(at, out.find('\n', at) - at, seed);
  return out;
}

RunResult run_in(const std::string& name, const std::string& input) {
  const std::string dir = scratch_dir(name);
  write_file(dir + "/input.txt", input);
  return run_hapfine(dir, {"input.txt"});
}

TEST(SamplerRun, FixedSeedReproducesEveryByte) {
  const std::string input = read_file(kCases + "genotypes_model0/input.txt");
  const RunResult a = run_in("repro-a", input);
  const RunResult b = run_in("repro-b", input);
  const RunResult c = run_in("repro-c", with_seed(input, "-12"));
  ASSERT_EQ(a.status, 0);
  EXPECT_EQ(a.stdout_text, b.stdout_text);
  EXPECT_NE(a.stdout_text, c.stdout_text);
  for (const auto& ext : kResultExtensions) {
    const std::string fa = read_file(std::string(HAPFINE_SCRATCH_DIR) + "/repro-a/input.txt" + ext);
    EXPECT_EQ(fa, read_file(std::string(HAPFINE_SCRATCH_DIR) + "/repro-b/input.txt" + ext)) << ext;
  }
  EXPECT_NE(read_file(std::string(HAPFINE_SCRATCH_DIR) + "/repro-a/input.txt.dat"),
            read_file(std::string(HAPFINE_SCRATCH_DIR) + "/repro-c/input.txt.dat"));
}

TEST(SamplerRun, InterruptWritesSummariesOfWhatWasSampled) {
  std::string input = read_file(kCases + "example_haplotypes/input.txt");
  input.replace(input.find("Iterations\n10000"), 16, "Iterations\n2000000");
  const std::string dir = scratch_dir("interrupt");
  write_file(dir + "/input.txt", input);
  RunOptions options;
  options.signal = SIGINT;
  options.signal_after_text = "\n3000 ";
  options.timeout_seconds = 60;
  const RunResult r = run_hapfine(dir, {"input.txt"}, options);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 130);
  const auto at = r.stdout_text.find("\nInterrupted at iteration ");
  ASSERT_NE(at, std::string::npos) << r.stdout_text.substr(r.stdout_text.size() - 300);
  int last = 0, recorded = 0;
  ASSERT_EQ(std::sscanf(r.stdout_text.c_str() + at, "\nInterrupted at iteration %d: the summaries cover the %d", &last,
                        &recorded),
            2);
  EXPECT_EQ(recorded, last - 1000 + 1);
  EXPECT_TRUE(r.stdout_text.ends_with("recorded.\n\nWriting files...\n\nFinished"));
  // One block of 20 bars and a coverage line; its counts add up to the samples recorded.
  std::istringstream sig(read_file(dir + "/input.txt.sig"));
  int lines = 0, total = 0;
  for (std::string line; std::getline(sig, line); ++lines) {
    std::istringstream fields(line);
    double centre, share;
    int count;
    if (fields >> centre >> share >> count) total += count;
  }
  EXPECT_EQ(lines, 21);
  EXPECT_EQ(total, recorded);
  EXPECT_NE(read_file(dir + "/input.txt.mat"), "");
  EXPECT_NE(read_file(dir + "/input.txt.tre"), "");
}

// Forty disease chromosomes share the ancestral allele at the markers around 0.065 (the
// markers at 0.06 and 0.07 on every one) and carry background alleles beyond; two chains
// start anywhere in [0.05, 0.08].
TEST(SamplerRun, MapperPutsTheMutationBetweenTheFlankingMarkers) {
  const std::string dir = scratch_dir("mapper");
  write_file(dir + "/input.txt", read_file(std::string(HAPFINE_E2E_DIR) + "/fixtures/mapper.txt"));
  const RunResult r = run_hapfine(dir, {"input.txt"});
  ASSERT_EQ(r.status, 0);
  std::istringstream sig(read_file(dir + "/input.txt.sig"));
  double inside = 0, total = 0;
  for (std::string line; std::getline(sig, line);) {
    std::istringstream fields(line);
    double centre, share;
    if (!(fields >> centre >> share) || line.find('%') != std::string::npos) continue;
    total += share;
    if (centre >= 0.06 && centre <= 0.07) inside += share;
  }
  EXPECT_NEAR(total, 2.0, 1e-3);  // two chains
  EXPECT_GT(inside / total, 0.5) << "posterior share between the flanking markers";
}

// Forty chromosomes simulated on the run's own genealogies around 0.063: in every chain the
// bar that holds the simulated location belongs to the 95% highest-density region.
TEST(SamplerRun, SimulatedLocationLiesInTheHighestDensityRegion) {
  const std::string dir = scratch_dir("simulated");
  write_file(dir + "/input.txt", read_file(std::string(HAPFINE_E2E_DIR) + "/fixtures/simulated.txt"));
  const RunResult r = run_hapfine(dir, {"input.txt"});
  ASSERT_EQ(r.status, 0);
  std::istringstream sig(read_file(dir + "/input.txt.sig"));
  std::vector<std::pair<double, int>> bars;  // centre and flag of one chain's bars
  int blocks = 0;
  for (std::string line; std::getline(sig, line);) {
    if (line.find('%') == std::string::npos) {
      std::istringstream fields(line);
      double centre, share;
      int count, flag;
      fields >> centre >> share >> count >> flag;
      bars.push_back({centre, flag});
      continue;
    }
    ++blocks;
    const double half = (bars[1].first - bars[0].first) / 2;
    int covering = 0;
    for (auto [centre, flag] : bars) {
      if (std::fabs(centre - 0.063) <= half) covering += flag;
    }
    EXPECT_GE(covering, 1) << "chain " << blocks;
    bars.clear();
  }
  EXPECT_EQ(blocks, 2);
}

}  // namespace
}  // namespace hapfine::e2e
