// Reading the items of the input file: label lines, single values and lists that end at
// the next label's initial. Every failure names the item that was being read, and carries a
// diagnostic that points at the line: "input.txt:12: found "x", expected a number for ...".
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/input_items.h"
#include "base/scanner.h"
#include "base/status.h"

namespace hapfine {

// Builds a message about an item, for example quoted("Could not read a number for ", label, ".").
std::string quoted(std::string_view before, std::string_view label, std::string_view after);

// The known label that a line of the file spells (compared on letters and digits only,
// without regard to case, so "# simulation runs" is "Simulation runs"); empty when none.
std::string_view label_of_line(std::string_view line);
// The label of the item that follows `label` in the file; empty after the last.
std::string_view next_label(std::string_view label);

class ItemReader {
 public:
  // `source` names the file in diagnostics; without one they begin at the line number.
  explicit ItemReader(Scanner& in, std::string source = {}) : in_(in), source_(std::move(source)) {}

  Scanner& scanner() { return in_; }
  const Scanner& scanner() const { return in_; }
  const std::string& source() const { return source_; }

  // "SOURCE:LINE: " followed by `what`, for the line holding `offset`.
  std::string at(std::size_t offset, std::string_view what) const;
  std::string at_line(std::size_t line, std::string_view what) const;
  // "SOURCE:LINE: found the end of the file, expected ..." at the last line of the text.
  std::string at_end_of_file(std::string_view expected) const;
  // A failure whose diagnostic says what was found at `offset` and what was expected there.
  Status found(Status error, std::size_t offset, std::string_view found, std::string_view expected) const;
  // The same with what was found described in words: found 5 rows, expected ...
  Status found_described(Status error, std::size_t offset, std::string_view described, std::string_view expected) const;
  // The same for the last number read: found "that number", expected ...
  Status at_number(Status error, std::string_view expected) const;
  // A failure of a count: found N values (at the line of `offset`), expected ...
  Status wrong_count(Status error, std::size_t offset, std::size_t count, std::string_view expected) const;
  // The failure as the reader returns it: an earlier label that landed on another item's
  // label line is named first, since every later value was read out of place; a failure
  // without a diagnostic gets one at the last number read, built from its message.
  Status located(Status error) const;
  // Lists and tables that end at a label mark their reading, so that a word where a number
  // belongs can be taken for the next label.
  void reading_list(bool on) { in_list_ = on; }
  // Where the first value of the last list began (the end of the list when it was empty).
  std::size_t list_start() const { return list_start_; }

  // Line 1 of the file: the first label line, skipped whole.
  Status first_label_line(std::string_view label);
  // Locates a label by its initial and discards the rest of its line.
  Status label(char initial, std::string_view label);
  // The same for an item of the table: its initial, and its text for the messages.
  Status label(InputItem item) { return label(input_item(item).initial, input_item(item).message); }
  // Discards the rest of a label line whose initial has already been consumed.
  Status rest_of_label_line(std::string_view label);

  // A value ends at white space or the end of the file, or at one of `also_ends`.
  Status value(std::string_view label, int& out, std::string_view also_ends = {});
  Status value(std::string_view label, double& out, std::string_view also_ends = {});

  // Reads a list that ends at the next label, whose initial is one of `ends`. Each value is
  // passed to `check` as soon as it has been read (index from 0); a failed check ends the
  // read. On success `terminator` holds the upper-case initial that ended the list.
  template <typename T, typename Check>
  Status list(std::string_view label, std::string_view ends, std::vector<T>& out, Check check,
              char* terminator = nullptr) {
    out.clear();
    in_list_ = true;
    list_start_ = in_.position();
    for (;;) {
      const int c = in_.get();
      if (c != Scanner::kEnd && ends.find(static_cast<char>(upper(c))) != std::string_view::npos) {
        if (terminator != nullptr) *terminator = static_cast<char>(upper(c));
        if (out.empty()) list_start_ = in_.position() - 1;
        in_list_ = false;
        return Status::ok();
      }
      in_.unget(c);
      T v{};
      HAPFINE_TRY(value(label, v));
      if (out.empty()) list_start_ = in_.last_number_start();
      HAPFINE_TRY(check(v, out.size()));
      out.push_back(v);
      in_.skip_space();
    }
  }

  static Status ended_while_reading(std::string_view label);
  static Status unreadable_number(std::string_view label);

 private:
  Status check_label_length(std::size_t length, std::string_view label);
  // A value that could not be read: what stands at the current position.
  Status unreadable(Status error, std::string_view label, std::string_view kind) const;

  Scanner& in_;
  std::string source_;
  bool in_list_ = false;
  std::size_t list_start_ = 0;
  // The first label line that a label search landed on which spells another item's label.
  bool misplaced_ = false;
  std::size_t misplaced_at_ = 0;
  std::string misplaced_label_;
};

}  // namespace hapfine
