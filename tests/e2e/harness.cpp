// Running the real binary in a scratch directory.
#include "harness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace hapfine::e2e {

namespace fs = std::filesystem;

// A file that cannot be opened reads as "", just like an empty one; run_program leans on this when
// it polls the output before the child has created it.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

bool file_exists(const std::string& path) { return fs::exists(path); }

// Whatever an earlier run left under this name is deleted first, so two tests running at once must
// not share a name.
std::string scratch_dir(const std::string& name) {
  const fs::path dir = fs::path(HAPFINE_SCRATCH_DIR) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir.string();
}

void copy_files(const std::string& from, const std::string& to) {
  for (const auto& entry : fs::directory_iterator(from)) {
    // Skipping subdirectories keeps a golden case's expected/ out of the directory the program
    // runs in.
    if (entry.is_regular_file()) {
      fs::copy_file(entry.path(), fs::path(to) / entry.path().filename(), fs::copy_options::overwrite_existing);
    }
  }
}

std::vector<std::string> list_dir(const std::string& dir) {
  std::vector<std::string> names;
  if (!fs::exists(dir)) return names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  // Directory iteration has no fixed order; sorting lets callers compare whole listings.
  std::sort(names.begin(), names.end());
  return names;
}

bool updating_goldens() {
  const char* v = std::getenv("HAPFINE_UPDATE_GOLDEN");
  return v != nullptr && std::string(v) == "1";
}

bool signal_pending(int pid, int signal) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    // ShdPnd is the process-wide set, where kill() puts a signal, as a hexadecimal mask with
    // signal n at bit n - 1: SIGINT (2) pending alone reads as 2, and 2 >> 1 gives 1.
    if (line.rfind("ShdPnd:", 0) != 0) continue;
    const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
    return ((mask >> (signal - 1)) & 1) != 0;
  }
  return false;
}

RunResult run_program(const std::string& dir, const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options) {
  const std::string out_path = dir + "/.stdout";
  const std::string err_path = dir + "/.harness-stderr";
  const pid_t pid = fork();
  if (pid == 0) {
    // _exit, unlike exit, skips the exit handlers and buffered output copied from the test process
    // by fork.
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int fd = open(".stdout", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, STDOUT_FILENO);
    close(fd);
    // A file, not a pipe, so that a program that writes much to both never blocks.
    const int err = open(".harness-stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, STDERR_FILENO);
    close(err);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  RunResult result;
  if (options.after_start) options.after_start(pid);
  const auto start = std::chrono::steady_clock::now();
  int signals_sent = 0;
  int wstatus = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &wstatus, WNOHANG);
    if (done == pid) break;
    // With no first signal the later ones are ignored too; with one and two later signals the
    // total is 3.
    const int signals = options.signal == 0 ? 0 : 1 + static_cast<int>(options.later_signals.size());
    if (signals_sent < signals &&
        (signals_sent > 0 || read_file(out_path).find(options.signal_after_text) != std::string::npos)) {
      // The signal sent last, or 0 before the first. With two sent it is later_signals[0], and
      // once that is taken later_signals[1] goes out.
      const int previous = signals_sent == 0 ? 0 : signals_sent == 1 ? options.signal : options.later_signals[signals_sent - 2];
      if (previous == 0 && options.when_text_seen) options.when_text_seen();
      if (previous == 0 || !signal_pending(pid, previous)) {
        kill(pid, signals_sent == 0 ? options.signal : options.later_signals[signals_sent - 1]);
        ++signals_sent;
      }
      continue;  // straight back to watching for the one just sent to be taken
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (elapsed > options.timeout_seconds) {
      kill(pid, SIGKILL);
      // SIGKILL cannot be caught, so this blocking wait ends, and it reaps the child.
      waitpid(pid, &wstatus, 0);
      result.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  // Death by SIGINT gives 128 + 2 = 130, which callers cannot tell from a program that exits with
  // 130 itself.
  if (WIFSIGNALED(wstatus)) result.status = 128 + WTERMSIG(wstatus);
  result.stdout_text = read_file(out_path);
  result.stderr_text = read_file(err_path);
  // Both captures are removed so that a later list_dir shows only the inputs and what the program
  // left behind.
  fs::remove(out_path);
  fs::remove(err_path);
  return result;
}

RunResult run_hapfine(const std::string& dir, const std::vector<std::string>& args, const RunOptions& options) {
  return run_program(dir, HAPFINE_BINARY, args, options);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  if (at == std::string::npos) {
    // ADD_FAILURE marks the test failed without ending it, so the caller carries on with the
    // unchanged text.
    ADD_FAILURE() << "text not found: " << from;
    return text;
  }
  return text.replace(at, from.size(), to);
}

}  // namespace hapfine::e2e
