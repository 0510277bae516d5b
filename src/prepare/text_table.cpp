// Plain-text table helpers.
#include "prepare/text_table.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace hapfine::prepare {

// Loads text whole into memory, cuts it into lines and fields, and turns fields into numbers,
// leaving the meaning of the columns to the caller. No state is kept between calls. A file that
// fails to load comes back as a Status, while a bad number is only a false result, which a caller
// can turn into a message with line_error.
Status read_text_file(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Status::error(kExitFailure, "cannot open " + path);
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return Status::error(kExitFailure, "cannot read " + path);
  // The caller's string is replaced only here, so a failed read leaves it as it was.
  text = s.str();
  return Status::ok();
}

std::vector<std::string> text_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Blank lines inside the text are kept, so index + 1 is the line number, but a final line end
  // adds no extra line: "a\n\nb\n" gives "a", "" and "b".
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> whitespace_fields(std::string_view line) {
  std::vector<std::string> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) fields.emplace_back(line.substr(start, i - start));
  }
  return fields;
}

std::vector<std::string> tab_fields(std::string_view line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  // There is always one field more than there are tabs, so an empty line gives one empty field.
  for (;;) {
    const std::size_t end = line.find('\t', start);
    fields.emplace_back(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return fields;
    start = end + 1;
  }
}

bool parse_int64(std::string_view s, long long& out) {
  if (s.empty() || s.size() > 30) return false;
  const std::string copy(s);
  errno = 0;
  char* end = nullptr;
  out = std::strtoll(copy.c_str(), &end, 10);
  // The end check refuses trailing text such as "12x", and errno refuses values out of range. The
  // out value may already have been overwritten when the result is false.
  return errno == 0 && end == copy.c_str() + copy.size();
}

bool parse_number(std::string_view s, double& out) {
  if (s.empty() || s.size() > 60) return false;
  const std::string copy(s);
  errno = 0;
  char* end = nullptr;
  out = std::strtod(copy.c_str(), &end);
  // strtod also accepts "inf" and "nan", which the last test turns away.
  return errno == 0 && end == copy.c_str() + copy.size() && std::isfinite(out);
}

std::string chrom_key(std::string_view name) {
  std::string s(name);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // A name that is just "chr" stays whole, so the key doesn't become empty.
  if (s.size() > 3 && s.compare(0, 3, "chr") == 0) s.erase(0, 3);
  return s;
}

bool same_chrom(std::string_view a, std::string_view b) {
  return chrom_key(a) == chrom_key(b);
}

Status line_error(const std::string& name, long long line, const std::string& what) {
  return Status::error(kExitFailure, name + " line " + std::to_string(line) + ": " + what);
}

}  // namespace hapfine::prepare
