// The run file as the report reads it: the program's own file parsed field by field, every
// malformed text refused with the file and the byte named, the words for each way a run
// ends, and what the text summary, the JSON and the page make of it.
#include "report/run_record.h"

#include <gtest/gtest.h>

#include <string>

#include "report/html_report.h"
#include "report/run_summary.h"
#include "report/summary_json.h"
#include "report_fixtures.h"

namespace hapfine::report {
namespace {

using testing::fixture_results;
using testing::replaced;

// Pins how the text of a run file becomes a RunRecord and how that record is worded for a reader.
// Most tests start from kClockRun, swap single values in its text, and pass the result through
// parse_run_record. The record is then looked up by field name, turned into sentences about the
// seed and the ending, or attached to fixture results and sent through the text summary, the JSON
// and the page. A record is attached only if it belongs to the same run as the log, and the log's
// seed decides that. Expected strings are compared literally, so a change of wording in the report
// has to be made here too.
bool contains(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// A run file as hapfine writes it, of a run seeded from the clock and interrupted.
const std::string kClockRun =
    "{\n"
    "  \"program\": \"hapfine\",\n"
    "  \"version\": \"1.1.0\",\n"
    "  \"command_line\": [\"hapfine\", \"--threads=2\", \"my input.txt\"],\n"
    "  \"working_directory\": \"/data/run \\\"1\\\"\",\n"
    "  \"input\": \"my input.txt\",\n"
    "  \"started\": \"2026-01-31T12:00:00Z\",\n"
    "  \"ended\": \"2026-01-31T12:05:09Z\",\n"
    "  \"seed\": -123456,\n"
    "  \"seed_source\": \"clock\",\n"
    "  \"sampler\": \"explore\",\n"
    "  \"threads\": 2,\n"
    "  \"companions\": 8,\n"
    "  \"founders\": true,\n"
    "  \"expected_lineages\": 2.5,\n"
    "  \"outcome\": \"interrupted\",\n"
    "  \"signal\": \"SIGINT\",\n"
    "  \"last_iteration\": 3012,\n"
    "  \"exit_status\": 130,\n"
    "  \"message\": null\n"
    "}\n";

// Parses text that must be valid. EXPECT is used because gtest's ASSERT macros need a function
// returning void, so after a failed parse the caller still gets a record and its own checks run on
// whatever that holds.
RunRecord parsed(const std::string& text) {
  RunRecord record;
  const Status status = parse_run_record(text, "input.txt.run.json", record);
  EXPECT_TRUE(status.is_ok()) << status.text();
  return record;
}

// kClockRun with one field's value replaced.
std::string with_field(const std::string& key, const std::string& value) {
  // The value is pasted in as raw JSON, so a string has to bring its own quotes: "\"--seed\"" for
  // a string, "-7" for a number. The key must occur in kClockRun.
  std::string text = kClockRun;
  // Searching with both quotes and the colon keeps "seed" from matching "seed_source".
  const auto at = text.find("\"" + key + "\": ");
  EXPECT_NE(at, std::string::npos) << key;
  // The 4 covers two quotes, the colon and the space: for seed, 4 + 4 skips the eight characters
  // before the value.
  const auto from = at + key.size() + 4;
  auto to = text.find('\n', from);
  // The comma stays outside the replaced range, so the text remains valid JSON. The last field,
  // message, has no comma, and there the range runs up to the line break.
  if (text[to - 1] == ',') --to;
  return text.replace(from, to - from, value);
}

TEST(ReportRunRecord, ReadsTheProgramsFileFieldByField) {
  const RunRecord record = parsed(kClockRun);
  // All 19 keys of kClockRun count, message included although its value is null. ASSERT stops the
  // test here because front() on an empty vector would be undefined.
  ASSERT_EQ(record.fields.size(), 19u);
  EXPECT_EQ(record.fields.front().first, "program");
  EXPECT_EQ(run_text(record, "working_directory"), "/data/run \"1\"");
  EXPECT_EQ(run_integer(record, "seed"), -123456);
  // An array's strings are kept in items, while a single value is kept as characters in text, as
  // the next two checks show for true and 2.5.
  EXPECT_EQ(run_field(record, "command_line")->items,
            (std::vector<std::string>{"hapfine", "--threads=2", "my input.txt"}));
  EXPECT_EQ(run_field(record, "founders")->text, "true");
  EXPECT_EQ(run_field(record, "expected_lineages")->text, "2.5");
  EXPECT_EQ(run_field(record, "message"), nullptr);  // null reads as missing
  // A number with a fraction is not cut down to 2; asking for it as an integer gives no value.
  EXPECT_EQ(run_integer(record, "expected_lineages"), std::nullopt);
  // An argument containing a space is put in single quotes so that the command line can be read
  // back word by word; the other arguments stay bare. The directory appears with its JSON escapes
  // already resolved.
  EXPECT_EQ(run_record_lines(record),
            (std::vector<std::string>{
                "Run: hapfine 1.1.0, seed -123456 (from the clock), started 2026-01-31T12:00:00Z, ended "
                "2026-01-31T12:05:09Z: interrupted by SIGINT after iteration 3012 (exit status 130)",
                "Command line: hapfine --threads=2 'my input.txt' (in /data/run \"1\")"}));
  // Escapes, an empty object and unknown keys of a later version.
  EXPECT_EQ(run_text(parsed("{\"message\": \"a\\tb\\u00e9\\/\"}"), "message"), "a\tb\xc3\xa9/");
  // White space around the object is accepted, and an object without fields is valid.
  EXPECT_TRUE(parsed(" {} ").fields.empty());
  // An empty array under an unknown key must not stop the parser from reaching the field after it.
  EXPECT_EQ(run_text(parsed("{\"later\": [], \"version\": \"2.0\"}"), "version"), "2.0");
}

TEST(ReportRunRecord, RefusesMalformedTextNamingTheFileAndTheByte) {
  // Bytes are counted from 1. In {"seed" -1} the brace is byte 1, the key with its quotes bytes 2
  // to 7 and the space byte 8, so the missing colon is reported at 9. When the text ends too early
  // the byte is one past the end: {"seed": -1 has 11 characters and gives 12. A bad escape letter
  // or a control character is reported at the byte after it, as with \q, whose q is byte 9 and
  // whose message says 10.
  const struct {
    std::string text;
    std::string problem;
  } cases[] = {
      {"", "expected '{' at byte 1"},
      {"[1]", "expected '{' at byte 1"},
      {"{", "expected a string at byte 2"},
      {"{\"seed\" -1}", "expected ':' at byte 9"},
      {"{\"seed\": }", "expected a value at byte 10"},
      {"{\"seed\": -1", "expected '}' at byte 12"},
      {"{\"a\": {\"b\": 1}}", "expected a value at byte 7"},
      {"{\"a\": [1]}", "expected a string at byte 8"},
      {"{\"a\": \"open}", "unfinished string at byte 13"},
      {"{\"a\": \"\\q\"}", "bad escape at byte 10"},
      {"{\"a\": \"\\u12\"}", "bad \\u escape at byte 10"},
      {"{\"a\": \"tab\there\"}", "control character in a string at byte 12"},
      {"{\"a\": nan}", "expected a value at byte 7"},
      {"{\"a\": +1}", "expected a value at byte 7"},
      {"{\"a\": tru}", "expected a value at byte 7"},
      {"{} {}", "text after the object at byte 4"},
  };
  for (const auto& c : cases) {
    RunRecord record;
    // A field left from earlier use shows that a refused parse empties the record instead of
    // leaving old values in it.
    record.fields.push_back({"left", {}});
    const Status status = parse_run_record(c.text, "input.txt.run.json", record);
    EXPECT_EQ(status.text(), "input.txt.run.json: not a run file (" + c.problem + ")\n") << c.text;
    EXPECT_TRUE(record.fields.empty()) << c.text;
  }
  // Well formed, but a field the report reads holds a value of the wrong kind.
  for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
           {"seed", "\"-7\""}, {"command_line", "\"hapfine input.txt\""}, {"outcome", "1"}, {"version", "true"}}) {
    // These texts pass the JSON grammar, so the message names the field instead of a byte. The
    // seed in quotes is refused although its characters form a number.
    RunRecord record;
    EXPECT_EQ(parse_run_record(with_field(key, value), "input.txt.run.json", record).text(),
              "input.txt.run.json: \"" + key + "\" holds a value of the wrong kind\n");
  }
}

// The run file's text as found beside the input: shown when it parses and is of this run,
// else a note, as read_run_record does with the file.
TEST(ReportRunRecord, TakesTheRunFileFromItsTextOrNotesWhyNot) {
  // The fixture's log has seed -7, so giving the record the same seed makes it a record of this
  // run; kClockRun unchanged, with -123456, belongs to another.
  const std::string this_run = with_field("seed", "-7");
  const std::string suffix = ": the run's version, command line and seed are not shown.";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {replaced(this_run, "\"clock\"", "\"input\""), ""},
      {kClockRun, "r.json is of another run: its seed -123456 from the clock, the log's -7" + suffix},
      {"", "r.json"},
  };
  for (const auto& [text, note] : cases) {
    RunResults r = fixture_results("two_chains");
    use_run_record_text("r.json", text, r);
    // A record is kept exactly when no note is expected.
    EXPECT_EQ(r.run_record.data.has_value(), note.empty()) << text;
    // The expected note is a beginning, since for the empty text the parser's own message stands
    // between the file name and the common ending.
    EXPECT_TRUE(r.run_record.note.starts_with(note)) << r.run_record.note;
    EXPECT_TRUE(note.empty() || r.run_record.note.ends_with(suffix)) << r.run_record.note;
  }
}

TEST(ReportRunRecord, SaysHowTheRunEnded) {
  // The first five members are raw JSON values, so null is written without quotes and strings
  // carry theirs.
  const struct {
    std::string outcome, signal, last_iteration, exit_status, message;
    std::string text;
  } cases[] = {
      {"\"finished\"", "null", "null", "0", "null", "finished"},
      {"\"interrupted\"", "\"SIGTERM\"", "77", "143", "null", "interrupted by SIGTERM after iteration 77 (exit status 143)"},
      {"\"failed\"", "null", "null", "1", "\"input.txt.hin can't be opened.\"",
       "failed (exit status 1: input.txt.hin can't be opened.)"},
      {"\"running\"", "null", "null", "null", "null", "ended without a word (killed?)"},
      {"\"paused\"", "null", "null", "null", "null", "\"paused\""},
  };
  for (const auto& c : cases) {
    std::string text = with_field("outcome", c.outcome);
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"signal", c.signal}, {"last_iteration", c.last_iteration}, {"exit_status", c.exit_status},
             {"message", c.message}}) {
      // Each position is looked up again because the earlier replacements shift the text. Stopping
      // at the first comma or line break works because the old values of these four fields contain
      // neither.
      const auto at = text.find("\"" + key + "\": ") + key.size() + 4;
      text.replace(at, text.find_first_of(",\n", at) - at, value);
    }
    // An outcome the report has no words for is shown as it stands, in quotes. A file still saying
    // "running" means the program never recorded an end.
    EXPECT_EQ(run_end_text(parsed(text)), c.text) << c.outcome;
  }
  EXPECT_EQ(seed_source_text(parsed(with_field("seed_source", "\"--seed\""))), "from --seed");
  EXPECT_EQ(seed_source_text(parsed(with_field("seed_source", "\"input\""))), "from the input");
}

// The fixture's log has the fixed seed -7; as a run seeded from the clock it says 0.
RunResults clock_run(bool with_run_file) {
  // The log carries the seed twice, as a parsed setting and as a captioned entry, and both must
  // say 0 for the results to agree with themselves. The record is then set directly, without the
  // comparison of seeds that use_run_record_text makes.
  RunResults r = fixture_results("two_chains");
  r.log.data->settings.seed = 0;
  for (LogEntry& entry : r.log.data->entries) {
    if (entry.caption == "Fixed random seed?") entry.values = {"0"};
  }
  if (with_run_file) r.run_record.data = parsed(kClockRun);
  return r;
}

TEST(ReportRunRecord, TextAndJsonWithAndWithoutARunFile) {
  const RunResults with = clock_run(true);
  const std::string text = summary_text(with, summarise_run(with), "input.txt.html");
  // The two run lines belong between the line naming the report and the one on units.
  EXPECT_TRUE(contains(text, "written to input.txt.html\nRun: hapfine 1.1.0, seed -123456 (from the clock), started "
                             "2026-01-31T12:00:00Z, ended 2026-01-31T12:05:09Z: interrupted by SIGINT after "
                             "iteration 3012 (exit status 130)\nCommand line: hapfine --threads=2 'my input.txt' (in "
                             "/data/run \"1\")\nLocations are in Morgans"))
      << text;
  const std::string json = summary_json(with, summarise_run(with), "1.2.3");
  EXPECT_TRUE(contains(json, "  \"seed\": -123456,\n")) << json;
  EXPECT_TRUE(contains(json, "  \"run\": {\n    \"program\": \"hapfine\",\n    \"version\": \"1.1.0\",\n"
                             "    \"command_line\": [\"hapfine\", \"--threads=2\", \"my input.txt\"],\n"
                             "    \"working_directory\": \"/data/run \\\"1\\\"\",\n"))
      << json;
  // The null message reads as missing through run_field, yet the JSON still writes it, and true
  // and 2.5 stay unquoted.
  EXPECT_TRUE(contains(json, "    \"founders\": true,\n    \"expected_lineages\": 2.5,\n"
                             "    \"outcome\": \"interrupted\",\n    \"signal\": \"SIGINT\",\n"
                             "    \"last_iteration\": 3012,\n    \"exit_status\": 130,\n    \"message\": null\n  },\n"
                             "  \"version\": \"1.2.3\"\n}\n"))
      << json;
  const std::string page = render_report(with, summarise_run(with), "1.2.3");
  // The row keeps the log's 0 and adds the seed really used. The option is given without the minus
  // sign: seed -123456 is repeated by --seed 123456.
  EXPECT_TRUE(contains(page, "<th>Fixed random seed?</th><td><span class=\"alleles\">0</span> (from the clock: this "
                             "run used seed -123456, as input.txt.run.json records; --seed 123456 repeats it)</td>"))
      << page;
  // The single quotes around the argument must be escaped for HTML.
  EXPECT_TRUE(contains(page, "<p>Command line: hapfine --threads=2 &#39;my input.txt&#39; (in /data/run "))
      << page;

  const RunResults without = clock_run(false);
  const std::string plain = summary_text(without, summarise_run(without), "input.txt.html");
  EXPECT_FALSE(contains(plain, "Run: ")) << plain;
  EXPECT_FALSE(contains(plain, "Command line: ")) << plain;
  const std::string bare = summary_json(without, summarise_run(without), "1.2.3");
  // Without a run file the seed drawn from the clock is unknown, so the JSON says null and not the
  // log's 0.
  EXPECT_TRUE(contains(bare, "  \"seed\": null,\n")) << bare;
  EXPECT_TRUE(contains(bare, "  \"run\": null,\n  \"version\": \"1.2.3\"\n}\n")) << bare;
  EXPECT_TRUE(contains(render_report(without, summarise_run(without), "1.2.3"),
                       "<th>Fixed random seed?</th><td><span class=\"alleles\">0</span></td>"));

  // A fixed seed stays the log's, with or without a run file.
  RunResults fixed = fixture_results("two_chains");
  // The log's settings are left alone here, so -7 comes with a record that agrees with it.
  fixed.run_record.data = parsed(with_field("seed", "-7"));
  EXPECT_TRUE(contains(summary_json(fixed, summarise_run(fixed), "1"), "  \"seed\": -7,\n"));
}

}  // namespace
}  // namespace hapfine::report
