// Genealogies with a node no younger than its parent (ancestors at time 0, or rounded to one
// time), where the moves could no longer tell them apart: the program refuses them with a
// message instead of sampling from them.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"

namespace hapfine::e2e {
namespace {


TEST(DegenerateGenealogy, DrawnTimesThatUnderflowAreRefused) {
  const std::string dir = scratch_dir("degenerate-drawn");
  const std::string input = read_file(kCases + "example_haplotypes/input.txt");
  write_file(dir + "/input.txt", replaced(input, "sampled\n0.01", "sampled\n1e50"));
  const RunResult r = run_hapfine(dir, {"input.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.stdout_text.starts_with("In the starting genealogy node ")) << r.stdout_text;
  EXPECT_NE(r.stdout_text.find(" at time 0 is no older than its child node "), std::string::npos) << r.stdout_text;
}

TEST(DegenerateGenealogy, AStoredNodeNoOlderThanItsChildIsRefused) {
  const std::string dir = scratch_dir("degenerate-stored");
  copy_files(kCases + "read_old", dir);
  const std::string genealogy = read_file(dir + "/inmat.txt");
  write_file(dir + "/inmat.txt", replaced(genealogy, "3 6 5 2 27.167 2.20652", "3 6 5 2 0 29.3736"));
  const RunResult r = run_hapfine(dir, {"input.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.stdout_text,
            "The stored genealogy \"inmat.txt\" can't be used: node 5 is not younger than its parent.\n");
}

}  // namespace
}  // namespace hapfine::e2e
