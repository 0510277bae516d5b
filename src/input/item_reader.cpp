// Reading the items of the input file.
#include "input/item_reader.h"

#include <algorithm>
#include <utility>

#include "input/reader.h"

namespace hapfine {

std::string quoted(std::string_view before, std::string_view label, std::string_view after) {
  std::string s(before);
  s += '"';
  s += label;
  s += '"';
  s += after;
  return s;
}

namespace {
// A label line, counted from its first character, must be shorter than this.
constexpr std::size_t kLabelLineLimit = 1000;

// Lowers ASCII capitals and drops everything else, including blanks and bytes above 127: "#
// Simulation runs" becomes "simulationruns".
std::string letters_and_digits(std::string_view text) {
  std::string s;
  for (char ch : text) {
    const int c = static_cast<unsigned char>(ch);
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) s += ch;
    if (c >= 'A' && c <= 'Z') s += static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

std::size_t common_prefix(std::string_view a, std::string_view b) {
  std::size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  return n;
}

// "should be" and "must be" messages turned into what was expected: "\"Star genealogy\"
// should be 0(no) or 1(yes)." expects "\"Star genealogy\" to be 0(no) or 1(yes)".
std::string expectation_from(std::string message, std::string_view label) {
  // The phrase is placed after "expected " inside a diagnostic, so closing periods, blanks and
  // newlines are cut off first.
  while (!message.empty() && (message.back() == '\n' || message.back() == '.' || message.back() == ' '))
    message.pop_back();
  while (!message.empty() && message.front() == ' ') message.erase(0, 1);
  // The 9 is the length of " must be ", so only what follows it is kept: "The step must be
  // positive." expects "positive". The 8 below is the length of " should ".
  if (const auto at = message.find(" must be "); at != std::string::npos) return message.substr(at + 9);
  const auto at = message.find(" should ");
  if (at == std::string::npos) return quoted("a valid value for ", label, "");
  std::string subject = message.substr(0, at);
  std::string rest = message.substr(at + 8);
  // The subject now stands in mid-sentence and loses its capital, except when it begins with
  // "Marker". A quoted label begins with a quotation mark and is left alone.
  if (!subject.empty() && subject[0] >= 'A' && subject[0] <= 'Z' && subject.compare(0, 6, "Marker") != 0) {
    subject[0] = static_cast<char>(subject[0] - 'A' + 'a');
  }
  // "The step should not be negative" becomes "the step not to be negative".
  if (rest.compare(0, 4, "not ") == 0) return subject + " not to " + rest.substr(4);
  if (rest.compare(0, 5, "less ") == 0) return subject + " to be " + rest;
  if (rest.compare(0, 9, "equal to ") == 0) return subject + " to equal " + rest.substr(9);
  return subject + " to " + rest;
}
}  // namespace

// Scores each known label by the prefix it shares with the line after both are reduced to letters
// and digits. The result refers to the text of the item table, not to `line`.
std::string_view label_of_line(std::string_view line) {
  const std::string text = letters_and_digits(line);
  std::string_view best;
  std::size_t best_score = 0;
  std::size_t best_gap = 0;
  for (const InputItemText& item : kInputItems) {
    const std::string_view label = item.message;
    const std::string name = letters_and_digits(label);
    const std::size_t score = common_prefix(text, name);
    // A match needs 12 shared characters, or the whole of the shorter text, and never fewer than
    // 4. For "Simulation runs", the line "simul" matches with 5 of 5, while "Simulation rates"
    // shares only 11 and fails.
    const std::size_t needed = std::min({std::size_t{12}, text.size(), name.size()});
    if (score < 4 || score < needed) continue;
    // The sizes are unsigned, so the smaller is taken from the larger to avoid wrapping.
    const std::size_t gap = text.size() > name.size() ? text.size() - name.size() : name.size() - text.size();
    // Between equal scores the label closer in length wins; if that ties too, the earlier table
    // entry stays.
    if (score > best_score || (score == best_score && gap < best_gap)) {
      best = label;
      best_score = score;
      best_gap = gap;
    }
  }
  return best;
}

std::string_view next_label(std::string_view label) {
  const auto& all = kInputItems;
  // The bound leaves out the last item, so the last label and an unknown one both fall through to
  // the empty result.
  for (std::size_t k = 0; k + 1 < all.size(); ++k) {
    if (all[k].message == label) return all[k + 1].message;
  }
  return {};
}

std::string ItemReader::at(std::size_t offset, std::string_view what) const {
  return at_line(in_.line_of(offset), what);
}

std::string ItemReader::at_line(std::size_t line, std::string_view what) const {
  std::string s = source_.empty() ? std::string() : source_ + ":";
  s += std::to_string(line);
  s += ": ";
  s += what;
  return s;
}

Status ItemReader::found(Status error, std::size_t offset, std::string_view found, std::string_view expected) const {
  return std::move(error).with_diagnostic(at(offset, quoted("found ", found, ", expected ") + std::string(expected)));
}

Status ItemReader::found_described(Status error, std::size_t offset, std::string_view described,
                                   std::string_view expected) const {
  return std::move(error).with_diagnostic(
      at(offset, "found " + std::string(described) + ", expected " + std::string(expected)));
}

// Valid only while the number at fault is the last one scanned; after further reading the
// diagnostic would point at a later number.
Status ItemReader::at_number(Status error, std::string_view expected) const {
  const std::size_t offset = in_.last_number_start();
  return found(std::move(error), offset, in_.word_at(offset), expected);
}

Status ItemReader::wrong_count(Status error, std::size_t offset, std::size_t count, std::string_view expected) const {
  const std::string what = "found " + std::to_string(count) + (count == 1 ? " value" : " values") + ", expected ";
  return std::move(error).with_diagnostic(at(offset, what + std::string(expected)));
}

Status ItemReader::located(Status error) const {
  if (error.is_ok()) return error;
  // This comes before the test for an existing diagnostic and replaces it, because a misplaced
  // label explains the failures that follow it. Success has already returned, so a recorded
  // misplacement alone causes no failure.
  if (misplaced_) {
    return found(std::move(error), misplaced_at_, in_.line_text(misplaced_at_),
                 quoted("the label ", misplaced_label_, ""));
  }
  if (!error.diagnostic().empty()) return error;
  // The message must be turned into an expectation before `error` is moved away in the next
  // statement.
  const std::string expected = expectation_from(error.text(), "the item");
  return at_number(std::move(error), expected);
}

std::string ItemReader::at_end_of_file(std::string_view expected) const {
  return at_line(in_.last_line(), "found the end of the file, expected " + std::string(expected));
}

Status ItemReader::ended_while_reading(std::string_view label) {
  return Status::error(kExitFailure, quoted("The input file ended while reading ", label, "."));
}

Status ItemReader::unreadable_number(std::string_view label) {
  return Status::error(kExitFailure, quoted("Could not read a number for ", label, "."));
}

Status ItemReader::check_label_length(std::size_t length, std::string_view label) {
  if (length < kLabelLineLimit) return Status::ok();
  Status error =
      Status::error(kExitFailure, quoted("The label line of ", label, " should be shorter than 1000 characters."));
  // The line has already been skipped, so the offset steps back one character to stay on it; at
  // position 0 the subtraction would wrap.
  return std::move(error).with_diagnostic(
      at(in_.position() == 0 ? 0 : in_.position() - 1,
         "found a label line of " + std::to_string(length) + " characters, expected fewer than 1000"));
}

Status ItemReader::first_label_line(std::string_view label) {
  if (in_.at_end()) {
    return ended_while_reading(label).with_diagnostic(
        at_line(1, quoted("found an empty file, expected the label ", label, "")));
  }
  // Nothing of this line has been consumed yet, so its length is passed as it is, whereas
  // rest_of_label_line adds 1 for the initial.
  return check_label_length(in_.skip_line(), label);
}

Status ItemReader::label(char initial, std::string_view label) {
  // On success the scanner stands just past the initial, which is the state rest_of_label_line
  // expects.
  if (!in_.eat_white(initial)) {
    return Status::error(kExitFailure, quoted("The input file ended while looking for the label ", label, "."))
        .with_diagnostic(at_end_of_file(quoted("the label ", label, "")));
  }
  return rest_of_label_line(label);
}

Status ItemReader::rest_of_label_line(std::string_view label) {
  const std::size_t initial = in_.position() == 0 ? 0 : in_.position() - 1;
  // Only the first misplacement is kept, since later ones may merely follow from it.
  if (!misplaced_) {
    const std::string_view spelled = label_of_line(in_.line_text(initial));
    // A line that spells no known label is accepted; only one that spells a different item's label
    // is recorded.
    if (!spelled.empty() && spelled != label) {
      misplaced_ = true;
      misplaced_at_ = initial;
      // Holds the label that was looked for; located quotes the line itself as what was found.
      misplaced_label_ = std::string(label);
    }
  }
  return check_label_length(in_.skip_line() + 1, label);
}

Status ItemReader::unreadable(Status error, std::string_view label, std::string_view kind) const {
  const std::size_t offset = in_.position();
  const std::string_view spelled = label_of_line(in_.line_text(offset));
  const std::string_view next = next_label(label);
  // The failed word opens a line that spells a known label, so the reader has run into a label,
  // and the whole line is quoted instead of the word.
  if (!spelled.empty() && in_.word_at(offset) == in_.line_text(offset).substr(0, in_.word_at(offset).size())) {
    // In a list this means that the values ended at a label other than the next one, so the next
    // label is what was expected; for a single value it is the value itself.
    const std::string expected =
        in_list_ && !next.empty() ? quoted("the label ", next, "") : quoted(std::string(kind) + " for ", label, "");
    return found(std::move(error), offset, in_.line_text(offset), expected);
  }
  // Inside a list either another value or the next label could have stood here: a stray "x" may
  // give: found "x", expected a number or the label "Simulation runs".
  const std::string expected = in_list_ && !next.empty() ? quoted(std::string(kind) + " or the label ", next, "")
                                                         : quoted(std::string(kind) + " for ", label, "");
  return found(std::move(error), offset, in_.word_at(offset), expected);
}

Status ItemReader::value(std::string_view label, int& out, std::string_view also_ends) {
  switch (in_.read_int(out, also_ends)) {
    case ReadOutcome::kOk:
      return Status::ok();
    // With the text used up there is no word to quote, so the diagnostic points at the last line.
    case ReadOutcome::kEnd:
      return ended_while_reading(label).with_diagnostic(at_end_of_file(quoted("an integer for ", label, "")));
    // Leaves the switch for unreadable, which inspects the text at the scanner's current position;
    // nothing may be read in between.
    case ReadOutcome::kMalformed:
      break;
  }
  return unreadable(Status::error(kExitFailure, quoted("Could not read an integer for ", label, ".")), label,
                    "an integer");
}

Status ItemReader::value(std::string_view label, double& out, std::string_view also_ends) {
  switch (in_.read_double(out, also_ends)) {
    case ReadOutcome::kOk:
      return Status::ok();
    case ReadOutcome::kEnd:
      return ended_while_reading(label).with_diagnostic(at_end_of_file(quoted("a number for ", label, "")));
    case ReadOutcome::kMalformed:
      break;
  }
  // Follows the same path as the integer overload, with the message shared through
  // unreadable_number.
  return unreadable(unreadable_number(label), label, "a number");
}

}  // namespace hapfine
