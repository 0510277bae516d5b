// hapfine-report: the page and summary of a finished hapfine run. The only place where a
// failure becomes a message on standard error and an exit status.
#include <cstdio>
#include <string>

#include "report/report_command.h"

int main(int argc, char** argv) {
  using namespace hapfine::report;
  const Command cmd = parse_command_line(argc, argv);
  switch (cmd.kind) {
    case CommandKind::kHelp:
      std::fputs(usage_text().c_str(), stdout);
      return 0;
    case CommandKind::kVersion:
      std::fputs(version_text().c_str(), stdout);
      return 0;
    case CommandKind::kUsageError:
      std::fprintf(stderr, "hapfine-report: %s\n%s", cmd.problem.c_str(), usage_line(cmd).c_str());
      return kExitUsage;
    case CommandKind::kReport:
    case CommandKind::kCombine:
      break;
  }
  std::string summary;
  const hapfine::Status status = cmd.kind == CommandKind::kCombine
                                     ? build_combined_report(cmd.input_name, cmd.runs, cmd.json, cmd.trace, summary)
                                     : build_report(cmd.input_name, cmd.json, cmd.trace, summary);
  if (!status.is_ok()) {
    std::fprintf(stderr, "hapfine-report: %s", status.text().c_str());
    if (!status.diagnostic().empty()) std::fprintf(stderr, "%s\n", status.diagnostic().c_str());
    return status.exit_status();
  }
  std::fputs(summary.c_str(), stdout);
  return std::fflush(stdout) == 0 ? 0 : hapfine::kExitFailure;
}
