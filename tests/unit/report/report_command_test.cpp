// The command line of hapfine-report and its help and version texts.
#include "report/report_command.h"

#include <gtest/gtest.h>

#include <vector>

namespace hapfine::report {
namespace {

// Runs argument lists through parse_command_line and compares the resulting Command with tables of
// expected kinds, names, runs and problem texts. The tests go through parse, which puts the
// program name first, as a shell would. Refused combine commands are then handed to usage_line,
// which chooses its text by the command it gets. The help, version and report path strings are
// compared directly.
Command parse(std::vector<const char*> args) {
  // The vector is a copy, so the caller's table row stays as it was, and an empty list still gives
  // an argc of 1. No null pointer follows the last element, so argc alone marks the end.
  args.insert(args.begin(), "hapfine-report");
  return parse_command_line(static_cast<int>(args.size()), args.data());
}

struct CommandCase {
  std::vector<const char*> args;
  CommandKind kind;
  std::string input_or_problem;
};

TEST(ReportCommand, ReadsOneInputFileOrAnOption) {
  const CommandCase cases[] = {
      {{"run1.txt"}, CommandKind::kReport, "run1.txt"},
      {{"dir/data.in"}, CommandKind::kReport, "dir/data.in"},
      {{"--help"}, CommandKind::kHelp, ""},
      {{"-h"}, CommandKind::kHelp, ""},
      {{"--version"}, CommandKind::kVersion, ""},
      {{}, CommandKind::kUsageError, "no input file given"},
      {{"--colour"}, CommandKind::kUsageError, "unknown option --colour"},
      {{"a.txt", "b.txt"}, CommandKind::kUsageError, "one input file expected, got 2 arguments"},
  };
  for (const auto& c : cases) {
    const Command cmd = parse(c.args);
    EXPECT_EQ(cmd.kind, c.kind) << c.input_or_problem;
    // A report is judged by its input name and the other kinds by their problem text, so the help
    // and version rows also check that no problem was set.
    EXPECT_EQ(cmd.kind == CommandKind::kReport ? cmd.input_name : cmd.problem,
              c.kind == CommandKind::kReport || c.kind == CommandKind::kUsageError ? c.input_or_problem : "");
  }
}

TEST(ReportCommand, TakesJsonBeforeOrAfterTheInputFile) {
  // The vector type is spelled out because a range-for can't deduce a type from nested braces.
  for (const std::vector<const char*>& args :
       {std::vector<const char*>{"--json", "run1.txt"}, std::vector<const char*>{"run1.txt", "--json"}}) {
    const Command cmd = parse(args);
    EXPECT_EQ(cmd.kind, CommandKind::kReport);
    EXPECT_EQ(cmd.input_name, "run1.txt");
    EXPECT_TRUE(cmd.json);
  }
  EXPECT_FALSE(parse({"run1.txt"}).json);
  EXPECT_EQ(parse({"--json"}).problem, "no input file given");
  // The option is not counted: three arguments are given, but the message says 2.
  EXPECT_EQ(parse({"--json", "a", "b"}).problem, "one input file expected, got 2 arguments");
  EXPECT_NE(usage_text().find("hapfine-report --json INPUTFILE"), std::string::npos);
}

TEST(ReportCommand, ReadsTheNameAndTheRunsToCombine) {
  struct CombineCase {
    std::vector<const char*> args;
    std::string name;
    std::vector<std::string> runs;
    bool json;
  };
  // The word after --combine is the name; the other plain arguments are runs in their given order,
  // so a.txt in front of the option still comes first.
  const CombineCase cases[] = {
      {{"--combine", "all", "a.txt", "b.txt"}, "all", {"a.txt", "b.txt"}, false},
      {{"a.txt", "--combine", "all", "b.txt", "c.txt", "--json"}, "all", {"a.txt", "b.txt", "c.txt"}, true},
      {{"--json", "--combine", "out/all", "runs/a.txt", "runs/b.txt"}, "out/all", {"runs/a.txt", "runs/b.txt"}, true},
  };
  for (const auto& c : cases) {
    const Command cmd = parse(c.args);
    EXPECT_EQ(cmd.kind, CommandKind::kCombine) << c.name;
    EXPECT_EQ(cmd.input_name, c.name);
    EXPECT_EQ(cmd.runs, c.runs);
    EXPECT_EQ(cmd.json, c.json);
  }
}

TEST(ReportCommand, RefusesACombineWithoutANameOrWithFewerThanTwoRuns) {
  // An option is not taken as the name, and an unknown option is reported ahead of the shortage of
  // runs: the last row has just one.
  const CommandCase cases[] = {
      {{"--combine"}, CommandKind::kUsageError, "--combine needs the name of the combined report"},
      {{"--combine", "--json", "a.txt", "b.txt"},
       CommandKind::kUsageError,
       "--combine needs the name of the combined report"},
      {{"--combine", "all"}, CommandKind::kUsageError, "--combine needs two runs or more, got 0"},
      {{"--combine", "all", "a.txt"}, CommandKind::kUsageError, "--combine needs two runs or more, got 1"},
      {{"--combine", "all", "a.txt", "--combine", "b", "c.txt"}, CommandKind::kUsageError, "--combine given twice"},
      {{"--combine", "all", "a.txt", "--colour"}, CommandKind::kUsageError, "unknown option --colour"},
  };
  for (const auto& c : cases) {
    const Command cmd = parse(c.args);
    EXPECT_EQ(cmd.kind, c.kind) << c.input_or_problem;
    EXPECT_EQ(cmd.problem, c.input_or_problem);
    EXPECT_EQ(usage_line(cmd), "Usage: hapfine-report --combine NAME RUN1 RUN2 ... [--json] [--trace] (see --help)\n");
  }
  EXPECT_EQ(usage_line(parse({})), "Usage: hapfine-report INPUTFILE (see --help)\n");
  EXPECT_NE(usage_text().find("hapfine-report --combine NAME RUN1 RUN2 ... [--json] [--trace]\n"), std::string::npos);
}

TEST(ReportCommand, HelpNamesEveryResultFileItReads) {
  const std::string help = usage_text();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(help.rfind("Usage: hapfine-report INPUTFILE\n", 0), 0u);
  for (const char* ext : {".log", ".dat", ".sig", ".tre", ".hpf", ".hap", ".hin", ".html"}) {
    EXPECT_NE(help.find(std::string("INPUTFILE") + ext), std::string::npos) << ext;
  }
  EXPECT_EQ(version_text(), std::string("hapfine-report ") + HAPFINE_VERSION + "\n");
  // The suffix is appended and does not replace .txt.
  EXPECT_EQ(report_path("dir/run1.txt"), "dir/run1.txt.html");
}

}  // namespace
}  // namespace hapfine::report
