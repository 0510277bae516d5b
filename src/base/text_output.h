// Buffered text output with the number formats of the program: doubles in the shortest
// general notation with a fixed number of significant digits (6 in result files, 4 on the
// screen), integers in decimal, and "nan" for every not-a-number whatever its sign bit.
#pragma once

#include <concepts>
#include <cstdio>
#include <string>
#include <string_view>

#include "base/status.h"

namespace hapfine {

// Formats v as printf's %.{precision}g does, except that a NaN is always "nan".
std::string format_general(double v, int precision);

class TextOut {
 public:
  // An in-memory sink: everything written stays in text().
  explicit TextOut(int precision = 6);
  // A sink that owns the open file and writes through to it. The name is used in messages.
  TextOut(std::FILE* file, std::string name, int precision);
  ~TextOut();

  TextOut(const TextOut&) = delete;
  TextOut& operator=(const TextOut&) = delete;

  TextOut& operator<<(std::string_view s);
  TextOut& operator<<(const char* s) { return *this << std::string_view(s); }
  TextOut& operator<<(char c);
  TextOut& operator<<(double v);
  template <std::integral T>
    requires(!std::same_as<T, char> && !std::same_as<T, bool>)
  TextOut& operator<<(T v) {
    return *this << std::string_view(std::to_string(v));
  }

  // Ends the line and pushes everything to the file, as the streams' endl does.
  TextOut& endl();
  void flush();
  // Flushes and closes the file; false when any write or the close failed.
  bool close();

  int precision() const { return precision_; }
  const std::string& name() const { return name_; }
  bool failed() const { return failed_; }
  // Why the first failed write failed, as the system describes it.
  std::string failure_reason() const;
  // Everything written so far (in-memory sinks) or not yet flushed (file sinks).
  const std::string& text() const { return buffer_; }

 private:
  void write_out();
  void fail();

  std::FILE* file_ = nullptr;
  std::string name_;
  int precision_;
  std::string buffer_;
  bool failed_ = false;
  int error_ = 0;
};

// The failure of a sink that could not be written: its name and the system's reason.
Status write_failure(const TextOut& file);

}  // namespace hapfine
