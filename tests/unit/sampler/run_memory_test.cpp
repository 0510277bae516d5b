// The memory check made before the chains of a run are allocated.
#include "sampler/run_memory.h"

#include <gtest/gtest.h>

namespace hapfine {
namespace {

constexpr double kMegabyte = 1 << 20;

TEST(Memory, HistogramBarsBeyondWhatIsAvailableAreRefusedByName) {
  ParameterSet p;
  p.nchains = 1;
  p.nloci = 2;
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

// Companions keep sample traces of their own: 4 chains of 10^7 iterations need 2 * 10^7 * 4
// * 8 bytes (610 MB) for their traces, with 2 companions each three times that (1831 MB).
TEST(Memory, CompanionsMultiplyTheChainsNeeds) {
  ParameterSet p;
  p.nchains = 4;
  p.nloci = 2;
  p.nchrom = 4;
  p.iterations = 10000000;
  p.histbars = 10;
  EXPECT_DOUBLE_EQ(memory_needs(p, 2).traces, 3 * memory_needs(p).traces);
  EXPECT_DOUBLE_EQ(memory_needs(p, 2).genealogies, 3 * memory_needs(p).genealogies);
  EXPECT_TRUE(check_memory(p, 1024 * kMegabyte).is_ok());
  const Status refused = check_memory(p, 1024 * kMegabyte, 2);
  EXPECT_EQ(refused.exit_status(), kExitFailure);
  EXPECT_NE(refused.text().find("its sample traces (\"Iterations\" 10000000 for each of 4 chains and their 8 companions)"),
            std::string::npos)
      << refused.text();
}

}  // namespace
}  // namespace hapfine
