// Replays every input the fuzzers keep (the crash regressions and the seed corpus) through
// both fuzz targets in the normal build: each must finish, quickly and without a sanitizer
// report, as it did once the crash it found was fixed.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "driver/program.h"
#include "fuzz_targets.h"

namespace hapfine::fuzz {
namespace {

namespace fs = std::filesystem;

const fs::path kFuzzDir = HAPFINE_FUZZ_DIR;

// Generous next to the milliseconds a case takes, so that a slow sanitizer build on a busy
// machine still passes while a hang fails.
constexpr double kSecondsPerInput = 10;

std::vector<fs::path> files_in(const fs::path& dir) {
  std::vector<fs::path> files;
  if (!fs::exists(dir)) return files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// "Finished" for a capped run that got through, else its failure message.
std::string capped_run_outcome(const std::string& bytes) {
  RunFiles files;
  for (auto& file : files.files) file = std::make_unique<TextOut>(6);
  TextOut screen(4);
  const RunLimits limits;
  int exit_status = kExitOk;
  const Status status = run_input(bytes, files, screen, &limits, exit_status);
  return status.is_ok() ? "Finished" : status.text();
}

// The fuzzers run in a scratch directory that holds the files an input may name; so does
// the replay, in a directory of its own so that parallel test processes never share one.
class Replay : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    fs::create_directories(HAPFINE_FUZZ_SCRATCH_DIR);
    std::string pattern = std::string(HAPFINE_FUZZ_SCRATCH_DIR) + "/replay-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    work_dir_ = pattern;
    for (const fs::path& file : files_in(kFuzzDir / "workdir")) fs::copy_file(file, work_dir_ / file.filename());
    previous_dir_ = fs::current_path();
    fs::current_path(work_dir_);
  }

  static void TearDownTestSuite() {
    fs::current_path(previous_dir_);
    fs::remove_all(work_dir_);
  }

  static void replay_all(const fs::path& dir) {
    for (const fs::path& file : files_in(dir)) {
      SCOPED_TRACE(file.string());
      const std::string bytes = read_bytes(file);
      const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
      const auto start = std::chrono::steady_clock::now();
      fuzz_reader_one(data, bytes.size());
      fuzz_run_one(data, bytes.size());
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      EXPECT_LT(took.count(), kSecondsPerInput);
    }
  }

  static inline fs::path work_dir_;
  static inline fs::path previous_dir_;
};

TEST_F(Replay, CrashRegressions) { replay_all(kFuzzDir / "regressions"); }

TEST_F(Replay, ReaderCorpus) { replay_all(kFuzzDir / "corpus" / "reader"); }

TEST_F(Replay, RunCorpus) { replay_all(kFuzzDir / "corpus" / "run"); }

// The seed inputs are complete runs: the capped run must get through them, not refuse them.
TEST_F(Replay, SeedRunsFinish) {
  for (const fs::path& file : files_in(kFuzzDir / "corpus" / "run")) {
    if (!file.filename().string().starts_with("seed_")) continue;
    SCOPED_TRACE(file.string());
    EXPECT_EQ(capped_run_outcome(read_bytes(file)), "Finished");
  }
}

}  // namespace
}  // namespace hapfine::fuzz
