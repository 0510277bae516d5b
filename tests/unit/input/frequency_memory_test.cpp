// The memory check that the reader makes before it builds the starting allele frequencies
// of every chain.
#include <gtest/gtest.h>

#include "../test_inputs.h"
#include "base/memory.h"
#include "input/reader.h"
#include "input/tables.h"

namespace hapfine {
namespace {

constexpr double kMegabyte = 1 << 20;

// Restores the machine's own figure when a test ends, whatever the test set.
struct CeilingGuard {
  ~CeilingGuard() { set_memory_ceiling(-1); }
};

ParameterSet chains_of(int nchains, int nloci) {
  ParameterSet p;
  p.nchains = nchains;
  p.nloci = nloci;
  return p;
}

TEST(Memory, FrequencyTablesBeyondWhatIsAvailableAreRefusedByName) {
  // 100000 chains of 499 alleles by 99 markers: 37690 MB of doubles.
  const Status refused = check_frequency_memory(chains_of(100000, 99), 499, 1024 * kMegabyte);
  EXPECT_EQ(refused.exit_status(), kExitFailure);
  EXPECT_EQ(refused.text(),
            "The run needs 37690 MB of memory for the allele frequencies of its 100000 chains (\"Simulation runs\"), "
            "more than the 1024 MB available.\n");
  EXPECT_TRUE(check_frequency_memory(chains_of(100, 99), 499, 1024 * kMegabyte).is_ok());
  EXPECT_TRUE(check_frequency_memory(chains_of(100000, 99), 499, -1).is_ok()) << "unknown memory: no check";
}

TEST(Memory, TheReaderRefusesFrequencyTablesBeforeMakingThem) {
  CeilingGuard guard;
  set_memory_ceiling(kMegabyte);
  // 100000 chains of 3 alleles by 2 markers take 4.6 MB.
  Scanner in(testing_support::haplotype_example({{"runs\n1", "runs\n100000"}}));
  TextOut log, screen(4);
  RandomStream rng;
  RunInput run;
  const Status status = readdata3(in, log, screen, rng, run);
  EXPECT_EQ(status.text(),
            "The run needs 5 MB of memory for the allele frequencies of its 100000 chains (\"Simulation runs\"), more "
            "than the 1 MB available.\n");
  EXPECT_TRUE(run.pset.freqs.empty());
}

}  // namespace
}  // namespace hapfine
