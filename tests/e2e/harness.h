// Running the real binary in a scratch directory and comparing what it leaves behind.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace hapfine::e2e {

struct RunResult {
  int status = -1;       // exit status, or 128 + signal
  bool timed_out = false;
  std::string stdout_text;
  std::string stderr_text;
};

struct RunOptions {
  double timeout_seconds = 120;
  // Sends this signal once the program has written `signal_after_text` to standard output.
  int signal = 0;
  std::string signal_after_text;
  // Signals sent after it, each once the one before has been taken by the program (it is no
  // longer pending), so that two of a kind are never merged into one.
  std::vector<int> later_signals{};
  // Called once the program has written `signal_after_text`, before the signal is sent: to
  // start a second program while the first one runs, say.
  std::function<void()> when_text_seen{};
  // Called with the child's process id as soon as it has been started, before the harness
  // waits for it: to feed it through a named pipe, say.
  std::function<void(int pid)> after_start{};
};

// True while `signal` has been sent to process `pid` and not yet taken by it.
bool signal_pending(int pid, int signal);

// Runs `program args...` with `dir` as working directory.
RunResult run_program(const std::string& dir, const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options = {});
RunResult run_hapfine(const std::string& dir, const std::vector<std::string>& args, const RunOptions& options = {});

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& text);
bool file_exists(const std::string& path);

// A fresh, empty scratch directory for one test.
std::string scratch_dir(const std::string& name);
// Copies the regular files of `from` (not its subdirectories) into `to`.
void copy_files(const std::string& from, const std::string& to);
std::vector<std::string> list_dir(const std::string& dir);  // sorted file names

// The folder of the golden cases, ending in "/".
inline const std::string kCases = std::string(HAPFINE_E2E_DIR) + "/cases/";

// The extensions of a run's eight result files.
inline const std::vector<std::string> kResultExtensions = {".dat", ".log", ".sig", ".hap",
                                                           ".hin", ".hpf", ".mat", ".tre"};

// `text` with the first `from` replaced by `to`; a test failure when `from` is not in it.
std::string replaced(std::string text, const std::string& from, const std::string& to);

// True when the golden files should be rewritten from this run's output.
bool updating_goldens();

}  // namespace hapfine::e2e
