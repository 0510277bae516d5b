// The command line of hapfine-report and the whole job behind it: read a run's result files
// (or those of several runs to combine), write the page and produce the plain-text summary.
#pragma once

#include <string>
#include <vector>

#include "base/status.h"
#include "report/run_results.h"

namespace hapfine::report {

inline constexpr int kExitUsage = 2;

enum class CommandKind { kReport, kCombine, kHelp, kVersion, kUsageError };

struct Command {
  CommandKind kind = CommandKind::kUsageError;
  std::string input_name;         // for kReport; for kCombine the name of the combined report
  std::vector<std::string> runs;  // for kCombine: the input names of the runs, in order
  bool json = false;              // --json: also write INPUTFILE.summary.json
  bool trace = false;             // --trace: also write INPUTFILE.trace.tsv
  bool combine = false;           // --combine was given (also for its usage errors)
  std::string problem;            // for kUsageError
};

Command parse_command_line(int argc, const char* const* argv);

std::string usage_text();
// The one-line reminder after a usage error.
std::string usage_line(const Command& cmd);
std::string version_text();

// The report's path for an input name.
std::string report_path(const std::string& input_name);

// The steps of build_report between reading the files and writing the page, on texts in
// memory: refuses a run whose summaries are cut short, parses every result file and refuses a
// run that did not leave all of them. The marker table and the run file come after it
// (result_io.h).
Status parse_run(const std::string& input_name, const ResultTexts& texts, RunResults& results);

// The rows of one run's sample trace after burn-in, its chains numbered from `first_chain`,
// appended to `rows` (the body of INPUTFILE.trace.tsv).
Status run_trace_rows(const RunResults& results, const ResultTexts& texts, int first_chain, std::string& rows);

// Reads the result files of `input_name`, writes the report (and with `json` the JSON
// summary) beside them and fills `summary` with the text for standard output.
// With `trace` it also writes the sample trace after burn-in as INPUTFILE.trace.tsv.
Status build_report(const std::string& input_name, bool json, bool trace, std::string& summary);

// Reads the result files of every run, checks that they can be combined, writes NAME.html
// (and with `json` NAME.summary.json) for all their chains and fills `summary`. Writes
// nothing when a run can't be read or combined.
Status build_combined_report(const std::string& name, const std::vector<std::string>& runs, bool json,
                             bool trace, std::string& summary);

}  // namespace hapfine::report
