// The run file INPUTFILE.run.json: what a run was and how it ended, for the person who finds
// its result files later. The result files themselves do not say which program version wrote
// them, on what command line, when, or which seed a run drew from the clock.
//
// The file is written whole (base/atomic_file.h) twice: once the input has been read and
// checked and the lock taken, with "outcome": "running", and again when the run ends, with
// "finished", "interrupted" (the signal and the last iteration) or "failed" (the exit status
// and the message). A run that was killed (SIGKILL, a crash, the machine going down) leaves
// "running" behind. A run file that can't be written is a warning: the result files and the
// exit status stay those of the run.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "base/status.h"

namespace hapfine {

enum class RunEnd { kRunning, kFinished, kInterrupted, kFailed };

struct RunRecord {
  std::string path;  // where the file goes; empty: nowhere (a run in memory)
  std::string version;
  std::vector<std::string> command_line;
  std::string working_directory;
  std::string input;
  std::string started;  // UTC, ISO 8601
  std::string ended;    // empty while the run runs
  // The seed the model's stream started from, as the input's seed item writes it (negative),
  // and where it came from: "input", "--seed" or "clock".
  std::int32_t seed = 0;
  std::string seed_source;
  bool explore = false;
  int threads = 1;
  int companions = 0;
  bool founders = false;
  double expected_lineages = 1;
  RunEnd end = RunEnd::kRunning;
  int signal = 0;           // kInterrupted: the first stop signal
  int last_iteration = -1;  // kInterrupted: the last iteration run
  int exit_status = 0;      // kInterrupted, kFailed
  std::string message;      // kFailed: what standard output said
  bool written = false;     // the start of the run has been written
};

// "INPUTFILE.run.json".
std::string run_record_path(const std::string& input);

// `when` as 2026-01-31T12:00:00Z.
std::string utc_timestamp(std::chrono::system_clock::time_point when);

// The file's text: one JSON object, one key to a line, keys in a fixed order.
std::string run_record_json(const RunRecord& record);

// Writes the run file at its start: sets `started` and `written`. Without a path it does nothing.
Status write_run_start(RunRecord& record);

// Sets how the run ended from its final status and exit status (an interrupt has set `signal`
// and `last_iteration` before) and rewrites the file; nothing when the start was not written.
Status write_run_end(RunRecord& record, const Status& status, int exit_status);

}  // namespace hapfine
