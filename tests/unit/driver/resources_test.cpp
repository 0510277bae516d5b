// The memory checks made before the large tables of a run are allocated, and the ceiling
// that a process can put on the memory the checks believe it has.
#include "driver/resources.h"

#include <gtest/gtest.h>

#include "../test_inputs.h"
#include "input/reader.h"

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

TEST(Memory, HistogramBarsBeyondWhatIsAvailableAreRefusedByName) {
  ParameterSet p = chains_of(1, 2);
  p.nchrom = 4;
  p.iterations = 100;
  p.histbars = 2147483647;  // 16 bytes a bar: 32768 MB, and a little more for the rest
  const Status refused = check_memory(p, 1024 * kMegabyte);
  EXPECT_EQ(refused.exit_status(), kExitFailure);
  EXPECT_EQ(refused.text(),
            "The run needs 32769 MB of memory for its histograms (\"Number of histogram bars\" 2147483647), more than "
            "the 1024 MB available.\n");
  p.histbars = 1000;
  EXPECT_TRUE(check_memory(p, 1024 * kMegabyte).is_ok());
}

TEST(Memory, ACeilingCapsTheAvailableMemory) {
  CeilingGuard guard;
  const double machine = available_memory();
  set_memory_ceiling(kMegabyte);
  EXPECT_EQ(available_memory(), machine < 0 ? kMegabyte : std::min(machine, kMegabyte));
  set_memory_ceiling(-1);
  EXPECT_EQ(available_memory() < 0, machine < 0);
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
