// Writing the run file.
#include "driver/run_record.h"

#include <cstdio>

#include "base/atomic_file.h"
#include "base/text_output.h"

namespace hapfine {

namespace {

// Turns a run record into JSON text and writes it at the start and at the end of a run.
// write_run_start stamps the time and sets `written` only after the file is in place;
// write_run_end relies on that flag, fills in the ending fields and rewrites the whole file. Both
// go through run_record_json, which picks null or a value for the ending fields mostly from `end`,
// so `end` has to be set before the text is built.
std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (const char ch : text) {
    // Where char is signed, a byte such as 0xC3 would be negative and pass the `< 0x20` test
    // below. The unsigned copy prevents that, so the bytes of UTF-8 text go through unchanged.
    const auto c = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (ch == '\n') {
      out += "\\n";
    } else if (ch == '\t') {
      out += "\\t";
    } else if (c < 0x20) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", c);
      out += code;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

std::string json_string_or_null(const std::string& text) { return text.empty() ? "null" : json_string(text); }

const char* end_name(RunEnd end) {
  switch (end) {
    case RunEnd::kRunning: return "running";
    case RunEnd::kFinished: return "finished";
    case RunEnd::kInterrupted: return "interrupted";
    case RunEnd::kFailed: return "failed";
  }
  return "running";
}

std::string signal_name(int signal) {
  if (signal == 2) return "SIGINT";
  if (signal == 15) return "SIGTERM";
  return "signal " + std::to_string(signal);
}

// The message as standard output shows it, without its final line break.
std::string without_final_newline(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace

std::string run_record_path(const std::string& input) { return input + ".run.json"; }

std::string utc_timestamp(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  // floor rounds to the earlier second and day, also before 1970, so the time of day is never
  // negative. For example, 90061 seconds after the epoch is day 1 with 3661 seconds left:
  // 1970-01-02T01:01:01Z.
  const auto seconds = floor<std::chrono::seconds>(when);
  const auto day = floor<days>(seconds);
  const year_month_day date{day};
  const hh_mm_ss time{seconds - day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

std::string run_record_json(const RunRecord& r) {
  const bool interrupted = r.end == RunEnd::kInterrupted;
  const bool ended = r.end != RunEnd::kRunning;
  std::string command_line = "[";
  for (std::size_t k = 0; k < r.command_line.size(); ++k) {
    if (k > 0) command_line += ", ";
    command_line += json_string(r.command_line[k]);
  }
  command_line += "]";
  std::string out = "{\n";
  // `value` is inserted as it stands, so text must come through json_string first. JSON allows no
  // comma after the final member: a key added after "message" has to take over the `last`
  // argument.
  const auto key = [&out](const char* name, const std::string& value, bool last = false) {
    out += std::string("  \"") + name + "\": " + value + (last ? "\n" : ",\n");
  };
  key("program", json_string("hapfine"));
  key("version", json_string(r.version));
  key("command_line", command_line);
  key("working_directory", json_string(r.working_directory));
  key("input", json_string(r.input));
  key("started", json_string(r.started));
  key("ended", json_string_or_null(r.ended));
  key("seed", std::to_string(r.seed));
  key("seed_source", json_string(r.seed_source));
  key("sampler", json_string(r.explore ? "explore" : "default"));
  key("threads", std::to_string(r.threads));
  key("companions", std::to_string(r.companions));
  key("founders", r.founders ? "true" : "false");
  key("expected_lineages", r.founders ? format_general(r.expected_lineages, 6) : "null");
  key("outcome", json_string(end_name(r.end)));
  key("signal", interrupted ? json_string(signal_name(r.signal)) : "null");
  key("last_iteration", interrupted ? std::to_string(r.last_iteration) : "null");
  key("exit_status", ended ? std::to_string(r.exit_status) : "null");
  // A failure with an empty message also gives null.
  key("message", r.end == RunEnd::kFailed ? json_string_or_null(r.message) : "null", true);
  return out + "}\n";
}

Status write_run_start(RunRecord& record) {
  if (record.path.empty()) return Status::ok();
  record.started = utc_timestamp(std::chrono::system_clock::now());
  HAPFINE_TRY(write_file_atomically(record.path, run_record_json(record)));
  record.written = true;
  return Status::ok();
}

Status write_run_end(RunRecord& record, const Status& status, int exit_status) {
  if (!record.written) return Status::ok();
  record.ended = utc_timestamp(std::chrono::system_clock::now());
  // A failure takes precedence over a signal: a run that was interrupted and then failed to write
  // its files is recorded as "failed", with null for the signal and the last iteration.
  if (!status.is_ok()) {
    record.end = RunEnd::kFailed;
    record.exit_status = status.exit_status();
    record.message = without_final_newline(status.text());
  } else {
    record.end = record.signal != 0 ? RunEnd::kInterrupted : RunEnd::kFinished;
    record.exit_status = exit_status;
  }
  return write_file_atomically(record.path, run_record_json(record));
}

}  // namespace hapfine
