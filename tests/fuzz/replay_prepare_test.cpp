// Replays the saved inputs of fuzz_prepare_vcf (its seed corpus and any crash regressions
// named prepare_vcf-*) in the normal build: each runs in a child process that must end
// normally, and every seed_* input must convert.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

// The seed corpus and the regressions named prepare_vcf-*; each folder must hold some.
std::vector<fs::path> inputs() {
  std::vector<fs::path> files;
  for (const SavedInputs& saved :
       {saved_inputs(kFuzzDir / "corpus" / "prepare_vcf"), saved_inputs(kFuzzDir / "regressions", "prepare_vcf-")}) {
    EXPECT_EQ(saved.problem, "");
    files.insert(files.end(), saved.files.begin(), saved.files.end());
  }
  return files;
}

// The child's exit status: 0 when the body returned, 2 when it converted the input too.
int replay_in_child(const std::string& bytes) {
  return exit_status_in_child([&bytes] {
    fuzz_prepare_vcf_one(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return fs::exists("prepare_input.txt") ? 2 : 0;
  });
}

TEST(ReplayPrepareVcf, SavedInputsEndNormallyAndSeedsConvert) {
  const fs::path work = fs::path(HAPFINE_FUZZ_SCRATCH_DIR) / ("prepare-" + std::to_string(getpid()));
  fs::create_directories(work);
  const fs::path previous = fs::current_path();
  fs::current_path(work);
  const std::vector<fs::path> files = inputs();
  for (const fs::path& file : files) {
    const int status = replay_in_child(read_bytes(file));
    if (file.filename().string().starts_with("seed_")) {
      EXPECT_EQ(status, 2) << file.string();
    } else {
      EXPECT_TRUE(status == 0 || status == 2) << file.string() << ": status " << status;
    }
  }
  fs::current_path(previous);
  fs::remove_all(work);
}

}  // namespace
}  // namespace hapfine::fuzz
