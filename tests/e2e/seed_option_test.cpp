// `hapfine --seed N` runs an input as if its seed item were -N: every result file, the
// screen and the status are those of that edited input.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"

namespace hapfine::e2e {
namespace {

// The run file is not in this list: it records the command line and the start time, which differ
// between the two runs compared below.
const char* const kExtensions[] = {".dat", ".log", ".sig", ".hap", ".hin", ".hpf", ".mat", ".tre"};

// Replaces the whole line after the label, whatever its length: "-7" becomes "-31" and the newline
// stays. The label must be in the text, since a failed search would wrap round to offset 0 and
// overwrite the first line.
std::string with_seed(std::string text, const std::string& seed) {
  const std::string label = "Use fixed random seed";
  const std::size_t line = text.find('\n', text.find(label)) + 1;
  const std::size_t end = text.find('\n', line);
  return text.replace(line, end - line, seed);
}

TEST(SeedOption, RunsAsIfTheInputFixedThatSeed) {
  const std::string input = read_file(std::string(HAPFINE_E2E_DIR) + "/cases/example_haplotypes/input.txt");
  const std::string dir = scratch_dir("seed-option");
  write_file(dir + "/given.txt", input);
  write_file(dir + "/edited.txt", with_seed(input, "-31"));
  const RunResult given = run_hapfine(dir, {"--seed", "31", "given.txt"});
  const RunResult edited = run_hapfine(dir, {"edited.txt"});
  // Stops here on failure, because two runs that failed alike would also compare equal.
  ASSERT_EQ(given.status, 0) << given.stdout_text;
  EXPECT_EQ(given.status, edited.status);
  EXPECT_EQ(given.stdout_text, edited.stdout_text);
  for (const char* ext : kExtensions) {
    EXPECT_EQ(read_file(dir + "/given.txt" + ext), read_file(dir + "/edited.txt" + ext)) << ext;
  }
  // Equality alone would also hold if neither run had taken the new seed, so the log must show
  // -31, the negated option value.
  EXPECT_NE(read_file(dir + "/given.txt.log").find("Fixed random seed?\n-31\n"), std::string::npos);
}

TEST(SeedOption, ACommandLineItCanNotUseIsRefusedBeforeAnyFileIsWritten) {
  const std::string dir = scratch_dir("seed-option-refused");
  write_file(dir + "/input.txt", read_file(std::string(HAPFINE_E2E_DIR) + "/cases/example_haplotypes/input.txt"));
  struct Case {
    std::vector<std::string> args;
    std::string stdout_text;
  };
  const Case cases[] = {
      {{"--seed", "0", "input.txt"},
       "hapfine: --seed should be an integer from 1 to 2147483646, not 0 (see hapfine --help)\n"},
      {{"--bogus", "input.txt"}, "hapfine: unknown option --bogus (see hapfine --help)\n"},
      {{"input.txt", "other.txt"}, "hapfine: one input file only (a second: other.txt) (see hapfine --help)\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = run_hapfine(dir, c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.stdout_text, c.stdout_text);
  }
  // The cases share one directory, so a single listing after the loop shows that none of them left
  // a file, not even a run file.
  EXPECT_EQ(list_dir(dir), std::vector<std::string>{"input.txt"});
}

}  // namespace
}  // namespace hapfine::e2e
