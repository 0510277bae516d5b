// The progress line of hapfine: drawn on standard error only when that is a terminal (here a
// pseudo-terminal), never on standard output or in the result files, and not at all when
// standard error is redirected to a file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"

namespace hapfine::e2e {
namespace {

const std::string kCase = "example_haplotypes";

struct TerminalRun {
  int status = -1;
  bool timed_out = false;
  std::string stdout_text;
  std::string terminal_text;  // what reached the pseudo-terminal (standard error)
};

// Runs hapfine on input.txt in `dir` with standard error on a pseudo-terminal and standard
// output on a pipe, collecting both until the program ends.
TerminalRun run_with_terminal_stderr(const std::string& dir, const std::vector<std::string>& options = {}) {
  TerminalRun run;
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return run;
  const std::string slave_name = ptsname(master);
  int out_pipe[2];
  if (pipe(out_pipe) != 0) return run;
  std::vector<const char*> argv = {HAPFINE_BINARY};
  for (const std::string& o : options) argv.push_back(o.c_str());
  argv.push_back("input.txt");
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
    const int null_in = open("/dev/null", O_RDONLY);
    if (slave < 0 || null_in < 0 || chdir(dir.c_str()) != 0) _exit(127);
    dup2(null_in, 0);
    dup2(out_pipe[1], 1);
    dup2(slave, 2);
    close(master);
    close(out_pipe[0]);
    execv(HAPFINE_BINARY, const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  close(out_pipe[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  bool out_open = true, terminal_open = true;
  char buffer[4096];
  while (out_open || terminal_open) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      run.timed_out = true;
      break;
    }
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {master, POLLIN, 0}};
    if (poll(fds, 2, 200) < 0) break;
    if (out_open && (fds[0].revents & (POLLIN | POLLHUP)) != 0) {
      const ssize_t n = read(out_pipe[0], buffer, sizeof buffer);
      if (n > 0) {
        run.stdout_text.append(buffer, static_cast<std::size_t>(n));
      } else {
        out_open = false;
      }
    }
    if (terminal_open && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) {
        run.terminal_text.append(buffer, static_cast<std::size_t>(n));
      } else {
        terminal_open = false;  // EIO once the program has closed its side
      }
    }
    // With standard output closed and the program gone, the terminal holds nothing more.
    if (!out_open && terminal_open) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        while (true) {
          pollfd rest{master, POLLIN, 0};
          if (poll(&rest, 1, 100) <= 0) break;
          const ssize_t n = read(master, buffer, sizeof buffer);
          if (n <= 0) break;
          run.terminal_text.append(buffer, static_cast<std::size_t>(n));
        }
        terminal_open = false;
      }
    }
  }
  if (run.status < 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  close(out_pipe[0]);
  close(master);
  return run;
}

void expect_golden_files(const std::string& dir, const std::string& run_case = kCase) {
  const std::string expected = std::string(HAPFINE_E2E_DIR) + "/cases/" + run_case + "/expected";
  for (const auto& name : list_dir(expected)) {
    if (name == "stdout" || name == "status") continue;
    EXPECT_EQ(read_file(dir + "/" + name), read_file(expected + "/" + name)) << "file " << name << " differs";
  }
}

// The first drawing comes after iteration 1, before any convergence statistic exists: it shows
// none, where it once showed "psrf 0" (the value the sample lines write until then).
void expect_no_psrf_before_the_first(const std::string& terminal_text) {
  const std::string clear = "\r\033[K";
  const std::size_t first = terminal_text.find(clear + "burn-in  iteration 1/");
  ASSERT_NE(first, std::string::npos) << terminal_text;
  const std::size_t next = terminal_text.find(clear, first + clear.size());
  const std::string drawing = terminal_text.substr(first, next - first);
  EXPECT_EQ(drawing.find("psrf"), std::string::npos) << drawing;
  EXPECT_EQ(terminal_text.find("psrf 0\r"), std::string::npos) << terminal_text;
}

TEST(ProgressLine, DrawsOnATerminalAndLeavesStandardOutputAndTheFilesAsTheyWere) {
  const std::string dir = scratch_dir("progress_terminal");
  copy_files(std::string(HAPFINE_E2E_DIR) + "/cases/" + kCase, dir);
  const TerminalRun run = run_with_terminal_stderr(dir);
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 0);
  const std::string expected = std::string(HAPFINE_E2E_DIR) + "/cases/" + kCase + "/expected";
  EXPECT_EQ(run.stdout_text, read_file(expected + "/stdout"));
  expect_golden_files(dir);
  EXPECT_NE(run.terminal_text.find("burn-in  iteration "), std::string::npos) << run.terminal_text;
  EXPECT_NE(run.terminal_text.find("sampling  iteration "), std::string::npos) << run.terminal_text;
  EXPECT_NE(run.terminal_text.find("%  elapsed "), std::string::npos) << run.terminal_text;
  EXPECT_NE(run.terminal_text.find("  left "), std::string::npos) << run.terminal_text;
  EXPECT_EQ(run.terminal_text.find("psrf"), std::string::npos) << run.terminal_text;  // one chain
  // Every drawing starts by clearing the line, and the run ends with the line cleared.
  EXPECT_NE(run.terminal_text.find("\r\033[Kburn-in"), std::string::npos);
  const std::string clear = "\r\033[K";
  ASSERT_GE(run.terminal_text.size(), clear.size());
  EXPECT_EQ(run.terminal_text.substr(run.terminal_text.size() - clear.size()), clear);
}

TEST(ProgressLine, ShowsTheConvergenceStatisticOfSeveralChains) {
  const std::string run_case = "haplotypes_missing_flipall";
  const std::string dir = scratch_dir("progress_chains");
  copy_files(std::string(HAPFINE_E2E_DIR) + "/cases/" + run_case, dir);
  const TerminalRun run = run_with_terminal_stderr(dir);
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.stdout_text, read_file(std::string(HAPFINE_E2E_DIR) + "/cases/" + run_case + "/expected/stdout"));
  expect_golden_files(dir, run_case);
  EXPECT_NE(run.terminal_text.find("sampling  iteration 50/50  100%"), std::string::npos) << run.terminal_text;
  EXPECT_NE(run.terminal_text.find("  psrf "), std::string::npos) << run.terminal_text;
  expect_no_psrf_before_the_first(run.terminal_text);
}

// The exploring sampler draws the same line, and what it writes is that of a run whose
// standard error is not a terminal.
TEST(ProgressLine, DrawsForTheExploringSamplerToo) {
  const std::string run_case = "haplotypes_missing_flipall";
  const std::string watched = scratch_dir("progress_explore");
  const std::string plain = scratch_dir("progress_explore_plain");
  copy_files(std::string(HAPFINE_E2E_DIR) + "/cases/" + run_case, watched);
  copy_files(std::string(HAPFINE_E2E_DIR) + "/cases/" + run_case, plain);
  const TerminalRun run = run_with_terminal_stderr(watched, {"--explore", "--threads", "2"});
  const RunResult reference = run_hapfine(plain, {"--explore", "--threads", "2", "input.txt"});
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.stdout_text, reference.stdout_text);
  for (const char* ext : {".dat", ".log", ".sig", ".tre", ".hpf", ".hap", ".hin", ".mat"}) {
    EXPECT_EQ(read_file(watched + "/input.txt" + ext), read_file(plain + "/input.txt" + ext)) << ext;
  }
  EXPECT_NE(run.terminal_text.find("sampling  iteration 50/50  100%"), std::string::npos) << run.terminal_text;
  EXPECT_NE(run.terminal_text.find("  psrf "), std::string::npos) << run.terminal_text;
  expect_no_psrf_before_the_first(run.terminal_text);
}

TEST(ProgressLine, WritesNothingWhenStandardErrorIsAFile) {
  const std::string dir = scratch_dir("progress_redirected");
  copy_files(std::string(HAPFINE_E2E_DIR) + "/cases/" + kCase, dir);
  const RunResult run =
      run_program(dir, "/bin/sh", {"-c", "exec \"$0\" \"$@\" 2>stderr.txt", HAPFINE_BINARY, "input.txt"});
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(read_file(dir + "/stderr.txt"), "");
  EXPECT_EQ(run.stdout_text, read_file(std::string(HAPFINE_E2E_DIR) + "/cases/" + kCase + "/expected/stdout"));
  expect_golden_files(dir);
}

}  // namespace
}  // namespace hapfine::e2e
