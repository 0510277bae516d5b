// Character-level reading of the input file, with the semantics of a formatted input
// stream: one character of put-back, numbers read after skipping white space, and the
// label search that locates an item by its initial. A CR-LF line end reads as LF, and every
// offset can be turned into the line number and line text that a diagnostic names.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace hapfine {

enum class ReadOutcome { kOk, kEnd, kMalformed };

class Scanner {
 public:
  static constexpr int kEnd = -1;

  // CR-LF line ends are read as LF, so a file saved on Windows reads as the same file.
  explicit Scanner(std::string text);

  // The next character (as an unsigned char value), or kEnd.
  int get() { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_++]) : kEnd; }
  int peek() const { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : kEnd; }
  // Puts back the character that the last get() returned (none at the end of the text).
  void unget(int c) {
    if (c != kEnd && pos_ > 0) --pos_;
  }
  bool at_end() const { return pos_ >= text_.size(); }
  std::size_t position() const { return pos_; }
  // Where the last number that read_int or read_double accepted began.
  std::size_t last_number_start() const { return last_number_; }

  // The line (from 1) of `offset`; an offset at a line end belongs to that line.
  std::size_t line_of(std::size_t offset) const;
  // The text of the line holding `offset`, without its line end or surrounding blanks.
  std::string line_text(std::size_t offset) const;
  // The characters from `offset` up to the next white space.
  std::string word_at(std::size_t offset) const;
  // The line of the last character of the text (the line a missing item would follow).
  std::size_t last_line() const;

  void skip_space();
  // Reads and discards characters up to and including the first whose upper-case form is
  // `initial`; false when the text ends first.
  bool eat_white(char initial);
  // Discards the rest of the current line and its line end. Returns the number of
  // characters discarded before the line end.
  std::size_t skip_line();

  // Skip white space, then read a decimal integer with an optional sign. A number that
  // continues as a decimal fraction or exponent, or that overflows 32 bits, is malformed.
  // So is one followed by anything but white space, the end of the text or one of `also_ends`:
  // "2O000" is not 2, and "1-2" is not 1.
  ReadOutcome read_int(int& out, std::string_view also_ends = {});
  // Skip white space, then read a decimal floating-point number (optional sign, digits with
  // an optional point, optional exponent). Overflow to infinity is malformed, and so is a
  // number that does not end as read_int's must.
  ReadOutcome read_double(double& out, std::string_view also_ends = {});

 private:
  // Length of the decimal number starting at pos_ (after any sign), 0 when there is none.
  std::size_t scan_decimal(std::size_t from, bool allow_fraction) const;
  // Whether a number that ends before `end` ends there: white space, the end of the text or
  // one of `also_ends` follows.
  bool ends_number(std::size_t end, std::string_view also_ends) const;

  std::string text_;
  std::size_t pos_ = 0;
  std::size_t last_number_ = 0;
};

bool is_space(int c);
int upper(int c);

}  // namespace hapfine
