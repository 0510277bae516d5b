// Character-level reading of the input file, with the semantics of a formatted input
// stream: one character of put-back, numbers read after skipping white space, and the
// label search that locates an item by its initial.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace hapfine {

enum class ReadOutcome { kOk, kEnd, kMalformed };

class Scanner {
 public:
  static constexpr int kEnd = -1;

  explicit Scanner(std::string text) : text_(std::move(text)) {}

  // The next character (as an unsigned char value), or kEnd.
  int get() { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_++]) : kEnd; }
  int peek() const { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : kEnd; }
  // Puts back the character that the last get() returned (none at the end of the text).
  void unget(int c) {
    if (c != kEnd && pos_ > 0) --pos_;
  }
  bool at_end() const { return pos_ >= text_.size(); }
  std::size_t position() const { return pos_; }

  void skip_space();
  // Reads and discards characters up to and including the first whose upper-case form is
  // `initial`; false when the text ends first.
  bool eat_white(char initial);
  // Discards the rest of the current line and its line end. Returns the number of
  // characters discarded before the line end.
  std::size_t skip_line();

  // Skip white space, then read a decimal integer with an optional sign. A number that
  // continues as a decimal fraction or exponent, or that overflows 32 bits, is malformed.
  ReadOutcome read_int(int& out);
  // Skip white space, then read a decimal floating-point number (optional sign, digits with
  // an optional point, optional exponent). Overflow to infinity is malformed.
  ReadOutcome read_double(double& out);

 private:
  // Length of the decimal number starting at pos_ (after any sign), 0 when there is none.
  std::size_t scan_decimal(std::size_t from, bool allow_fraction) const;

  std::string text_;
  std::size_t pos_ = 0;
};

bool is_space(int c);
int upper(int c);

}  // namespace hapfine
