// The run file INPUTFILE.run.json that hapfine writes beside the result files: the program
// version, the command line, the working directory, the times, the seed the run used (also
// one drawn from the clock, which the log shows as 0) and how the run ended. The report shows
// it when it is there; one that is missing says nothing, and one that can't be read is a note,
// never a reason to refuse the report.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/status.h"

namespace hapfine::report {

// A value of the file: the program writes strings, numbers, booleans, null and lists of
// strings, one level deep.
struct RunValue {
  enum Kind { kString, kNumber, kBoolean, kNull, kStrings } kind = kNull;
  std::string text;                // the string, the number as written, "true" or "false"
  std::vector<std::string> items;  // kStrings
};

struct RunRecord {
  std::vector<std::pair<std::string, RunValue>> fields;  // in the file's order
};

std::string run_record_path(const std::string& input_name);

// Reads the file's one flat JSON object. Fails, naming the file and the byte, on anything
// else, and on a field the report uses that holds the wrong kind of value.
Status parse_run_record(std::string_view text, const std::string& file_name, RunRecord& out);

// The field's value; nullptr when it is missing or null.
const RunValue* run_field(const RunRecord& record, std::string_view key);
// A string field; "" when missing.
std::string run_text(const RunRecord& record, std::string_view key);
// An integer field (the seed, say); nullopt when missing or not a whole number.
std::optional<long long> run_integer(const RunRecord& record, std::string_view key);

// "from the clock", "from the input", "from --seed": where the seed came from.
std::string seed_source_text(const RunRecord& record);
// How the run ended, in words: "finished", "interrupted by SIGINT after iteration 3000 (exit
// status 130)", "failed (exit status 1: ...)", and for a run file still saying "running"
// (the run was killed, or is still going), "ended without a word (killed?)".
std::string run_end_text(const RunRecord& record);
// The command line as a shell would take it, arguments with spaces or quotes single-quoted.
std::string command_line_text(const RunRecord& record);
// The summary's lines: the version, the seed and its source, the times and the end; then
// the command line and its directory.
std::vector<std::string> run_record_lines(const RunRecord& record);

}  // namespace hapfine::report
