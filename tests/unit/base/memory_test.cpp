// The ceiling that a process can put on the memory the run's checks believe it has.
#include "base/memory.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace hapfine {
namespace {

constexpr double kMegabyte = 1 << 20;

// Restores the machine's own figure when a test ends, whatever the test set.
struct CeilingGuard {
  ~CeilingGuard() { set_memory_ceiling(-1); }
};

TEST(Memory, ACeilingCapsTheAvailableMemory) {
  CeilingGuard guard;
  const double machine = available_memory();
  set_memory_ceiling(kMegabyte);
  EXPECT_EQ(available_memory(), machine < 0 ? kMegabyte : std::min(machine, kMegabyte));
  set_memory_ceiling(-1);
  EXPECT_EQ(available_memory() < 0, machine < 0);
}

TEST(Memory, MegabytesRoundUp) {
  EXPECT_EQ(megabytes(kMegabyte), "1 MB");
  EXPECT_EQ(megabytes(kMegabyte + 1), "2 MB");
  EXPECT_EQ(megabytes(0), "0 MB");
}

}  // namespace
}  // namespace hapfine
