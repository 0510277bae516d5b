// Lines, fields and numbers of result-file text.
#include "report/text_fields.h"

#include <charconv>
#include <cstdlib>
#include <string>

namespace hapfine::report {

// Cuts text into numbered lines and lines into fields, converts fields to numbers, and words the
// errors that name a line. Lines and fields are views into the caller's text, so that text must
// outlive them. The number readers return false on a malformed field and leave the message to
// their caller, which can pass it to line_error with the line's number.
std::vector<TextLine> split_lines(std::string_view text) {
  std::vector<TextLine> lines;
  std::size_t start = 0;
  int number = 1;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const bool terminated = end != std::string_view::npos;
    std::string_view line = text.substr(start, terminated ? end - start : std::string_view::npos);
    // Done here because split_fields does not treat '\r' as a separator, so it would stick to the
    // last field.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back({number++, line, terminated});
    if (!terminated) break;
    start = end + 1;
  }
  return lines;
}

std::vector<std::string_view> split_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    // Blanks at the end of a line leave i equal to start, so they add no empty field.
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

bool is_blank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos;
}

bool parse_number(std::string_view field, double& out) {
  if (field.empty()) return false;
  // from_chars refuses a leading '+', which the program never writes anyway.
  const char* end = field.data() + field.size();
  const auto [ptr, ec] = std::from_chars(field.data(), end, out, std::chars_format::general);
  // Tested before the range error, so that "1e999x" is refused while "1e999" goes on to strtod.
  if (ptr != end) return false;
  if (ec == std::errc::result_out_of_range) {
    // A value past the range of a double is still a value: strtod rounds it to infinity
    // or towards zero as the printing program would have.
    out = std::strtod(std::string(field).c_str(), nullptr);
    return true;
  }
  return ec == std::errc();
}

bool parse_integer(std::string_view field, long long& out) {
  if (field.empty()) return false;
  const char* end = field.data() + field.size();
  const auto [ptr, ec] = std::from_chars(field.data(), end, out);
  // Both tests are needed: "12.5" converts without error but stops at the point, and a value too
  // large for long long is consumed whole but reports an error.
  return ec == std::errc() && ptr == end;
}

std::string at_line(const std::string& file_name, int line, std::string_view what) {
  return file_name + " line " + std::to_string(line) + ": " + std::string(what);
}

Status line_error(const std::string& file_name, int line, std::string_view what) {
  return Status::error(kExitFailure, at_line(file_name, line, what))
      .with_diagnostic(file_name + ":" + std::to_string(line) + ": " + std::string(what));
}

std::string field_count_message(std::size_t expected, std::size_t found) {
  return "expected " + std::to_string(expected) + (expected == 1 ? " field" : " fields") + ", found " +
         std::to_string(found);
}

}  // namespace hapfine::report
