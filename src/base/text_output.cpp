// Number formatting and buffered writing shared by the screen and the result files.
#include "base/text_output.h"

#include <cerrno>
#include <cmath>
#include <cstring>

namespace hapfine {

namespace {
constexpr std::size_t kFlushThreshold = 1 << 16;
}

std::string format_general(double v, int precision) {
  if (std::isnan(v)) return "nan";
  char buf[64];
  const int n = std::snprintf(buf, sizeof buf, "%.*g", precision, v);
  return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
}

TextOut::TextOut(int precision) : precision_(precision) {}

TextOut::TextOut(std::FILE* file, std::string name, int precision)
    : file_(file), name_(std::move(name)), precision_(precision) {}

TextOut::~TextOut() {
  // The result of close() is lost here, so a caller that must know whether the file is complete
  // calls close() itself first.
  if (file_ != nullptr) close();
}

TextOut& TextOut::operator<<(std::string_view s) {
  buffer_.append(s);
  // An in-memory sink is never drained, since its buffer is what text() returns.
  if (file_ != nullptr && buffer_.size() >= kFlushThreshold) write_out();
  return *this;
}

TextOut& TextOut::operator<<(char c) {
  buffer_.push_back(c);
  return *this;
}

TextOut& TextOut::operator<<(double v) { return *this << std::string_view(format_general(v, precision_)); }

TextOut& TextOut::endl() {
  buffer_.push_back('\n');
  flush();
  return *this;
}

void TextOut::write_out() {
  if (file_ == nullptr || buffer_.empty()) return;
  if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) fail();
  // Cleared even after a failed write: the text is not tried again, and failed_ keeps the loss on
  // record.
  buffer_.clear();
}

void TextOut::flush() {
  if (file_ == nullptr) return;
  write_out();
  if (std::fflush(file_) != 0) fail();
}

void TextOut::fail() {
  // Only the first failure sets the reason, so a later error cannot hide the cause. It has to run
  // straight after the failing call, before errno changes.
  if (!failed_) error_ = errno;
  failed_ = true;
}

std::string TextOut::failure_reason() const { return error_ != 0 ? std::strerror(error_) : "write error"; }

bool TextOut::close() {
  if (file_ == nullptr) return !failed_;
  flush();
  // Standard output and standard error are flushed but left open.
  const bool stdio = file_ == stdout || file_ == stderr;
  if (!stdio && std::fclose(file_) != 0) fail();
  // With no file left, a second close() or the destructor does no more work, and close() repeats
  // the same result.
  file_ = nullptr;
  return !failed_;
}

Status write_failure(const TextOut& file) {
  return Status::error(kExitFailure, file.name() + " could not be written completely: " + file.failure_reason() + ".");
}

}  // namespace hapfine
