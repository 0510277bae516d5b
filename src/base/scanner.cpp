// Character-level reading of the input file.
#include "base/scanner.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace hapfine {

bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

int upper(int c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

namespace {
bool is_digit(int c) { return c >= '0' && c <= '9'; }
}  // namespace

void Scanner::skip_space() {
  while (pos_ < text_.size() && is_space(static_cast<unsigned char>(text_[pos_]))) ++pos_;
}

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

std::size_t Scanner::scan_decimal(std::size_t from, bool allow_fraction) const {
  std::size_t p = from;
  const auto at = [&](std::size_t i) { return i < text_.size() ? static_cast<unsigned char>(text_[i]) : kEnd; };
  std::size_t digits = 0;
  while (is_digit(at(p))) ++p, ++digits;
  if (allow_fraction && at(p) == '.') {
    ++p;
    while (is_digit(at(p))) ++p, ++digits;
  }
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

ReadOutcome Scanner::read_int(int& out) {
  skip_space();
  if (at_end()) return ReadOutcome::kEnd;
  std::size_t p = pos_;
  if (text_[p] == '+' || text_[p] == '-') ++p;
  const std::size_t len = scan_decimal(p, false);
  if (len == 0) return ReadOutcome::kMalformed;
  const std::size_t end = p + len;
  // "1.5" or "1e5" where an integer belongs would otherwise be read as 1.
  const int next = end < text_.size() ? static_cast<unsigned char>(text_[end]) : kEnd;
  if (next == '.' || scan_decimal(p, true) != len) return ReadOutcome::kMalformed;
  const std::string token = text_.substr(pos_, end - pos_);
  errno = 0;
  char* stop = nullptr;
  const long long value = std::strtoll(token.c_str(), &stop, 10);
  if (errno == ERANGE || value < INT_MIN || value > INT_MAX) return ReadOutcome::kMalformed;
  out = static_cast<int>(value);
  pos_ = end;
  return ReadOutcome::kOk;
}

ReadOutcome Scanner::read_double(double& out) {
  skip_space();
  if (at_end()) return ReadOutcome::kEnd;
  std::size_t p = pos_;
  if (text_[p] == '+' || text_[p] == '-') ++p;
  const std::size_t len = scan_decimal(p, true);
  if (len == 0) return ReadOutcome::kMalformed;
  const std::size_t end = p + len;
  // An exponent marker without digits ("1e", "2e+x") makes the number unreadable, as it
  // does for a formatted stream read.
  if (end < text_.size() && (text_[end] == 'e' || text_[end] == 'E')) return ReadOutcome::kMalformed;
  const std::string token = text_.substr(pos_, end - pos_);
  errno = 0;
  char* stop = nullptr;
  const double value = std::strtod(token.c_str(), &stop);
  if (std::isinf(value)) return ReadOutcome::kMalformed;
  out = value;
  pos_ = end;
  return ReadOutcome::kOk;
}

}  // namespace hapfine
