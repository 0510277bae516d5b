// Splitting result-file text into lines and blank-separated fields, and reading numbers
// from fields without exceptions: the building blocks of every result-file parser.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace hapfine::report {

struct TextLine {
  int number = 0;          // 1-based line number, for messages
  std::string_view text;   // without its line end (and without a trailing '\r')
  bool terminated = true;  // false for a last line that has no line end (an unfinished write)
};

// The lines of `text`; a final line end does not start another line.
std::vector<TextLine> split_lines(std::string_view text);

// The fields of a line, separated by runs of blanks or tabs.
std::vector<std::string_view> split_fields(std::string_view line);

// True when the text holds nothing but white space (line ends included).
bool is_blank(std::string_view text);

// A decimal number as the program writes it ("0.25", "1e+08", "nan", "-inf"); the whole
// field must be consumed.
bool parse_number(std::string_view field, double& out);
// A decimal integer; the whole field must be consumed and fit in a long long.
bool parse_integer(std::string_view field, long long& out);

// "FILE line N: what", the form of every parse message.
std::string at_line(const std::string& file_name, int line, std::string_view what);

// The failure for a problem at a line of a result file: the message "FILE line N: what" and,
// for standard error, the line "FILE:N: what" in the form compilers use, so that an editor
// can jump to it.
Status line_error(const std::string& file_name, int line, std::string_view what);

// "expected 4 fields, found 3" (with the singular for 1).
std::string field_count_message(std::size_t expected, std::size_t found);

}  // namespace hapfine::report
