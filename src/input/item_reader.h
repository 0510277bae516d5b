// Reading the items of the input file: label lines, single values and lists that end at
// the next label's initial. Every failure names the item that was being read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/scanner.h"
#include "base/status.h"

namespace hapfine {

// Builds a message about an item, for example quoted("Could not read a number for ", label, ".").
std::string quoted(std::string_view before, std::string_view label, std::string_view after);

class ItemReader {
 public:
  explicit ItemReader(Scanner& in) : in_(in) {}

  Scanner& scanner() { return in_; }

  // Line 1 of the file: the first label line, skipped whole.
  Status first_label_line(std::string_view label);
  // Locates a label by its initial and discards the rest of its line.
  Status label(char initial, std::string_view label);
  // Discards the rest of a label line whose initial has already been consumed.
  Status rest_of_label_line(std::string_view label);

  Status value(std::string_view label, int& out);
  Status value(std::string_view label, double& out);

  // Reads a list that ends at the next label, whose initial is one of `ends`. Each value is
  // passed to `check` as soon as it has been read (index from 0); a failed check ends the
  // read. On success `terminator` holds the upper-case initial that ended the list.
  template <typename T, typename Check>
  Status list(std::string_view label, std::string_view ends, std::vector<T>& out, Check check,
              char* terminator = nullptr) {
    out.clear();
    for (;;) {
      const int c = in_.get();
      if (c != Scanner::kEnd && ends.find(static_cast<char>(upper(c))) != std::string_view::npos) {
        if (terminator != nullptr) *terminator = static_cast<char>(upper(c));
        return Status::ok();
      }
      in_.unget(c);
      T v{};
      HAPFINE_TRY(value(label, v));
      HAPFINE_TRY(check(v, out.size()));
      out.push_back(v);
      in_.skip_space();
    }
  }

  static Status ended_while_reading(std::string_view label);
  static Status unreadable_number(std::string_view label);

 private:
  Status check_label_length(std::size_t length, std::string_view label);

  Scanner& in_;
};

}  // namespace hapfine
