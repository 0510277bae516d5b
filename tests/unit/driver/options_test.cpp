#include "driver/options.h"

#include <gtest/gtest.h>

#include <vector>

namespace hapfine {
namespace {

ProgramOptions parse(std::vector<const char*> args) {
  args.insert(args.begin(), "hapfine");
  return parse_program_options(static_cast<int>(args.size()), args.data());
}

TEST(ProgramOptions, InputFileAndSeed) {
  struct Case {
    std::vector<const char*> args;
    const char* input;
    std::int32_t seed;
  };
  const Case cases[] = {
      {{"run.txt"}, "run.txt", 0},
      {{}, "", 0},  // no input: the program's own message follows
      {{"--seed", "7", "run.txt"}, "run.txt", 7},
      {{"run.txt", "--seed=2147483646"}, "run.txt", 2147483646},
      {{"--", "-odd name.txt"}, "-odd name.txt", 0},
      {{"-"}, "-", 0},
  };
  for (const Case& c : cases) {
    const ProgramOptions o = parse(c.args);
    EXPECT_EQ(o.action, ProgramOptions::kRun) << o.problem;
    EXPECT_EQ(o.input, c.input);
    EXPECT_EQ(o.seed, c.seed);
  }
  EXPECT_EQ(parse({"x.txt", "--help"}).action, ProgramOptions::kHelp);
  EXPECT_EQ(parse({"--version"}).action, ProgramOptions::kVersion);
}

TEST(ProgramOptions, CommandLinesItCanNotUse) {
  struct Case {
    std::vector<const char*> args;
    const char* problem;
  };
  const Case cases[] = {
      {{"--seed"}, "--seed needs a value"},
      {{"--seed", "0", "x"}, "not 0"},
      {{"--seed", "-5", "x"}, "not -5"},
      {{"--seed", "2147483647", "x"}, "not 2147483647"},
      {{"--seed=12ab", "x"}, "not 12ab"},
      {{"--threads", "2", "x"}, "unknown option --threads"},
      {{"a.txt", "b.txt"}, "one input file only"},
  };
  for (const Case& c : cases) {
    const ProgramOptions o = parse(c.args);
    EXPECT_EQ(o.action, ProgramOptions::kUsageError) << c.problem;
    EXPECT_NE(o.problem.find(c.problem), std::string::npos) << o.problem;
  }
}

}  // namespace
}  // namespace hapfine
