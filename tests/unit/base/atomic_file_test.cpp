#include "base/atomic_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace hapfine {
namespace {

namespace fs = std::filesystem;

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
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++files;
  EXPECT_EQ(files, 1u);
  const std::string missing = (dir / "no/such/dir/out.txt").string();
  const Status s = write_file_atomically(missing, "text\n");
  EXPECT_EQ(s.exit_status(), 1);
  EXPECT_EQ(s.text().rfind("cannot create " + missing + ".tmp", 0), 0u) << s.text();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace hapfine
