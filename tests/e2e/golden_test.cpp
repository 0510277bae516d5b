// Golden runs: every directory under cases/ holds the input files of one run and, under
// expected/, the standard output, the exit status and every file the run must leave behind,
// compared byte for byte. HAPFINE_UPDATE_GOLDEN=1 rewrites expected/ from the current run.
// A failing run's files stay in the scratch directory for diffing.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "harness.h"

namespace hapfine::e2e {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> case_names() {
  std::vector<std::string> names;
  for (const auto& name : list_dir(std::string(HAPFINE_E2E_DIR) + "/cases")) names.push_back(name);
  return names;
}

std::vector<std::string> case_args(const std::string& case_dir) {
  std::vector<std::string> args;
  const std::string path = case_dir + "/args";
  if (!file_exists(path)) return {"input.txt"};
  std::istringstream in(read_file(path));
  for (std::string a; in >> a;) args.push_back(a);
  return args;
}

// The run file (INPUTFILE.run.json) holds the times and the working directory of this run:
// tests/e2e/run_file_test.cpp checks it, the goldens leave it out.
bool is_run_file(const std::string& name) { return name.ends_with(".run.json"); }

class GoldenRun : public testing::TestWithParam<std::string> {};

TEST_P(GoldenRun, MatchesExpectedFiles) {
  const std::string case_dir = std::string(HAPFINE_E2E_DIR) + "/cases/" + GetParam();
  const std::string expected_dir = case_dir + "/expected";
  const std::string dir = scratch_dir("golden-" + GetParam());
  copy_files(case_dir, dir);
  const std::set<std::string> inputs = [&] {
    auto v = list_dir(case_dir);
    return std::set<std::string>(v.begin(), v.end());
  }();

  const RunResult result = run_hapfine(dir, case_args(case_dir));
  ASSERT_FALSE(result.timed_out);

  if (updating_goldens()) {
    fs::create_directories(expected_dir);
    write_file(expected_dir + "/stdout", result.stdout_text);
    write_file(expected_dir + "/status", std::to_string(result.status) + "\n");
    for (const auto& name : list_dir(dir)) {
      if (inputs.count(name) == 0 && !is_run_file(name)) {
        write_file(expected_dir + "/" + name, read_file(dir + "/" + name));
      }
    }
    GTEST_SKIP() << "golden files rewritten";
  }

  EXPECT_EQ(result.stdout_text, read_file(expected_dir + "/stdout"));
  // The golden inputs fix their seed and are well formed: nothing to warn about.
  EXPECT_EQ(result.stderr_text, "");
  EXPECT_EQ(std::to_string(result.status) + "\n", read_file(expected_dir + "/status"));
  for (const auto& name : list_dir(expected_dir)) {
    if (name == "stdout" || name == "status") continue;
    ASSERT_TRUE(file_exists(dir + "/" + name)) << name << " was not written";
    EXPECT_EQ(read_file(dir + "/" + name), read_file(expected_dir + "/" + name)) << "file " << name << " differs";
  }
  // The run leaves no file that the goldens do not know of.
  for (const auto& name : list_dir(dir)) {
    if (inputs.count(name) == 0 && !is_run_file(name)) {
      EXPECT_TRUE(file_exists(expected_dir + "/" + name)) << "unexpected file " << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, GoldenRun, testing::ValuesIn(case_names()),
                         [](const testing::TestParamInfo<std::string>& p) { return p.param; });

}  // namespace
}  // namespace hapfine::e2e
