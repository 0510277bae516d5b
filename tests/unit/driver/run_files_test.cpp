// The result files on disk: nothing is touched before start_run_files, the summaries replace
// the earlier ones only when the run finishes, and a run that ends early leaves the earlier
// summaries whole and no temporary behind.
#include "driver/run_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace hapfine {
namespace {

namespace fs = std::filesystem;

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A directory holding the eight files of an earlier run, each its extension and a line end.
std::string earlier_run(const std::string& name) {
  const fs::path dir = fs::temp_directory_path() / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const char* ext : kResultExtensions) std::ofstream((dir / "in").string() + ext) << ext << '\n';
  return (dir / "in").string();
}

// Writes "new" and the extension to every file, as a run would.
void write_run(RunFiles& files) {
  for (int k = 0; k < kResultFileCount; ++k) files[static_cast<ResultFile>(k)] << "new" << kResultExtensions[k] << '\n';
}

TEST(RunFiles, ReplaceEveryEarlierFileWhenTheRunFinishes) {
  const std::string stem = earlier_run("hapfine-run-files-finished");
  {
    RunFiles files;
    open_memory_files(files, stem);
    files[kLog] << "header\n";
    ASSERT_TRUE(start_run_files(files).is_ok());
    EXPECT_EQ(read_text(stem + ".log"), "header\n") << "the header replaces the log at the start";
    EXPECT_EQ(read_text(stem + ".dat"), "");
    EXPECT_EQ(read_text(stem + ".sig"), ".sig\n");
    ASSERT_TRUE(open_summary_files(files).is_ok());
    write_run(files);
    EXPECT_EQ(read_text(stem + ".hap"), ".hap\n") << "replaced before the run finished";
    ASSERT_TRUE(finish_run_files(files).is_ok());
  }
  EXPECT_EQ(read_text(stem + ".log"), "header\nnew.log\n");
  for (const char* ext : kResultExtensions) {
    if (std::string(ext) == ".log") continue;
    EXPECT_EQ(read_text(stem + ext), std::string("new") + ext + "\n") << ext;
  }
  EXPECT_EQ(names_in(fs::path(stem).parent_path()).size(), static_cast<std::size_t>(kResultFileCount));
  fs::remove_all(fs::path(stem).parent_path());
}

TEST(RunFiles, RunThatEndsEarlyLeavesTheEarlierSummariesAndNoTemporary) {
  const std::string stem = earlier_run("hapfine-run-files-ended");
  {
    RunFiles files;
    open_memory_files(files, stem);
    files[kLog] << "header\n";
    ASSERT_TRUE(start_run_files(files).is_ok());
    ASSERT_TRUE(open_summary_files(files).is_ok());
    write_run(files);
  }  // the run fails here, before finish_run_files
  for (const char* ext : {".sig", ".hap", ".hin", ".hpf", ".mat", ".tre"}) {
    EXPECT_EQ(read_text(stem + ext), std::string(ext) + "\n") << ext;
  }
  EXPECT_EQ(read_text(stem + ".log"), "header\n");
  const std::vector<std::string> names = names_in(fs::path(stem).parent_path());
  EXPECT_EQ(names.size(), static_cast<std::size_t>(kResultFileCount));
  for (const std::string& name : names) EXPECT_FALSE(name.ends_with(".partial")) << name;
  fs::remove_all(fs::path(stem).parent_path());
}

TEST(RunFiles, StayInMemoryWithoutAStem) {
  RunFiles files;
  open_memory_files(files);
  ASSERT_TRUE(start_run_files(files).is_ok());
  ASSERT_TRUE(open_summary_files(files).is_ok());
  write_run(files);
  ASSERT_TRUE(finish_run_files(files).is_ok());
  EXPECT_EQ(files[kSig].text(), "new.sig\n");
  EXPECT_EQ(files[kLog].text(), "new.log\n");
}

}  // namespace
}  // namespace hapfine
