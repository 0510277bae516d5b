// The inputs the fuzzers keep in a folder under tests/fuzz, as the replay tests list them. A
// folder that a replay expects and that is missing, or holds no input, is a failure: without
// that, a moved corpus would leave the replay passing on nothing.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace hapfine::fuzz {

struct SavedInputs {
  std::vector<std::filesystem::path> files;  // sorted
  std::string problem;                       // why the folder can't be replayed; empty when it can
};

// The regular files of `dir` whose names start with `prefix`, hidden ones (.gitkeep) left out.
inline SavedInputs saved_inputs(const std::filesystem::path& dir, const std::string& prefix = "") {
  SavedInputs saved;
  std::error_code error;
  if (!std::filesystem::is_directory(dir, error)) {
    saved.problem = dir.string() + " is missing";
    return saved;
  }
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && name[0] != '.' && name.starts_with(prefix)) saved.files.push_back(entry.path());
  }
  std::sort(saved.files.begin(), saved.files.end());
  if (error) {
    saved.problem = "cannot list " + dir.string() + ": " + error.message();
  } else if (saved.files.empty()) {
    saved.problem = dir.string() + " holds no inputs" + (prefix.empty() ? "" : " named " + prefix + "*");
  }
  return saved;
}

// The whole file as bytes.
inline std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs `body` in a child process with ten seconds to finish: its exit status is what `body`
// returns, 128 + the signal that ended it (a crash, the alarm), or -1 when it could not run.
template <typename Body>
int exit_status_in_child(Body body) {
  const pid_t child = fork();
  if (child == 0) {
    alarm(10);
    _exit(body());
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace hapfine::fuzz
