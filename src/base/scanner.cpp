// Character-level reading of the input file.
#include "base/scanner.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace hapfine {

// A fixed set that ignores the locale. kEnd (-1) is not in it, so loops that skip white space stop
// at the end of the text.
bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

int upper(int c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

namespace {
bool is_digit(int c) { return c >= '0' && c <= '9'; }
}  // namespace

// Compacts the text in place, which works because the write index never passes the read index. A
// CR without an LF after it stays. Offsets used elsewhere in the class refer to the compacted
// text, not to the bytes as passed in.
Scanner::Scanner(std::string text) : text_(std::move(text)) {
  std::size_t out = 0;
  for (std::size_t i = 0; i < text_.size(); ++i) {
    if (text_[i] == '\r' && i + 1 < text_.size() && text_[i + 1] == '\n') continue;
    text_[out++] = text_[i];
  }
  text_.resize(out);
}

std::size_t Scanner::line_of(std::size_t offset) const {
  const std::size_t end = offset < text_.size() ? offset : text_.size();
  std::size_t line = 1;
  for (std::size_t i = 0; i < end; ++i) line += text_[i] == '\n' ? 1 : 0;
  return line;
}

std::size_t Scanner::last_line() const {
  std::size_t end = text_.size();
  while (end > 0 && is_space(static_cast<unsigned char>(text_[end - 1]))) --end;
  return line_of(end == 0 ? 0 : end - 1);
}

std::string Scanner::line_text(std::size_t offset) const {
  if (offset > text_.size()) offset = text_.size();
  // The backward search starts one character before the offset, so a line end at the offset itself
  // closes this line instead of opening it. Offset 0 is handled apart because 0 - 1 would wrap
  // around.
  const std::size_t newline = offset == 0 ? std::string::npos : text_.rfind('\n', offset - 1);
  std::size_t begin = newline == std::string::npos ? 0 : newline + 1;
  std::size_t end = text_.find('\n', offset);
  if (end == std::string::npos) end = text_.size();
  while (begin < end && is_space(static_cast<unsigned char>(text_[begin]))) ++begin;
  while (end > begin && is_space(static_cast<unsigned char>(text_[end - 1]))) --end;
  return text_.substr(begin, end - begin);
}

std::string Scanner::word_at(std::size_t offset) const {
  std::size_t end = offset;
  while (end < text_.size() && !is_space(static_cast<unsigned char>(text_[end]))) ++end;
  // The test keeps substr from throwing when the offset lies past the end; the word is then empty.
  return offset < text_.size() ? text_.substr(offset, end - offset) : std::string();
}

void Scanner::skip_space() {
  while (pos_ < text_.size() && is_space(static_cast<unsigned char>(text_[pos_]))) ++pos_;
}

// `initial` must be given in upper case: only the character read is folded, so a lower-case letter
// would never match. The matching character is consumed too, and a failed search leaves the
// scanner at the end of the text.
bool Scanner::eat_white(char initial) {
  for (;;) {
    const int c = get();
    if (c == kEnd) return false;
    if (upper(c) == initial) return true;
  }
}

std::size_t Scanner::skip_line() {
  std::size_t count = 0;
  for (;;) {
    const int c = get();
    if (c == kEnd || c == '\n') return count;
    ++count;
  }
}

// Measures without moving pos_. For "12.5e3" the length is 6 with fractions allowed and 2 without.
std::size_t Scanner::scan_decimal(std::size_t from, bool allow_fraction) const {
  std::size_t p = from;
  const auto at = [&](std::size_t i) { return i < text_.size() ? static_cast<unsigned char>(text_[i]) : kEnd; };
  std::size_t digits = 0;
  while (is_digit(at(p))) ++p, ++digits;
  if (allow_fraction && at(p) == '.') {
    ++p;
    while (is_digit(at(p))) ++p, ++digits;
  }
  // Digits on either side of the point are enough, so ".5" and "5." are numbers, but a lone "." is
  // not.
  if (digits == 0) return 0;
  if (allow_fraction && (at(p) == 'e' || at(p) == 'E')) {
    std::size_t q = p + 1;
    if (at(q) == '+' || at(q) == '-') ++q;
    if (!is_digit(at(q))) return p - from;  // no exponent digits: the caller sees the 'e'

    while (is_digit(at(q))) ++q;
    p = q;
  }
  return p - from;
}

bool Scanner::ends_number(std::size_t end, std::string_view also_ends) const {
  if (end >= text_.size()) return true;
  const char next = text_[end];
  return is_space(static_cast<unsigned char>(next)) || also_ends.find(next) != std::string_view::npos;
}

// On a malformed number, `out` and last_number_ keep their values and pos_ rests on the first
// character of the token, past the white space. A caller can therefore take the line and the word
// from position().
ReadOutcome Scanner::read_int(int& out, std::string_view also_ends) {
  skip_space();
  if (at_end()) return ReadOutcome::kEnd;
  std::size_t p = pos_;
  if (text_[p] == '+' || text_[p] == '-') ++p;
  const std::size_t len = scan_decimal(p, false);
  if (len == 0) return ReadOutcome::kMalformed;
  const std::size_t end = p + len;
  // "1.5" or "1e5" where an integer belongs would otherwise be read as 1.
  const int next = end < text_.size() ? static_cast<unsigned char>(text_[end]) : kEnd;
  // The second scan allows a fraction and exponent: on "1e5" it measures 3 characters against 1,
  // so the token is refused. For "1e" both lengths are 1, and ends_number refuses it because of
  // the 'e'.
  if (next == '.' || scan_decimal(p, true) != len || !ends_number(end, also_ends)) return ReadOutcome::kMalformed;
  const std::string token = text_.substr(pos_, end - pos_);
  errno = 0;
  char* stop = nullptr;
  const long long value = std::strtoll(token.c_str(), &stop, 10);
  // ERANGE covers numbers too long even for long long; the two comparisons cover those that only
  // exceed int.
  if (errno == ERANGE || value < INT_MIN || value > INT_MAX) return ReadOutcome::kMalformed;
  out = static_cast<int>(value);
  last_number_ = pos_;
  pos_ = end;
  return ReadOutcome::kOk;
}

ReadOutcome Scanner::read_double(double& out, std::string_view also_ends) {
  skip_space();
  if (at_end()) return ReadOutcome::kEnd;
  std::size_t p = pos_;
  if (text_[p] == '+' || text_[p] == '-') ++p;
  const std::size_t len = scan_decimal(p, true);
  if (len == 0) return ReadOutcome::kMalformed;
  const std::size_t end = p + len;
  // An exponent marker without digits ("1e", "2e+x") makes the number unreadable, as it
  // does for a formatted stream read; so does any other character that is not a separator.
  if (!ends_number(end, also_ends)) return ReadOutcome::kMalformed;
  const std::string token = text_.substr(pos_, end - pos_);
  errno = 0;
  char* stop = nullptr;
  const double value = std::strtod(token.c_str(), &stop);
  // Only overflow is refused. A number too small for a double, such as 1e-400, is accepted with
  // the tiny or zero value strtod returns.
  if (std::isinf(value)) return ReadOutcome::kMalformed;
  out = value;
  last_number_ = pos_;
  pos_ = end;
  return ReadOutcome::kOk;
}

}  // namespace hapfine
