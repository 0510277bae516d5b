// Reading the run file: a small parser for the one flat object that hapfine writes.
#include "report/run_record.h"

#include <charconv>

namespace hapfine::report {

namespace {

// The parser's place in the text and the first problem found.
struct JsonReader {
  // The view doesn't own its characters; the caller's text has to outlive the reader.
  std::string_view text;
  std::size_t at = 0;
  // Stays empty until something fails, and parse_run_record puts it in the error message.
  std::string problem;

  // Keeps the first problem and returns false, so a caller can record the problem and leave in one
  // return statement. Bytes are counted from 1: a failure at offset 0 reads "at byte 1".
  bool fail(const std::string& what) {
    if (problem.empty()) problem = what + " at byte " + std::to_string(at + 1);
    return false;
  }
  void skip_space() {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\n' || text[at] == '\r' || text[at] == '\t')) ++at;
  }
  // Skips white space first, so blanks are allowed before any punctuation. When the character
  // differs, only the white space has been passed, and the caller can try another one.
  bool take(char ch) {
    skip_space();
    if (at < text.size() && text[at] == ch) {
      ++at;
      return true;
    }
    return false;
  }
  bool expect(char ch) { return take(ch) || fail(std::string("expected '") + ch + "'"); }
};

// Appends one code of up to four hex digits as UTF-8 in one to three bytes. For 0x20AC the last
// branch gives 0xE2, 0x82 and 0xAC; for 0xE9 the middle one gives 0xC3 and 0xA9.
void append_utf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Called just after a backslash, with the reader on the character that follows it.
bool read_escape(JsonReader& r, std::string& out) {
  if (r.at >= r.text.size()) return r.fail("unfinished string");
  const char ch = r.text[r.at++];
  switch (ch) {
    case '"': case '\\': case '/': out += ch; return true;
    case 'b': out += '\b'; return true;
    case 'f': out += '\f'; return true;
    case 'n': out += '\n'; return true;
    case 'r': out += '\r'; return true;
    case 't': out += '\t'; return true;
    case 'u': {
      unsigned code = 0;
      // Tested before the pointers are formed, because from_chars must not be given an end beyond
      // the text.
      if (r.at + 4 > r.text.size()) return r.fail("unfinished \\u escape");
      const auto [end, ec] = std::from_chars(r.text.data() + r.at, r.text.data() + r.at + 4, code, 16);
      // from_chars stops quietly at the first character that is no hex digit, so the end is
      // compared too: "12G4" would otherwise pass as 0x12.
      if (ec != std::errc() || end != r.text.data() + r.at + 4) return r.fail("bad \\u escape");
      r.at += 4;
      append_utf8(out, code);
      return true;
    }
    default: return r.fail("bad escape");
  }
}

// Appends to out and doesn't clear it, so callers pass an empty string. White space is skipped
// only before the opening quote; inside the string each character counts.
bool read_string(JsonReader& r, std::string& out) {
  if (!r.take('"')) return r.fail("expected a string");
  for (;;) {
    if (r.at >= r.text.size()) return r.fail("unfinished string");
    const char ch = r.text[r.at++];
    if (ch == '"') return true;
    // Plain char may be signed, which would make the bytes of UTF-8 letters negative and thus less
    // than 0x20. The cast lets them through unchanged.
    if (static_cast<unsigned char>(ch) < 0x20) return r.fail("control character in a string");
    if (ch != '\\') {
      out += ch;
    } else if (!read_escape(r, out)) {
      return false;
    }
  }
}

// Moves on only when the whole word matches, so after a false the next word can be tried at the
// same place. The place must not lie beyond the end of the text, where substr throws; read_value
// has checked that.
bool read_word(JsonReader& r, std::string_view word) {
  if (r.text.substr(r.at, word.size()) != word) return false;
  r.at += word.size();
  return true;
}

// A number as JSON writes it; its text is kept as written.
bool read_number(JsonReader& r, std::string& out) {
  const std::size_t start = r.at;
  // In range because read_value has made sure that a character is left.
  const char first = r.text[r.at];
  if (first != '-' && (first < '0' || first > '9')) return r.fail("expected a value");
  // The conversion only finds where the number ends. Keeping the text preserves long integers:
  // 9007199254740993 would become 9007199254740992 as a double. run_integer converts the text
  // later.
  double ignored = 0;
  const auto [end, ec] = std::from_chars(r.text.data() + r.at, r.text.data() + r.text.size(), ignored);
  // Also refuses a number too large for a double, such as 1e999.
  if (ec != std::errc()) return r.fail("expected a value");
  r.at = static_cast<std::size_t>(end - r.text.data());
  out = std::string(r.text.substr(start, r.at - start));
  return true;
}

// Starts after the opening bracket, which read_value has consumed. A list in the list fails, as
// read_string accepts nothing but a string.
bool read_strings(JsonReader& r, std::vector<std::string>& items) {
  if (r.take(']')) return true;
  // A comma always calls for another string, so ["a",] is refused while [] has returned above.
  do {
    std::string item;
    if (!read_string(r, item)) return false;
    items.push_back(std::move(item));
  } while (r.take(','));
  return r.expect(']');
}

// The first character decides the kind. Whatever is no string, list or known word is tried as a
// number, whose reader reports the error.
bool read_value(JsonReader& r, RunValue& v) {
  r.skip_space();
  if (r.at >= r.text.size()) return r.fail("expected a value");
  const char ch = r.text[r.at];
  // The quote is only looked at here, since read_string takes it itself; the bracket below has to
  // be stepped over before read_strings.
  if (ch == '"') {
    v.kind = RunValue::kString;
    return read_string(r, v.text);
  }
  if (ch == '[') {
    ++r.at;
    v.kind = RunValue::kStrings;
    return read_strings(r, v.items);
  }
  // Nothing checks what follows the word: "nullx" reads as null, and parse_run_record then fails
  // on the x, where it wants a comma or a closing brace.
  if (read_word(r, "null")) {
    v.kind = RunValue::kNull;
    return true;
  }
  for (const char* word : {"true", "false"}) {
    if (read_word(r, word)) {
      v.kind = RunValue::kBoolean;
      v.text = word;
      return true;
    }
  }
  v.kind = RunValue::kNumber;
  return read_number(r, v.text);
}

// The fields the report reads, with the kind each must have (or null).
struct FieldKind {
  std::string_view key;
  RunValue::Kind kind;
};
// Fields outside this list may hold any value the parser can read. A seed written as "42" in
// quotes is refused, because its kind would be kString.
constexpr FieldKind kUsedFields[] = {
    {"version", RunValue::kString},     {"command_line", RunValue::kStrings}, {"working_directory", RunValue::kString},
    {"started", RunValue::kString},     {"ended", RunValue::kString},         {"seed", RunValue::kNumber},
    {"seed_source", RunValue::kString}, {"outcome", RunValue::kString},       {"signal", RunValue::kString},
    {"last_iteration", RunValue::kNumber}, {"exit_status", RunValue::kNumber}, {"message", RunValue::kString}};

// Looks each key up through run_field, so for a repeated key it checks the same entry that the
// report will read.
Status check_kinds(const RunRecord& record, const std::string& file_name) {
  for (const FieldKind& f : kUsedFields) {
    const RunValue* v = run_field(record, f.key);
    // A missing or null field comes back as nullptr and passes: every field is optional.
    if (v != nullptr && v->kind != f.kind) {
      return Status::error(kExitFailure, file_name + ": \"" + std::string(f.key) + "\" holds a value of the wrong kind");
    }
  }
  return Status::ok();
}

bool needs_quotes(const std::string& arg) {
  // Without quotes an empty argument would vanish from the command line.
  if (arg.empty()) return true;
  for (const char ch : arg) {
    if (ch == ' ' || ch == '\'' || ch == '"' || ch == '\\' || ch == '$' || ch == '`' || ch == '*' || ch == '?' ||
        ch == '\t' || ch == '\n' || ch == ';' || ch == '&' || ch == '|' || ch == '<' || ch == '>' || ch == '(' ||
        ch == ')') {
      return true;
    }
  }
  return false;
}

std::string shell_word(const std::string& arg) {
  if (!needs_quotes(arg)) return arg;
  std::string out = "'";
  // A single quote can't be escaped inside single quotes, so the quoted part is closed, an escaped
  // quote added and a new part opened: it's becomes 'it'\''s'.
  for (const char ch : arg) out += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return out + "'";
}

}  // namespace

std::string run_record_path(const std::string& input_name) { return input_name + ".run.json"; }

// Either fills out with the whole object or leaves it empty and returns an error. The strings are
// copied into out, so text need not outlive the call.
Status parse_run_record(std::string_view text, const std::string& file_name, RunRecord& out) {
  out = RunRecord{};
  JsonReader r;
  r.text = text;
  bool ok = r.expect('{');
  // An empty object is accepted and gives a record in which every field is missing.
  if (ok && !r.take('}')) {
    do {
      std::pair<std::string, RunValue> field;
      ok = read_string(r, field.first) && r.expect(':') && read_value(r, field.second);
      // Repeated keys are all kept; run_field chooses among them.
      if (ok) out.fields.push_back(std::move(field));
    } while (ok && r.take(','));
    ok = ok && r.expect('}');
  }
  r.skip_space();
  // White space after the closing brace, such as a final newline, has been skipped and is no
  // error.
  if (ok && r.at < r.text.size()) ok = r.fail("text after the object");
  if (!ok) {
    out = RunRecord{};
    return Status::error(kExitFailure, file_name + ": not a run file (" + r.problem + ")");
  }
  // Runs only on a fully read object. command_line_text relies on it, as it uses the list without
  // looking at the kind.
  const Status kinds = check_kinds(out, file_name);
  if (!kinds.is_ok()) out = RunRecord{};
  return kinds;
}

// The pointer leads into the record and holds only as long as the record's fields are left alone.
const RunValue* run_field(const RunRecord& record, std::string_view key) {
  // The last of a key given twice counts, as in most readers of JSON.
  for (auto it = record.fields.rbegin(); it != record.fields.rend(); ++it) {
    // The search ends at the last entry even when it is null: with "seed": 1 followed by "seed":
    // null the seed counts as missing.
    if (it->first == key) return it->second.kind == RunValue::kNull ? nullptr : &it->second;
  }
  return nullptr;
}

// A missing field, a null, another kind and an empty string all give "", so callers can't tell
// them apart.
std::string run_text(const RunRecord& record, std::string_view key) {
  const RunValue* v = run_field(record, key);
  return v != nullptr && v->kind == RunValue::kString ? v->text : std::string();
}

std::optional<long long> run_integer(const RunRecord& record, std::string_view key) {
  const RunValue* v = run_field(record, key);
  if (v == nullptr || v->kind != RunValue::kNumber) return std::nullopt;
  long long n = 0;
  const auto [end, ec] = std::from_chars(v->text.data(), v->text.data() + v->text.size(), n);
  // The whole text must be used up: "3000" gives 3000, but "3e3" and "3.0" stop early and give
  // nullopt. A number too large for long long does so as well.
  if (ec != std::errc() || end != v->text.data() + v->text.size()) return std::nullopt;
  return n;
}

std::string seed_source_text(const RunRecord& record) {
  const std::string source = run_text(record, "seed_source");
  if (source == "clock") return "from the clock";
  if (source == "input") return "from the input";
  if (source.empty()) return "source not recorded";
  // Any other source is shown as it was recorded.
  return "from " + source;
}

// Each part that the file lacks is dropped or said to be not recorded, so an incomplete file still
// gives a readable phrase. An unknown outcome is shown in quotes.
std::string run_end_text(const RunRecord& record) {
  const std::string outcome = run_text(record, "outcome");
  const std::optional<long long> status = run_integer(record, "exit_status");
  const std::string status_text = status ? "exit status " + std::to_string(*status) : "exit status not recorded";
  if (outcome == "finished") return "finished";
  if (outcome == "interrupted") {
    const std::string signal = run_text(record, "signal");
    const std::optional<long long> iteration = run_integer(record, "last_iteration");
    return "interrupted" + (signal.empty() ? std::string() : " by " + signal) +
           (iteration ? " after iteration " + std::to_string(*iteration) : std::string()) + " (" + status_text + ")";
  }
  if (outcome == "failed") {
    const std::string message = run_text(record, "message");
    return "failed (" + status_text + (message.empty() ? std::string() : ": " + message) + ")";
  }
  if (outcome == "running") return "ended without a word (killed?)";
  return outcome.empty() ? "end not recorded" : "\"" + outcome + "\"";
}

std::string command_line_text(const RunRecord& record) {
  const RunValue* v = run_field(record, "command_line");
  if (v == nullptr) return "not recorded";
  std::string text;
  // shell_word returns at least two quotes even for an empty argument, so text is empty only
  // before the first one and no separating blank is lost.
  for (const std::string& arg : v->items) text += (text.empty() ? "" : " ") + shell_word(arg);
  return text;
}

// Always returns two lines. Version, seed and command line say so when they are not recorded,
// while the times and the directory are simply left out.
std::vector<std::string> run_record_lines(const RunRecord& record) {
  const std::string version = run_text(record, "version");
  const std::optional<long long> seed = run_integer(record, "seed");
  const std::string started = run_text(record, "started");
  const std::string ended = run_text(record, "ended");
  std::string run = "Run: hapfine " + (version.empty() ? std::string("(version not recorded)") : version);
  run += ", seed " + (seed ? std::to_string(*seed) : std::string("not recorded")) + " (" + seed_source_text(record) + ")";
  if (!started.empty()) run += ", started " + started;
  if (!ended.empty()) run += ", ended " + ended;
  run += ": " + run_end_text(record);
  std::string command = "Command line: " + command_line_text(record);
  const std::string directory = run_text(record, "working_directory");
  if (!directory.empty()) command += " (in " + directory + ")";
  return {run, command};
}

}  // namespace hapfine::report
