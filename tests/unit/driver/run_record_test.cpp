// The run file's text: UTC times, escaped strings, and the fields of each way a run ends.
#include "driver/run_record.h"

#include <gtest/gtest.h>

#include <string>

namespace hapfine {
namespace {

using std::chrono::seconds;
using std::chrono::system_clock;

TEST(RunRecord, WritesUtcTimesInIso8601) {
  EXPECT_EQ(utc_timestamp(system_clock::time_point{}), "1970-01-01T00:00:00Z");
  // This is the last second of a leap day. The next case is the first second of March 2000, which
  // would come out as 2 March if 2000 were not counted as a leap year.
  EXPECT_EQ(utc_timestamp(system_clock::time_point{seconds{1709251199}}), "2024-02-29T23:59:59Z");
  EXPECT_EQ(utc_timestamp(system_clock::time_point{seconds{951868800}}), "2000-03-01T00:00:00Z");
  // Fractions of a second are dropped, not rounded.
  EXPECT_EQ(utc_timestamp(system_clock::time_point{seconds{59}} + std::chrono::milliseconds{999}),
            "1970-01-01T00:00:59Z");
}

// Returns the whole line of a top-level key, indentation and trailing comma included, or an empty
// string if the key is absent. The search starts with a line end and two spaces, so the same text
// inside a value can't match.
std::string line_of(const std::string& json, const std::string& key) {
  const auto at = json.find("\n  \"" + key + "\": ");
  return at == std::string::npos ? "" : json.substr(at + 1, json.find('\n', at + 1) - at - 1);
}

TEST(RunRecord, EscapesTheCommandLineAndSaysHowTheRunEnded) {
  RunRecord r;
  r.version = "9.9";
  r.command_line = {"hapfine", "a \"b\"\\c\n.txt", std::string("\x01", 1)};
  r.seed = -5;
  r.seed_source = "clock";
  EXPECT_EQ(line_of(run_record_json(r), "command_line"),
            "  \"command_line\": [\"hapfine\", \"a \\\"b\\\"\\\\c\\n.txt\", \"\\u0001\"],");
  EXPECT_EQ(line_of(run_record_json(r), "ended"), "  \"ended\": null,");
  EXPECT_EQ(line_of(run_record_json(r), "outcome"), "  \"outcome\": \"running\",");
  EXPECT_EQ(line_of(run_record_json(r), "exit_status"), "  \"exit_status\": null,");
  // The message is the last field, so no comma may follow it.
  EXPECT_TRUE(run_record_json(r).ends_with("  \"message\": null\n}\n"));

  // Without a path nothing is written, and the end of a run whose start was not written neither.
  ASSERT_TRUE(write_run_start(r).is_ok());
  EXPECT_FALSE(r.written);
  ASSERT_TRUE(write_run_end(r, Status::ok(), 0).is_ok());
  // The status passed above must leave no trace in the record: it still counts as running, and the
  // cases below copy it in that state.
  EXPECT_EQ(r.end, RunEnd::kRunning);

  const struct {
    RunEnd end;
    int signal;
    int exit_status;
    std::string message;
    std::vector<std::string> lines;
  } cases[] = {
      {RunEnd::kFinished, 0, 0, "", {"\"outcome\": \"finished\"", "\"signal\": null", "\"exit_status\": 0"}},
      {RunEnd::kInterrupted, 15, 143, "",
       {"\"outcome\": \"interrupted\"", "\"signal\": \"SIGTERM\"", "\"last_iteration\": 40", "\"exit_status\": 143"}},
      {RunEnd::kFailed, 0, 1, "x.hin can't be opened.", {"\"message\": \"x.hin can't be opened.\"", "\"signal\": null"}},
  };
  // Every case gets last_iteration 40, but only the interrupted one checks it. Its exit status is
  // 128 + 15 = 143, and the signal is written by name, not by number.
  for (const auto& c : cases) {
    RunRecord ended = r;
    ended.end = c.end;
    ended.signal = c.signal;
    ended.last_iteration = 40;
    ended.exit_status = c.exit_status;
    ended.message = c.message;
    const std::string json = run_record_json(ended);
    for (const std::string& line : c.lines) EXPECT_NE(json.find("\n  " + line), std::string::npos) << line << json;
  }
}

}  // namespace
}  // namespace hapfine
