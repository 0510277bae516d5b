// The outcome of a phase of the run. A failure carries the exact text that the program
// prints on standard output and the exit status of the process; only main turns it into
// an exit, so every phase stays testable without a death test. A failure may also carry a
// diagnostic for standard error ("input.txt:12: found ..., expected ..."), which never
// changes what is printed on standard output.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace hapfine {

class [[nodiscard]] Status {
 public:
  Status() = default;

  static Status ok() { return Status(); }

  // A failure whose message is printed followed by a line end.
  static Status error(int exit_status, std::string_view message) {
    return Status(exit_status, std::string(message) + "\n");
  }

  // A failure whose text is printed exactly as given (some messages end without a newline).
  static Status error_raw(int exit_status, std::string text) { return Status(exit_status, std::move(text)); }

  bool is_ok() const { return !failed_; }
  explicit operator bool() const { return !failed_; }
  int exit_status() const { return exit_status_; }
  const std::string& text() const { return text_; }
  // The line for standard error, without its line end; empty when there is none.
  const std::string& diagnostic() const { return diagnostic_; }

  // The same failure with `diagnostic` as its standard-error line.
  Status with_diagnostic(std::string diagnostic) && {
    diagnostic_ = std::move(diagnostic);
    return std::move(*this);
  }

 private:
  Status(int exit_status, std::string text) : failed_(true), exit_status_(exit_status), text_(std::move(text)) {}

  bool failed_ = false;
  int exit_status_ = 0;
  std::string text_;
  std::string diagnostic_;
};

// Exit statuses of the program.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitMinusOne = 255;  // the status a shell sees for exit(-1)
inline constexpr int kExitInterrupted = 130;

}  // namespace hapfine

// Propagates a failed Status to the caller.
#define HAPFINE_TRY(expr)                  \
  do {                                     \
    ::hapfine::Status status_ = (expr);    \
    if (!status_.is_ok()) return status_;  \
  } while (0)
