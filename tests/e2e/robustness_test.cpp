// Honest failures: a result file that can't be written completely stops the run with its
// name and a non-zero status, and the command line answers --help and --version.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "harness.h"

namespace hapfine::e2e {
namespace {


class FullDisk : public testing::TestWithParam<std::string> {};

// The sample file is written in place, so it is the file itself that is full. The log and
// the summaries are written to a temporary beside their file, renamed into place once
// complete: there it is the temporary that is full, and the earlier file must stay whole.
TEST_P(FullDisk, IsReportedWithTheFileName) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this machine";
  const std::string ext = GetParam();
  const std::string dir = scratch_dir("full-disk" + ext);
  copy_files(kCases + "genotypes_model0", dir);
  const bool in_place = ext == ".dat";
  const std::string target = dir + "/input.txt" + ext;
  if (!in_place) write_file(target, "an earlier run's file\n");
  ASSERT_EQ(symlink("/dev/full", (in_place ? target : target + ".partial").c_str()), 0);
  const RunResult r = run_hapfine(dir, {"input.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.stdout_text.ends_with("input.txt" + ext + " could not be written completely: No space left on device.\n"))
      << r.stdout_text;
  EXPECT_EQ(r.stdout_text.find("Finished"), std::string::npos);
  if (in_place) return;
  EXPECT_EQ(read_file(target), "an earlier run's file\n");
  for (const std::string& name : list_dir(dir)) EXPECT_FALSE(name.ends_with(".partial")) << name << " left behind";
}

// The sample file fails during the loop, the log when it is first written, the summaries
// when they are written at the end.
INSTANTIATE_TEST_SUITE_P(ResultFiles, FullDisk, testing::Values(".dat", ".log", ".sig", ".hin", ".mat"),
                         [](const testing::TestParamInfo<std::string>& p) { return p.param.substr(1); });

TEST(CommandLine, HelpAndVersion) {
  const std::string dir = scratch_dir("help");
  const RunResult help = run_hapfine(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.stdout_text.rfind("Usage: hapfine [--seed N] [--explore [--threads N] [--companions K]] INPUTFILE\n", 0), 0u);
  EXPECT_NE(help.stdout_text.find("--threads N"), std::string::npos);
  EXPECT_NE(help.stdout_text.find("docs/input-format.md"), std::string::npos);
  for (const char* ext : {".log", ".dat", ".sig", ".tre", ".hpf", ".hap", ".hin", ".mat"}) {
    EXPECT_NE(help.stdout_text.find(std::string("INPUTFILE") + ext), std::string::npos) << ext;
  }
  const RunResult version = run_hapfine(dir, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.stdout_text.rfind("hapfine ", 0), 0u);
  EXPECT_TRUE(list_dir(dir).empty()) << "neither writes a file";
}

}  // namespace
}  // namespace hapfine::e2e
