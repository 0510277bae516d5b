// The command line of hapfine-report and the whole job behind it: read a run's result files,
// write INPUTFILE.html and produce the plain-text summary.
#pragma once

#include <string>

#include "driver/status.h"

namespace hapfine::report {

inline constexpr int kExitUsage = 2;

enum class CommandKind { kReport, kHelp, kVersion, kUsageError };

struct Command {
  CommandKind kind = CommandKind::kUsageError;
  std::string input_name;  // for kReport
  bool json = false;       // --json: also write INPUTFILE.summary.json
  std::string problem;     // for kUsageError
};

Command parse_command_line(int argc, const char* const* argv);

std::string usage_text();
std::string version_text();

// The report's path for an input name.
std::string report_path(const std::string& input_name);

// Reads the result files of `input_name`, writes the report (and with `json` the JSON
// summary) beside them and fills `summary` with the text for standard output.
Status build_report(const std::string& input_name, bool json, std::string& summary);

}  // namespace hapfine::report
