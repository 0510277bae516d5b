// A run from the text of an input file, the code path that the program and the fuzz target
// of a whole run share: the caps and refusals of a RunLimits, and nothing else different.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "../test_inputs.h"
#include "driver/program.h"
#include "driver/run_files.h"

namespace hapfine {
namespace {

using testing_support::haplotype_example;

struct Outcome {
  Status status;
  int exit_status = kExitOk;
  std::string screen;
  std::array<std::string, kResultFileCount> files;
};

Outcome run_text(const std::string& text, const RunLimits* limits) {
  RunFiles files;
  for (auto& file : files.files) file = std::make_unique<TextOut>(6);
  TextOut screen(4);
  Outcome out;
  out.status = run_input(text, files, screen, limits, out.exit_status);
  out.screen = screen.text();
  for (int k = 0; k < kResultFileCount; ++k) out.files[k] = files.files[k]->text();
  return out;
}

long lines_of(const std::string& text) {
  return std::count(text.begin(), text.end(), '\n');
}

// The example, shortened to 3 burn-in and 10 sampling iterations with a sample line every 5.
std::string short_example(const std::vector<std::pair<std::string, std::string>>& more = {}) {
  std::vector<std::pair<std::string, std::string>> edits = {{"Burn-in iteration\n1000", "Burn-in iteration\n3"},
                                                            {"Iterations\n10000", "Iterations\n10"},
                                                            {"100 10 1", "100 5 1"}};
  edits.insert(edits.end(), more.begin(), more.end());
  return haplotype_example(edits);
}

TEST(RunInput, WithinTheLimitsARunIsTheProgramsRun) {
  const std::string text = short_example();
  const Outcome plain = run_text(text, nullptr);
  const RunLimits limits;
  const Outcome capped = run_text(text, &limits);
  ASSERT_TRUE(plain.status.is_ok()) << plain.status.text();
  ASSERT_TRUE(capped.status.is_ok()) << capped.status.text();
  EXPECT_EQ(capped.screen, plain.screen);
  EXPECT_TRUE(plain.screen.ends_with("Finished"));
  for (int k = 0; k < kResultFileCount; ++k) EXPECT_EQ(capped.files[k], plain.files[k]) << kResultExtensions[k];
}

TEST(RunInput, LimitsCapTheIterations) {
  const std::string text =
      short_example({{"Burn-in iteration\n3", "Burn-in iteration\n50"}, {"Iterations\n10", "Iterations\n400"}});
  RunLimits limits;
  limits.max_burnin = 2;
  limits.max_iterations = 8;
  const Outcome capped = run_text(text, &limits);
  ASSERT_TRUE(capped.status.is_ok()) << capped.status.text();
  // Iterations 0 .. 9: a sample line at 0 and 5 and at the last one.
  EXPECT_EQ(lines_of(capped.files[kDat]), 3);
  const Outcome plain = run_text(text, nullptr);
  EXPECT_EQ(lines_of(plain.files[kDat]), 91);  // 0, 5, .., 445 and the last, 449
}

TEST(RunInput, LimitsRefuseLargeInputsAndClockSeeds) {
  RunLimits limits;
  limits.max_chromosomes = 3;
  const Outcome large = run_text(short_example(), &limits);
  EXPECT_EQ(large.status.exit_status(), kExitBeyondLimits);
  EXPECT_TRUE(large.files[kDat].empty());

  const RunLimits defaults;
  const Outcome clock = run_text(short_example({{"seed\n-7", "seed\n0"}}), &defaults);
  EXPECT_EQ(clock.status.exit_status(), kExitBeyondLimits);
  EXPECT_TRUE(run_text(short_example({{"seed\n-7", "seed\n0"}}), nullptr).status.is_ok());
}

TEST(RunInput, AFailureOfTheInputIsReturnedAsTheProgramReportsIt) {
  const RunLimits limits;
  const Outcome broken = run_text(short_example({{"# chromosomes\n4", "# chromosomes\nfour"}}), &limits);
  EXPECT_EQ(broken.status.exit_status(), kExitFailure);
  EXPECT_EQ(broken.status.text(), "Could not read an integer for \"# chromosomes\".\n");
}

// Under extreme parameters the drawn node times underflow to 0 or round to one value, where
// the moves could no longer tell a node from its parent; a star genealogy's nodes can fall
// to 0 or below.
TEST(RunInput, AStartingGenealogyWithoutRoomIsRefused) {
  const std::string room =
      ": \"Population growth rate\", \"Proportion of population sampled\", \"Mutation age\" and "
      "\"Star genealogy\" leave no room between the chromosomes and the mutation.\n";
  const Outcome collapsed = run_text(short_example({{"sampled\n0.01", "sampled\n1e50"}}), nullptr);
  EXPECT_EQ(collapsed.status.exit_status(), kExitFailure);
  EXPECT_TRUE(collapsed.status.text().starts_with("In the starting genealogy node ")) << collapsed.status.text();
  EXPECT_NE(collapsed.status.text().find(" at time 0 is no older than its child node "), std::string::npos);
  EXPECT_TRUE(collapsed.status.text().ends_with(room)) << collapsed.status.text();
  EXPECT_TRUE(collapsed.files[kDat].empty());

  const auto star = [&](const std::string& age) {
    return run_text(
        short_example({{"Star genealogy\n0", "Star genealogy\n1"}, {"Mutation age\n100", "Mutation age\n" + age}}),
        nullptr);
  };
  // Below 3 x 0.00001 the star's nodes reach 0; far above 1e11 their spacing is lost.
  for (const std::string age : {"1e-07", "8e88"}) {
    const Outcome refused = star(age);
    EXPECT_EQ(refused.status.exit_status(), kExitFailure) << age;
    EXPECT_TRUE(refused.status.text().ends_with(room)) << refused.status.text();
  }
  EXPECT_TRUE(star("100").status.is_ok());
}

}  // namespace
}  // namespace hapfine
