// Replays the saved inputs of fuzz_report (its seed corpus and any crash regressions named
// report-*) in the normal build: each runs in a child process that must end normally, and
// every seed_* input must be a run the report accepts and renders.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_targets.h"
#include "saved_inputs.h"

namespace hapfine::fuzz {
namespace {

namespace fs = std::filesystem;

const fs::path kFuzzDir = HAPFINE_FUZZ_DIR;

// The seed corpus and the regressions named report-*. The corpus must hold inputs; the
// regressions may be none yet.
std::vector<fs::path> inputs() {
  const SavedInputs corpus = saved_inputs(kFuzzDir / "corpus" / "report");
  EXPECT_EQ(corpus.problem, "");
  std::vector<fs::path> files = corpus.files;
  const SavedInputs regressions = saved_inputs(kFuzzDir / "regressions", "report-");
  files.insert(files.end(), regressions.files.begin(), regressions.files.end());
  return files;
}

// The child's exit status: 0 when the body returned, 2 when the report accepted the run too.
int replay_in_child(const std::string& bytes) {
  return exit_status_in_child([&bytes] {
    return fuzz_report_accepts(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()) ? 2 : 0;
  });
}

TEST(ReplayReport, SavedInputsEndNormallyAndSeedsAreAccepted) {
  int seeds = 0;
  for (const fs::path& file : inputs()) {
    const int status = replay_in_child(read_bytes(file));
    if (file.filename().string().starts_with("seed_")) {
      ++seeds;
      EXPECT_EQ(status, 2) << file.string();
    } else {
      EXPECT_TRUE(status == 0 || status == 2) << file.string() << ": status " << status;
    }
  }
  EXPECT_GT(seeds, 0);
}

}  // namespace
}  // namespace hapfine::fuzz
