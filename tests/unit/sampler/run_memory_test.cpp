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

}  // namespace
}  // namespace hapfine
