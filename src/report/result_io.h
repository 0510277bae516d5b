// The report's only contact with the file system: reading a run's result files and writing
// the finished report; also the marker table and the run file taken from texts already in
// memory, the way the fuzz target reads them.
#pragma once

#include <string>
#include <string_view>

#include "base/status.h"
#include "report/run_results.h"

namespace hapfine::report {

// Reads every result file of `input_name` that exists. Fails only for a file that exists but
// can't be read.
Status read_result_texts(const std::string& input_name, ResultTexts& out);

// True when at least one result file exists.
bool any_result_file(const ResultTexts& texts);

// True when both paths name one existing file (under different names, say "a" and "./a").
bool same_file(const std::string& a, const std::string& b);

// Takes the markers' base-pair positions from INPUTFILE.markers.tsv when it lies beside the
// input. A convenience: a table that is missing, unreadable or of other markers only leaves
// them out (with a note for the last two).
void read_marker_positions(const std::string& input_name, RunResults& results);
// The same for a table's text already in memory.
void use_marker_table_text(const std::string& table_name, const std::string& text, RunResults& results);

// Reads INPUTFILE.run.json when it lies beside the input. A convenience like the marker table:
// a file that can't be read or parsed only leaves a note.
void read_run_record(const std::string& input_name, RunResults& results);
// The same for a run file's text already in memory.
void use_run_record_text(const std::string& file_name, std::string_view text, RunResults& results);

Status write_text_file(const std::string& path, const std::string& text);

}  // namespace hapfine::report
