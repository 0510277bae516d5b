// Reading result files and writing the report with the C library's streams, so that every
// failure comes back as a Status.
#include "report/result_io.h"

#include <cstdio>
#include <filesystem>

namespace hapfine::report {

namespace {

// The caller sets `name` beforehand and passes an empty `text`, since the bytes read are appended.
// A missing file returns ok with `exists` false, so a caller has to look at `exists` to tell it
// from an empty file.
Status read_whole_file(ResultText& file) {
  std::error_code ec;
  file.exists = std::filesystem::exists(file.name, ec);
  if (!file.exists) return Status::ok();
  // On some platforms fopen succeeds on a directory and only the later read fails, so this test
  // comes first and gives the clearer message.
  if (std::filesystem::is_directory(file.name, ec)) {
    return Status::error(kExitFailure, file.name + " is a directory, not a result file");
  }
  std::FILE* in = std::fopen(file.name.c_str(), "rb");
  if (in == nullptr) return Status::error(kExitFailure, file.name + " can't be read");
  char buffer[1 << 16];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) file.text.append(buffer, got);
  // fread returns 0 both at the end of the file and on an error; only ferror tells them apart, and
  // it has to be asked before fclose ends the stream.
  const bool failed = std::ferror(in) != 0;
  std::fclose(in);
  if (failed) return Status::error(kExitFailure, file.name + " can't be read");
  return Status::ok();
}

// A run file left by another run (copied in with other files, say) would show a seed that
// this run did not use.
Status check_run_record_seed(const RunRecord& record, const std::string& file_name, const RunResults& results) {
  const std::optional<long long> recorded = run_integer(record, "seed");
  const long long logged = results.log.data ? results.log.data->settings.seed : 0;
  const bool from_clock = run_text(record, "seed_source") == "clock";
  // A logged seed of 0 stands for one drawn from the clock, so then the record must name the clock
  // as its source. With 42 in the log a recorded 42 passes and 7 is refused; with 0 in the log a
  // recorded 7 passes only if its source is "clock". A record without a seed passes, as there is
  // nothing to compare.
  if (!recorded || (logged != 0 ? *recorded == logged : from_clock)) return Status::ok();
  return Status::error(kExitFailure, file_name + " is of another run: its seed " + std::to_string(*recorded) +
                                         (from_clock ? " from the clock" : "") + ", the log's " +
                                         (logged != 0 ? std::to_string(logged) : "from the clock"));
}

// Takes a marker table that was read and parsed, or notes why it is not used.
void take_marker_table(const Status& read, const std::vector<MarkerRow>& rows, const std::string& table,
                       RunResults& results) {
  if (read.is_ok()) {
    use_marker_table(rows, table, results);
    return;
  }
  // Line ends are stripped from the message so that the rest of the note continues on the same
  // line.
  std::string why = read.text();
  while (!why.empty() && why.back() == '\n') why.pop_back();
  results.marker_table = table;
  results.marker_table_note = why + ": base-pair positions are not shown.";
}

// Takes the run file's text, once read, or notes why it is not shown.
void take_run_record(Status read, const std::string& file_name, std::string_view text, RunResults& results) {
  // Each step runs only if the one before succeeded, so `read` ends up holding the first failure,
  // which becomes the note. The record is built locally and moved into `results` only after the
  // seed check, so a refused record never reaches the report.
  RunRecord record;
  if (read.is_ok()) read = parse_run_record(text, file_name, record);
  if (read.is_ok()) read = check_run_record_seed(record, file_name, results);
  if (read.is_ok()) {
    results.run_record.data = std::move(record);
    return;
  }
  std::string why = read.text();
  while (!why.empty() && why.back() == '\n') why.pop_back();
  results.run_record.note = why + ": the run's version, command line and seed are not shown.";
}

}  // namespace

Status read_result_texts(const std::string& input_name, ResultTexts& out) {
  out = result_file_names(input_name);
  // The names are filled in first, because read_whole_file opens whatever `name` holds. The first
  // file that can't be read ends the loop, and those after it stay unread.
  for (const auto member : kResultFiles) HAPFINE_TRY(read_whole_file(out.*member));
  return Status::ok();
}

void read_marker_positions(const std::string& input_name, RunResults& results) {
  const std::string table = marker_table_path(input_name);
  std::error_code ec;
  // A missing table, or a directory of that name, returns here without a note; failures from here
  // on leave one.
  if (!std::filesystem::is_regular_file(table, ec)) return;
  std::vector<MarkerRow> rows;
  const Status read = read_marker_table(table, rows);
  take_marker_table(read, rows, table, results);
}

void use_marker_table_text(const std::string& table_name, const std::string& text, RunResults& results) {
  std::vector<MarkerRow> rows;
  const Status parsed = parse_marker_table(table_name, text, rows);
  take_marker_table(parsed, rows, table_name, results);
}

// The seed check compares with `results.log`, so the log has to be in `results` before this call.
void read_run_record(const std::string& input_name, RunResults& results) {
  ResultText file;
  file.name = run_record_path(input_name);
  std::error_code ec;
  // read_whole_file reports ok for a missing file, so without this return its empty text would go
  // on to the parser.
  if (!std::filesystem::exists(file.name, ec)) return;
  const Status read = read_whole_file(file);
  take_run_record(read, file.name, file.text, results);
}

void use_run_record_text(const std::string& file_name, std::string_view text, RunResults& results) {
  take_run_record(Status::ok(), file_name, text, results);
}

bool any_result_file(const ResultTexts& texts) {
  for (const auto member : kResultFiles) {
    if ((texts.*member).exists) return true;
  }
  return false;
}

bool same_file(const std::string& a, const std::string& b) {
  std::error_code ec;
  // Paths are compared by the file they lead to, so links count too. If neither exists, or the
  // comparison fails, the answer is false.
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

Status write_text_file(const std::string& path, const std::string& text) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return Status::error(kExitFailure, path + " can't be written");
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  // fwrite may only fill the stream's buffer, so a full disk can first show when fclose flushes
  // it. The close runs even after a failed write, to release the stream, and both results are
  // tested afterwards.
  const bool closed = std::fclose(out) == 0;
  if (!written || !closed) return Status::error(kExitFailure, path + " can't be written");
  return Status::ok();
}

}  // namespace hapfine::report
