/*
 * Exercises the two ways of writing a file through a temporary: in one call, or as a stream that
 * is created, filled, closed and then committed. Each test works in its own directory under the
 * system's temporary path and judges the outcome by what is left there as well as by the returned
 * status. The one-call writer's error names a ".tmp" file, while the other functions use
 * ".partial".
 */
#include "base/atomic_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace hapfine {
namespace {

namespace fs = std::filesystem;

// A file that can't be opened reads as "", the same as an empty one.
std::string read_text(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(AtomicFile, LeavesOnlyTheFileOrNothing) {
  const fs::path dir = fs::temp_directory_path() / "hapfine-atomic-file-test";
  fs::remove_all(dir);
  fs::create_directories(dir);
  ASSERT_TRUE(write_file_atomically((dir / "out.txt").string(), "text\n").is_ok());
  EXPECT_EQ(read_text(dir / "out.txt"), "text\n");
  std::size_t files = 0;
  // A leftover temporary beside out.txt would make the count 2.
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++files;
  EXPECT_EQ(files, 1u);
  const std::string missing = (dir / "no/such/dir/out.txt").string();
  const Status s = write_file_atomically(missing, "text\n");
  EXPECT_EQ(s.exit_status(), 1);
  // Searching back from position 0 can match only at the start, so this compares the prefix and
  // leaves the rest of the message open.
  EXPECT_EQ(s.text().rfind("cannot create " + missing + ".tmp", 0), 0u) << s.text();
  fs::remove_all(dir);
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // Directory iteration has no specified order, so the names are sorted to compare with a fixed
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

fs::path fresh_dir(const std::string& name) {
  const fs::path dir = fs::temp_directory_path() / name;
  // A failed ASSERT leaves its test before the final cleanup, so an earlier run's files may still
  // be here.
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// The stream written to the temporary replaces the file only when committed.
TEST(AtomicFile, PartialReplacesTheFileOnlyWhenCommitted) {
  const fs::path dir = fresh_dir("hapfine-partial-file-test");
  const std::string target = (dir / "run.sig").string();
  std::ofstream(target) << "earlier\n";
  std::FILE* f = create_partial(target);
  ASSERT_NE(f, nullptr);
  std::fputs("new\n", f);
  // Closing flushes the buffered text, which must reach the temporary before it is renamed.
  std::fclose(f);
  EXPECT_EQ(partial_path(target), target + ".partial");
  EXPECT_EQ(read_text(target), "earlier\n") << "replaced before the commit";
  ASSERT_TRUE(commit_partial(target).is_ok());
  EXPECT_EQ(read_text(target), "new\n");
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"run.sig"});
  fs::remove_all(dir);
}

// A rename that fails (the target is a directory that holds a file) removes the temporary
// and leaves the target as it was; so does a temporary that can't be created.
TEST(AtomicFile, FailuresLeaveTheTargetAsItWas) {
  const fs::path dir = fresh_dir("hapfine-partial-failure-test");
  const std::string blocked = (dir / "blocked").string();
  fs::create_directories(blocked);
  std::ofstream(blocked + "/inside") << "kept\n";
  const Status renamed = replace_file(blocked, "text\n");
  EXPECT_EQ(renamed.exit_status(), 1);
  EXPECT_EQ(renamed.text().rfind(blocked + " can't be replaced by " + blocked + ".partial: ", 0), 0u) << renamed.text();
  EXPECT_EQ(read_text(blocked + "/inside"), "kept\n");

  const std::string target = (dir / "run.log").string();
  std::ofstream(target) << "earlier\n";
  fs::create_directories(target + ".partial");  // where the temporary would go
  const Status created = replace_file(target, "text\n");
  EXPECT_EQ(created.text(), target + " can't be opened.\n");
  EXPECT_EQ(read_text(target), "earlier\n");
  // No "blocked.partial" is listed, so the failed rename cleaned up; "run.log.partial" is the
  // directory made above.
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"blocked", "run.log", "run.log.partial"}));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace hapfine
