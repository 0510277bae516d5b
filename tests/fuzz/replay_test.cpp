// Replays every input the fuzzers keep (the crash regressions and the seed corpus) through
// the reader, run and explore targets in the normal build: each must finish, quickly and
// without a sanitizer report. Each input runs in a child process with a time and memory
// limit, so that a crash that comes back fails its test with the file's name instead of
// ending the whole run.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "driver/program.h"
#include "fuzz_targets.h"
#include "saved_inputs.h"

#if defined(__SANITIZE_ADDRESS__)
#define HAPFINE_REPLAY_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HAPFINE_REPLAY_ASAN 1
#endif
#endif

#ifdef HAPFINE_REPLAY_ASAN
// AddressSanitizer reserves far more address space than a memory limit would allow; it caps
// single allocations itself instead, and a runaway one then ends the child with a report.
extern "C" const char* __asan_default_options() {
  return "max_allocation_size_mb=4096";
}
#endif

namespace hapfine::fuzz {
namespace {

namespace fs = std::filesystem;

const fs::path kFuzzDir = HAPFINE_FUZZ_DIR;

// Generous next to the milliseconds a case takes, so that a slow sanitizer build on a busy
// machine still passes while a hang fails.
constexpr unsigned kSecondsPerInput = 10;
#ifndef HAPFINE_REPLAY_ASAN
constexpr rlim_t kBytesPerInput = rlim_t{4} << 30;
#endif

// "Finished" for a capped run that got through, else its failure message.
std::string capped_run_outcome(const std::string& bytes, const SamplerChoice& sampler = {}) {
  RunFiles files;
  for (auto& file : files.files) file = std::make_unique<TextOut>(6);
  TextOut screen(4);
  const RunLimits limits;
  int exit_status = kExitOk;
  const Status status = run_input(bytes, files, screen, &limits, exit_status, {}, sampler);
  return status.is_ok() ? "Finished" : status.text();
}

// Runs `body` in a child process limited to `seconds` (and, outside AddressSanitizer, to
// kBytesPerInput of memory); "" when it ended normally, else how it ended.
std::string run_in_child(const std::function<void()>& body, unsigned seconds) {
  const pid_t child = fork();
  if (child < 0) return std::string("fork failed: ") + std::strerror(errno);
  if (child == 0) {
#ifndef HAPFINE_REPLAY_ASAN
    const rlimit memory{kBytesPerInput, kBytesPerInput};
    setrlimit(RLIMIT_AS, &memory);
#endif
    alarm(seconds);  // its default action ends the child
    body();
    _exit(0);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return "lost the child process";
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) return "took longer than the time limit (a hang)";
  if (WIFSIGNALED(status)) return std::string("ended by signal ") + strsignal(WTERMSIG(status));
  // A sanitizer ends the process with status 1 after its report on standard error.
  return "exited with status " + std::to_string(WEXITSTATUS(status));
}

std::string replay_in_child(const std::string& bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  return run_in_child(
      [&] {
        fuzz_reader_one(data, bytes.size());
        fuzz_run_one(data, bytes.size());
        fuzz_explore_one(data, bytes.size());
      },
      kSecondsPerInput);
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
    previous_dir_ = fs::current_path();
    fs::current_path(work_dir_);
  }

  static void TearDownTestSuite() {
    fs::current_path(previous_dir_);
    fs::remove_all(work_dir_);
  }

  // The files an input may name, as the fuzzers find them (a replayed input may have
  // replaced the stored genealogy).
  static void restore_work_files() {
    for (const fs::path& file : saved_inputs(kFuzzDir / "workdir").files) {
      fs::copy_file(file, work_dir_ / file.filename(), fs::copy_options::overwrite_existing);
    }
  }

  static void replay_all(const fs::path& dir) {
    const SavedInputs saved = saved_inputs(dir);
    ASSERT_EQ(saved.problem, "");
    for (const fs::path& file : saved.files) {
      restore_work_files();
      EXPECT_EQ(replay_in_child(read_bytes(file)), "") << file.string();
    }
  }

  static inline fs::path work_dir_;
  static inline fs::path previous_dir_;
};

TEST_F(Replay, CrashRegressions) {
  replay_all(kFuzzDir / "regressions");
}

TEST_F(Replay, ReaderCorpus) {
  replay_all(kFuzzDir / "corpus" / "reader");
}

TEST_F(Replay, RunCorpus) {
  replay_all(kFuzzDir / "corpus" / "run");
}

// The named inputs of the run corpus (from the test fixtures, and edges made by hand) are
// complete runs: the capped run must get through each, not refuse it, with either sampler
// (the exploring one with two companions per chain, without and with founder lineages).
TEST_F(Replay, NamedRunInputsFinish) {
  const SavedInputs saved = saved_inputs(kFuzzDir / "corpus" / "run");
  ASSERT_EQ(saved.problem, "");
  int named = 0;
  for (const fs::path& file : saved.files) {
    const std::string name = file.filename().string();
    if (!name.starts_with("seed_") && !name.starts_with("edge_")) continue;
    ++named;
    for (const SamplerChoice& sampler :
         {SamplerChoice{}, SamplerChoice{true, 1, 2, false, 1, ""}, SamplerChoice{true, 1, 2, true, 1, ""}}) {
      restore_work_files();
      EXPECT_EQ(capped_run_outcome(read_bytes(file), sampler), "Finished")
          << file.string() << (sampler.explore ? " (explore)" : "");
    }
  }
  EXPECT_GT(named, 0);
}

// A folder the replay expects that is missing or holds nothing fails it; hidden files such
// as .gitkeep are no inputs.
TEST(ReplayInputs, AMissingOrEmptyFolderIsAFailure) {
  const fs::path dir = fs::path(HAPFINE_FUZZ_SCRATCH_DIR) / ("inputs-" + std::to_string(getpid()));
  fs::remove_all(dir);
  EXPECT_EQ(saved_inputs(dir).problem, dir.string() + " is missing");
  fs::create_directories(dir);
  std::ofstream(dir / ".gitkeep").put('\n');
  EXPECT_EQ(saved_inputs(dir).problem, dir.string() + " holds no inputs");
  std::ofstream(dir / "run-crash-1").put('\n');
  EXPECT_EQ(saved_inputs(dir, "prepare_vcf-").problem, dir.string() + " holds no inputs named prepare_vcf-*");
  const SavedInputs saved = saved_inputs(dir);
  EXPECT_EQ(saved.problem, "");
  EXPECT_EQ(saved.files, std::vector<fs::path>{dir / "run-crash-1"});
  fs::remove_all(dir);
}

// The replay itself must notice a crash and a hang, or a crash that came back would pass.
TEST(ReplayChild, ReportsACrashAndAHang) {
  EXPECT_EQ(run_in_child([] {}, 1), "");
  EXPECT_EQ(run_in_child([] { std::abort(); }, 1), std::string("ended by signal ") + strsignal(SIGABRT));
  EXPECT_EQ(run_in_child([] { pause(); }, 1), "took longer than the time limit (a hang)");
  EXPECT_EQ(run_in_child([] { _exit(3); }, 1), "exited with status 3");
}

}  // namespace
}  // namespace hapfine::fuzz
