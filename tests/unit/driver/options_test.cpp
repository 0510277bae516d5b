/*
 * Checks how a command line becomes a ProgramOptions, and that the help text agrees with the
 * limits the parser enforces. Each command line goes through one helper that puts the program name
 * in front, and the tests then read the action first: the other fields matter for a run, while a
 * usage error is explained in the problem text. The tables pair accepted values with the nearest
 * refused ones, so a changed limit shows up on both sides.
 */
#include "driver/options.h"
#include "driver/usage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hapfine {
namespace {

// The arguments are given without the program name, which is inserted here because the parser
// expects it as argv[0]. The array has no null pointer at its end, so the parser must stop at the
// count.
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
  // A seed of 0 means that none was given, which is unambiguous because an explicit 0 is refused.
  // 2147483646 is the largest seed taken. After "--" a name may begin with a dash, and a lone "-"
  // is a name too.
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
  EXPECT_FALSE(parse({"run.txt"}).explore);
  EXPECT_EQ(parse({"run.txt"}).threads, 1);
  // The request for help wins although an input file was already given.
  EXPECT_EQ(parse({"x.txt", "--help"}).action, ProgramOptions::kHelp);
  EXPECT_EQ(parse({"--version"}).action, ProgramOptions::kVersion);
}

TEST(ProgramOptions, ExploreAndThreads) {
  struct Case {
    std::vector<const char*> args;
    int threads;
    std::int32_t seed;
  };
  const Case cases[] = {
      {{"--explore", "run.txt"}, 1, 0},
      {{"run.txt", "--explore", "--threads", "4"}, 4, 0},
      {{"--threads=256", "--seed", "3", "--explore", "run.txt"}, 256, 3},
  };
  for (const Case& c : cases) {
    const ProgramOptions o = parse(c.args);
    EXPECT_EQ(o.action, ProgramOptions::kRun) << o.problem;
    EXPECT_EQ(o.input, "run.txt");
    EXPECT_TRUE(o.explore);
    EXPECT_EQ(o.threads, c.threads);
    EXPECT_EQ(o.seed, c.seed);
  }
}

// --explore brings eight companions per chain unless --companions says how many; the default
// sampler has none.
TEST(ProgramOptions, Companions) {
  EXPECT_EQ(parse({"run.txt"}).companions, 0);
  EXPECT_EQ(parse({"--explore", "run.txt"}).companions, kExploreCompanions);
  EXPECT_EQ(parse({"--explore", "--companions", "16", "run.txt"}).companions, 16);
  // An explicit 0 must survive the --explore that follows it, so the default of eight may only be
  // filled in when --companions is absent, not whenever the count is 0.
  const ProgramOptions o = parse({"run.txt", "--companions=0", "--explore", "--threads", "2"});
  EXPECT_EQ(o.action, ProgramOptions::kRun) << o.problem;
  EXPECT_EQ(o.companions, 0);
  EXPECT_EQ(o.threads, 2);
}

// The help spells out the companions' range and default; it must follow the constants.
TEST(ProgramOptions, HelpStatesTheCompanionLimits) {
  const std::string expected = "(0 to " + std::to_string(kMaxCompanions) + ", default " +
                               std::to_string(kExploreCompanions) + ")";
  EXPECT_NE(usage_text().find(expected), std::string::npos) << expected;
}

// The help names the input format's guide, the companion programs, and every exit status the
// program gives: 143 is a run ended by SIGTERM, stopped as an interrupt is (128 + 15).
TEST(ProgramOptions, HelpNamesTheCompanionsAndEveryExitStatus) {
  const std::string help = usage_text();
  // The leading line ends and spaces require each program's name to begin an indented line, and
  // the space in " 0 after" keeps it from matching the end of a longer number. The line break
  // after 130 is part of the match, so wrapping the help differently fails here.
  for (const char* part : {"docs/input-format.md", "\n  hapfine-prepare ", "\n  hapfine-report ",
                           "\n  hapfine-simulate ", "\n  INPUTFILE.run.json ", " 0 after", " 1 for", " 2 for", " 255 for", "130\n(SIGINT)",
                           "143 (SIGTERM)"}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
}

TEST(ProgramOptions, CommandLinesItCanNotUse) {
  struct Case {
    std::vector<const char*> args;
    const char* problem;
  };
  // A dependent option is refused for being present, not for its value: --threads=1 equals the
  // default and still needs --explore. The word after an option is taken as its value even when it
  // begins with a dash, so -5 is reported as a bad seed and not as an unknown option. Digits
  // followed by letters, as in 12ab, are refused whole.
  const Case cases[] = {
      {{"--seed"}, "--seed needs a value"},
      {{"--seed", "0", "x"}, "not 0"},
      {{"--seed", "-5", "x"}, "not -5"},
      {{"--seed", "2147483647", "x"}, "not 2147483647"},
      {{"--seed=12ab", "x"}, "not 12ab"},
      {{"--threads", "2", "x"}, "--threads needs --explore"},
      {{"x", "--threads=1"}, "--threads needs --explore"},
      {{"--explore", "--threads"}, "--threads needs a value"},
      {{"--explore", "--threads", "0", "x"}, "--threads should be an integer from 1 to 256, not 0"},
      {{"--explore", "--threads=257", "x"}, "not 257"},
      {{"--explore", "--threads=two", "x"}, "not two"},
      {{"--explore=1", "x"}, "unknown option --explore=1"},
      {{"--companions", "2", "x"}, "--companions needs --explore"},
      {{"--explore", "x", "--companions"}, "--companions needs a value"},
      {{"--explore", "--companions=17", "x"}, "--companions should be an integer from 0 to 16, not 17"},
      {{"--explore", "--companions", "-1", "x"}, "not -1"},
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
