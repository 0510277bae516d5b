// Fuzz target of hapfine-report's readers: any bytes, split into the files a run leaves
// beside its input (the result files, the marker table and the run file), read as the report
// reads them and, when they are accepted, rendered into the page, the JSON summary, the text
// summary and the trace table, all in memory.
#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/marker_table.h"
#include "base/status.h"
#include "fuzz_targets.h"
#include "report/html_report.h"
#include "report/report_command.h"
#include "report/result_io.h"
#include "report/run_record.h"
#include "report/run_results.h"
#include "report/run_summary.h"
#include "report/summary_json.h"
#include "report/trace_table.h"

namespace hapfine::fuzz {

namespace {

using report::ResultText;
using report::ResultTexts;
using report::RunResults;

constexpr const char* kInputName = "input.txt";
constexpr std::size_t kMarkerTablePart = report::kResultFiles.size();
constexpr std::size_t kRunRecordPart = kMarkerTablePart + 1;

// The input holds up to twelve parts, one per file, each ended by this byte except the last:
// the result files in the order of report::kResultFiles (.log .dat .sig .tre .hpf .hap .hin
// .founders.tsv .lineages.tsv .pairs.tsv), then the marker table, then the run file. A part
// the input does not reach is a file that does not exist; an empty part is an empty file.
constexpr char kFileSeparator = '\x1e';

std::vector<std::string_view> split_files(std::string_view bytes) {
  std::vector<std::string_view> parts;
  while (parts.size() < kRunRecordPart) {
    const std::size_t end = bytes.find(kFileSeparator);
    if (end == std::string_view::npos) break;
    parts.push_back(bytes.substr(0, end));
    bytes.remove_prefix(end + 1);
  }
  parts.push_back(bytes);
  return parts;
}

void require_failure_has_message(const Status& status) {
  require(status.exit_status() != kExitOk && !status.text().empty(), "a failure has a message and a status");
}

// The two readers of the convenience files, on their own: the report reaches them only for a
// run whose result files are accepted.
void parse_marker_table_alone(const std::string& name, const std::string& text) {
  std::vector<MarkerRow> rows;
  const Status status = parse_marker_table(name, text, rows);
  if (!status.is_ok()) return require_failure_has_message(status);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    require(rows[i].marker == static_cast<int>(i) + 1 && rows[i].pos_bp >= 0, "markers numbered in order");
  }
}

void parse_run_record_alone(const std::string& name, std::string_view text) {
  report::RunRecord record;
  const Status status = report::parse_run_record(text, name, record);
  if (!status.is_ok()) return require_failure_has_message(status);
  require(!report::run_record_lines(record).empty(), "a run file has lines in the summary");
  (void)report::run_end_text(record);
  (void)report::command_line_text(record);
  (void)report::seed_source_text(record);
}

// What an accepted run promises the page: everything renders, the notes say why a file that
// was there is not used.
void render_accepted_run(const ResultTexts& texts, RunResults& results, const std::vector<std::string_view>& parts) {
  if (parts.size() > kMarkerTablePart) {
    const std::string table = marker_table_path(kInputName);
    report::use_marker_table_text(table, std::string(parts[kMarkerTablePart]), results);
    require(results.marker_table == table, "a table found is named");
    const std::size_t markers = results.log.data ? results.log.data->settings.markers.size() : 0;
    require(results.marker_bp.empty() ? results.marker_bp.size() == results.marker_ids.size()
                                      : results.marker_bp.size() == markers && results.marker_ids.size() == markers,
            "base-pair positions for every marker of the run or none");
  }
  if (parts.size() > kRunRecordPart) {
    report::use_run_record_text(report::run_record_path(kInputName), parts[kRunRecordPart], results);
    require(results.run_record.data.has_value() != !results.run_record.note.empty(),
            "a run file is shown or noted, not both");
  }
  const report::RunSummary summary = report::summarise_run(results);
  require(!report::render_report(results, summary, "fuzz").empty(), "the page has content");
  require(!report::summary_json(results, summary, "fuzz").empty(), "the JSON summary has content");
  require(!report::summary_text(results, summary, report::report_path(kInputName)).empty(), "the summary has text");
  if (results.log.data && results.samples.data) {
    std::string rows;
    const Status trace = report::run_trace_rows(results, texts, 1, rows);
    if (!trace.is_ok()) require_failure_has_message(trace);
  }
}

}  // namespace

bool fuzz_report_accepts(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> parts =
      split_files(std::string_view(reinterpret_cast<const char*>(data), size));
  ResultTexts texts = report::result_file_names(kInputName);
  for (std::size_t i = 0; i < parts.size() && i < report::kResultFiles.size(); ++i) {
    ResultText& file = texts.*report::kResultFiles[i];
    file.exists = true;
    file.text = std::string(parts[i]);
  }
  if (parts.size() > kMarkerTablePart) {
    parse_marker_table_alone(marker_table_path(kInputName), std::string(parts[kMarkerTablePart]));
  }
  if (parts.size() > kRunRecordPart) parse_run_record_alone(report::run_record_path(kInputName), parts[kRunRecordPart]);
  if (!report::any_result_file(texts)) return false;  // the command refuses that before parsing
  RunResults results;
  const Status status = report::parse_run(kInputName, texts, results);
  if (!status.is_ok()) {
    require_failure_has_message(status);
    return false;
  }
  render_accepted_run(texts, results, parts);
  return true;
}

int fuzz_report_one(const std::uint8_t* data, std::size_t size) {
  (void)fuzz_report_accepts(data, size);
  return 0;
}

}  // namespace hapfine::fuzz

#ifdef HAPFINE_FUZZ_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return hapfine::fuzz::fuzz_report_one(data, size);
}
#endif
