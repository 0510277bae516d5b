// Reading the items of the input file.
#include "input/item_reader.h"

namespace hapfine {

namespace {
// A label line, counted from its first character, must be shorter than this.
constexpr std::size_t kLabelLineLimit = 1000;
}  // namespace

std::string quoted(std::string_view before, std::string_view label, std::string_view after) {
  std::string s(before);
  s += '"';
  s += label;
  s += '"';
  s += after;
  return s;
}

Status ItemReader::ended_while_reading(std::string_view label) {
  return Status::error(kExitFailure, quoted("The input file ended while reading ", label, "."));
}

Status ItemReader::unreadable_number(std::string_view label) {
  return Status::error(kExitFailure, quoted("Could not read a number for ", label, "."));
}

Status ItemReader::check_label_length(std::size_t length, std::string_view label) {
  if (length < kLabelLineLimit) return Status::ok();
  return Status::error(kExitFailure, quoted("The label line of ", label, " should be shorter than 1000 characters."));
}

Status ItemReader::first_label_line(std::string_view label) {
  if (in_.at_end()) return ended_while_reading(label);
  return check_label_length(in_.skip_line(), label);
}

Status ItemReader::label(char initial, std::string_view label) {
  if (!in_.eat_white(initial)) {
    return Status::error(kExitFailure, quoted("The input file ended while looking for the label ", label, "."));
  }
  return rest_of_label_line(label);
}

Status ItemReader::rest_of_label_line(std::string_view label) {
  return check_label_length(in_.skip_line() + 1, label);
}

Status ItemReader::value(std::string_view label, int& out) {
  switch (in_.read_int(out)) {
    case ReadOutcome::kOk:
      return Status::ok();
    case ReadOutcome::kEnd:
      return ended_while_reading(label);
    case ReadOutcome::kMalformed:
      break;
  }
  return Status::error(kExitFailure, quoted("Could not read an integer for ", label, "."));
}

Status ItemReader::value(std::string_view label, double& out) {
  switch (in_.read_double(out)) {
    case ReadOutcome::kOk:
      return Status::ok();
    case ReadOutcome::kEnd:
      return ended_while_reading(label);
    case ReadOutcome::kMalformed:
      break;
  }
  return unreadable_number(label);
}

}  // namespace hapfine
