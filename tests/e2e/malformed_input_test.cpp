// Whatever the input, the program answers with a message and a non-zero status, at once:
// truncated files, letters for numbers, overlong lines, enormous counts, binary data.
#include <gtest/gtest.h>

#include <random>
#include <regex>

#include "harness.h"

namespace hapfine::e2e {
namespace {

const std::string kExample = std::string(HAPFINE_E2E_DIR) + "/cases/example_haplotypes/input.txt";

// The five-second limit turns a hang into a failure: expect_refused tests timed_out first. Runs
// under one name share one directory name, so each writes its own input.txt before the program
// starts.
RunResult run_text(const std::string& name, const std::string& text) {
  const std::string dir = scratch_dir("malformed-" + name);
  write_file(dir + "/input.txt", text);
  RunOptions options;
  options.timeout_seconds = 5;
  return run_hapfine(dir, {"input.txt"}, options);
}

// A refusal is an exit status from 1 to 127; by shell convention 128 and up mean a signal, such as
// 134 for an abort. The checks are EXPECTs, so one bad run reports everything wrong with it,
// tagged with `what`. regex_match must cover all of standard error, and [^\n]+ cannot cross a line
// end, so a second line fails too.
void expect_refused(const RunResult& r, const std::string& what) {
  EXPECT_FALSE(r.timed_out) << what;
  EXPECT_NE(r.status, 0) << what;
  EXPECT_LT(r.status, 128) << what << ": ended by a signal";
  EXPECT_FALSE(r.stdout_text.empty()) << what << ": no message";
  // One line on standard error points at the line: "input.txt:12: found ..., expected ...".
  static const std::regex kDiagnostic("input\\.txt:[0-9]+: found [^\n]+, expected [^\n]+\n");
  EXPECT_TRUE(std::regex_match(r.stderr_text, kDiagnostic)) << what << ": " << r.stderr_text;
}

TEST(MalformedInput, TruncatedAfterEveryLine) {
  const std::string text = read_file(kExample);
  std::size_t end = 0;
  int line = 0;
  // The second condition drops the prefix that is the whole file, which is valid input. With
  // "a\nb\n" (4 bytes) the first newline gives "a\n", and the second, at 3, ends the loop because
  // 3 + 1 is not below 4.
  while ((end = text.find('\n', end)) != std::string::npos && end + 1 < text.size()) {
    ++end;
    ++line;
    // The last line, "Use sequence weights" = 0, leaves a complete file only at the very end.
    expect_refused(run_text("truncated", text.substr(0, end)), "truncated after line " + std::to_string(line));
    // Stops at the first bad prefix, since one fault would otherwise be reported again for many
    // later lines.
    if (testing::Test::HasFailure()) return;
  }
}

TEST(MalformedInput, TruncatedInsideValues) {
  const std::string text = read_file(kExample);
  // The standard fixes the mt19937 sequence, so seed 17 gives the same cuts on every platform.
  std::mt19937 pick(17);
  for (int k = 0; k < 25; ++k) {
    // cut is at most size - 5, so at least five bytes are always missing. The example must be
    // longer than 4 bytes, or the unsigned subtraction wraps.
    const std::size_t cut = pick() % (text.size() - 4);
    // A cut here would keep the last line whole and lose just its newline, so no value would be
    // broken.
    if (text[cut] == '\n') continue;
    expect_refused(run_text("cut", text.substr(0, cut)), "cut at byte " + std::to_string(cut));
  }
}

TEST(MalformedInput, TableOfBrokenFiles) {
  const std::string text = read_file(kExample);
  // Changes the first match in a copy, so the cases stay independent. If `from` is no longer in
  // the example, find gives npos and replace throws, which fails the test instead of running an
  // intact file.
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string t = text;
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  std::string binary;
  std::mt19937 bytes(3);
  for (int k = 0; k < 4096; ++k) binary += static_cast<char>(bytes());
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"empty file", ""},
      {"binary file", binary},
      {"letter for a number", replaced("# chromosomes\n4", "# chromosomes\nfour")},
      {"label line of 1000 characters", replaced("Map distance", "Map distance" + std::string(1000, 'x'))},
      {"enormous count", replaced("# chromosomes\n4", "# chromosomes\n99999999999999999999")},
      {"negative size", replaced("chromosome\n2", "chromosome\n-2")},
      {"huge number of loci", replaced("chromosome\n2", "chromosome\n2147483647")},
      {"huge number of chromosomes", replaced("# chromosomes\n4", "# chromosomes\n2000000000")},
      {"huge number of chains", replaced("runs\n1", "runs\n2147483647")},
      {"memory beyond any machine", replaced("runs\n1", "runs\n100000").replace(text.find("Iterations\n10000"), 16,
                                                                                 "Iterations\n2000000000")},
      {"numbers without line ends", replaced("10 1 1\n5 1 2\n5 2 1\n", "10 1 1 5 1 2 5 2 1 ")},
      {"not a number in the disease table", replaced("1 2 1\n", "1 two 1\n")},
  };
  for (const auto& [what, input] : cases) expect_refused(run_text("table", input), what);
}

TEST(MalformedInput, MemoryBeyondTheMachineNamesTheItems) {
  std::string text = read_file(kExample);
  // The counts 6, 16 and 22 are the lengths of the searched strings, newline included, and must
  // change with them. Each position is looked up in the text as already edited, so the order of
  // the three is free. Each number fits a 32-bit int, but 100000 chains of 2000000000 iterations
  // make 2e14 items.
  text.replace(text.find("runs\n1"), 6, "runs\n100000");
  text.replace(text.find("Iterations\n10000"), 16, "Iterations\n2000000000");
  text.replace(text.find("Burn-in iteration\n1000"), 22, "Burn-in iteration\n1");
  const RunResult r = run_text("memory", text);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.stdout_text.find("for its sample traces (\"Iterations\" 2000000000 for each of 100000 chains)"),
            std::string::npos)
      << r.stdout_text;
}

}  // namespace
}  // namespace hapfine::e2e
