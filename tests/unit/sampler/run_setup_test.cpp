// Building a run from an input text: the reader's and the initialisation's output in the run
// log, the hook between reading and allocation, and the refusals that stop a build early.
#include "sampler/run_setup.h"

#include <gtest/gtest.h>

#include "../test_inputs.h"
#include "base/memory.h"

namespace hapfine {
namespace {

using testing_support::haplotype_example;

// Runs build_run on an input text and keeps the logs, the run and the status together for the
// tests to inspect. The context made by a successful build refers to the run's state and to the
// screen held here, so these have to live as long as it is used. A build reads the text, calls the
// hook, checks the memory needed and only then makes the chains; the failure tests look for an
// empty chain list or a null context to show where it stopped.
struct Built {
  TextOut log;
  TextOut screen{4};
  SamplerRun run;
  Status status;

  explicit Built(const std::string& text, const AfterReading& after_reading = {}) {
    status = build_run(text, log, screen, run, after_reading);
  }
};

TEST(RunSetup, BuildsEveryChainToItsStartingStateReproducibly) {
  const std::string text = haplotype_example({{"runs\n1", "runs\n2"}});
  Built first(text);
  ASSERT_TRUE(first.status.is_ok()) << first.status.text();
  ASSERT_NE(first.run.ctx, nullptr);
  EXPECT_EQ(&first.run.ctx->state, &first.run.state);
  EXPECT_EQ(&first.run.ctx->screen, &first.screen);
  ASSERT_EQ(first.run.state.chains.size(), 2u);
  // The log holds the reader's header first and then the initialisation's lines.
  const std::string& log = first.log.text();
  EXPECT_EQ(log.find("Using genotypes?"), 0u);
  EXPECT_NE(log.find("Rootstate"), std::string::npos);

  Built second(text);
  ASSERT_TRUE(second.status.is_ok());
  EXPECT_EQ(second.log.text(), log);
  // Equal generator states show that both builds used their random numbers alike, which equal
  // chains alone would not prove.
  EXPECT_EQ(second.run.rng.seed, first.run.rng.seed);
  EXPECT_EQ(second.run.rng.iy, first.run.rng.iy);
  EXPECT_EQ(second.run.shuffle.state, first.run.shuffle.state);
  for (int c = 0; c < 2; ++c) {
    EXPECT_EQ(second.run.state.chains[c].state.treemat.cells(), first.run.state.chains[c].state.treemat.cells()) << c;
    EXPECT_EQ(second.run.state.chains[c].state.loglik, first.run.state.chains[c].state.loglik) << c;
  }
}

TEST(RunSetup, TheHookSeesTheReadInputBeforeTheChainsAreMade) {
  int maxallele_seen = -1;
  Built built(haplotype_example(), [&](RunInput& input) {
    maxallele_seen = input.maxallele;
    // The hook gets the input by reference, so its change counts: the sample trace is allocated
    // with 7 entries.
    input.pset.iterations = 7;
    return Status::ok();
  });
  ASSERT_TRUE(built.status.is_ok()) << built.status.text();
  EXPECT_EQ(maxallele_seen, 2);
  EXPECT_EQ(built.run.state.chains[0].record.locsamples.size(), 7u);
}

TEST(RunSetup, AHookRefusalStopsTheBuildBeforeAnyAllocation) {
  // The hook's exit status passes through build_run unchanged.
  Built built(haplotype_example(), [](RunInput&) { return Status::error(3, "refused"); });
  EXPECT_EQ(built.status.exit_status(), 3);
  EXPECT_EQ(built.status.text(), "refused\n");
  EXPECT_TRUE(built.run.state.chains.empty());
  EXPECT_EQ(built.run.ctx, nullptr);
}

TEST(RunSetup, ARunBeyondTheMachinesMemoryIsRefusedBeforeAllocation) {
  // The ceiling outlasts the test that sets it, so a destructor resets it even if the test is left
  // early.
  struct CeilingGuard {
    ~CeilingGuard() { set_memory_ceiling(-1); }
  } guard;
  set_memory_ceiling(1 << 20);
  // Two values of 8 bytes for each of 1000000 iterations make 16000000 bytes, about 15.3 MB,
  // reported rounded up as 16.
  Built built(haplotype_example({{"Iterations\n10000", "Iterations\n1000000"}}));
  EXPECT_EQ(built.status.exit_status(), kExitFailure);
  EXPECT_EQ(built.status.text(),
            "The run needs 16 MB of memory for its sample traces (\"Iterations\" 1000000 for each of 1 chain), more "
            "than the 1 MB available.\n");
  EXPECT_TRUE(built.run.state.chains.empty());
}

TEST(RunSetup, AReaderFailureIsReturnedAsTheReaderGaveIt) {
  Built built(haplotype_example({{"# chromosomes\n4", "# chromosomes\n1"}}));
  EXPECT_FALSE(built.status.is_ok());
  EXPECT_FALSE(built.status.text().empty());
  EXPECT_EQ(built.run.ctx, nullptr);
}

}  // namespace
}  // namespace hapfine
