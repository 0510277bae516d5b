// The command line and the job: file reading, parsing, rendering and writing in that order,
// each step stopping at the first failure.
#include "report/report_command.h"

#include <string_view>
#include <vector>

#include "report/combine_runs.h"
#include "report/html_report.h"
#include "report/result_io.h"
#include "report/run_completeness.h"
#include "report/run_results.h"
#include "report/run_summary.h"
#include "report/summary_json.h"
#include "report/trace_table.h"

namespace hapfine::report {

// Command starts as kUsageError, so every early return on a bad argument needs only to set
// `problem`; the kind changes only for help, for version, or once the names have been checked
// after the loop. Arguments are taken left to right and the first decisive one ends the parse:
// `--help --bogus` gives the help, `--bogus --help` the usage error.
Command parse_command_line(int argc, const char* const* argv) {
  Command cmd;
  std::vector<std::string_view> names;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      cmd.kind = CommandKind::kHelp;
      return cmd;
    }
    if (arg == "--version") {
      cmd.kind = CommandKind::kVersion;
      return cmd;
    }
    if (arg == "--json") {
      cmd.json = true;
    } else if (arg == "--trace") {
      cmd.trace = true;
    } else if (arg == "--combine") {
      if (cmd.combine) {
        cmd.problem = "--combine given twice";
        return cmd;
      }
      // Set before the name is checked, so that a missing name still makes usage_line show the
      // --combine form.
      cmd.combine = true;
      const std::string_view name = i + 1 < argc ? std::string_view(argv[i + 1]) : std::string_view();
      // An option in the place of the name is refused rather than taken as the name: `--combine
      // --json a b` is an error, not a report called "--json". A lone "-" passes as a name.
      if (name.empty() || (name.size() > 1 && name.front() == '-')) {
        cmd.problem = "--combine needs the name of the combined report";
        return cmd;
      }
      cmd.input_name = std::string(name);
      // Steps over the name just taken; without this the loop would count it as the first run.
      ++i;
    } else if (arg.size() > 1 && arg.front() == '-') {
      cmd.problem = "unknown option " + std::string(arg);
      return cmd;
    } else {
      names.push_back(arg);
    }
  }
  // The names are judged only after the whole line is read, so options may stand anywhere: `a b
  // --combine all --json` gives the name "all" and the runs a and b, in that order.
  if (cmd.combine) {
    if (names.size() < 2) {
      cmd.problem = "--combine needs two runs or more, got " + std::to_string(names.size());
      return cmd;
    }
    cmd.kind = CommandKind::kCombine;
    cmd.runs.assign(names.begin(), names.end());
  } else if (names.empty()) {
    cmd.problem = "no input file given";
  } else if (names.size() > 1) {
    cmd.problem = "one input file expected, got " + std::to_string(names.size()) + " arguments";
  } else {
    cmd.kind = CommandKind::kReport;
    cmd.input_name = std::string(names.front());
  }
  return cmd;
}

// The file suffixes and exit statuses are spelled out here as plain text, so a change to
// report_path or kExitUsage has to be repeated in this text.
std::string usage_text() {
  return "Usage: hapfine-report INPUTFILE\n"
         "       hapfine-report --json INPUTFILE\n"
         "       hapfine-report --trace INPUTFILE\n"
         "       hapfine-report --combine NAME RUN1 RUN2 ... [--json] [--trace]\n"
         "       hapfine-report --help | --version\n"
         "\n"
         "Turns the result files of a finished hapfine run on INPUTFILE into one self-contained\n"
         "page, INPUTFILE.html (open it in any browser, no network needed), and prints its summary:\n"
         "where the mutation lies, how old it is, and whether the chains agree.\n"
         "\n"
         "  --json  also write INPUTFILE.summary.json: the estimates, the diagnostics of the draws\n"
         "          and the verdict, for scripts\n"
         "  --trace also write INPUTFILE.trace.tsv: the sample trace after burn-in, one row per\n"
         "          chain and iteration, with the columns chain, iteration, location, age,\n"
         "          log_posterior and log_likelihood (values as in INPUTFILE.dat), for trace\n"
         "          viewers and data-frame libraries; with --combine, NAME.trace.tsv of every run's\n"
         "          chains, numbered on in order\n"
         "  --combine NAME RUN1 RUN2 ...\n"
         "          combine finished runs of one input made with different seeds (each RUN an\n"
         "          input file with its result files beside it) into NAME.html (and NAME.summary.json):\n"
         "          the chains of RUN1 first, then those of RUN2, and so on. Refused, with nothing\n"
         "          written, unless the runs have the same data and settings and no fixed seed twice\n"
         "\n"
         "Reads, beside INPUTFILE, whichever of these exist:\n"
         "  INPUTFILE.log  run log: parameters, marker map, chains, burn-in\n"
         "  INPUTFILE.dat  sample trace of every chain and the convergence statistic\n"
         "  INPUTFILE.sig  histograms of the mutation location, one per chain\n"
         "  INPUTFILE.tre  histograms of the mutation age, one per chain\n"
         "  INPUTFILE.hpf  haplotype tally over the sampling iterations\n"
         "  INPUTFILE.hap  haplotypes of the final genealogy\n"
         "  INPUTFILE.hin  haplotype tallies per individual\n"
         "  INPUTFILE.run.json  the run's version, command line, seed (also one from the clock),\n"
         "                 times and end: shown when present; one that can't be read is a note\n"
         "The run must have left .log, .dat, .sig and .tre, none empty (.sig and .tre may be, for\n"
         "a run interrupted in its burn-in) or cut short, and its summaries must be those of the\n"
         "run that wrote the trace; otherwise the report is refused, naming the file. A missing\n"
         "haplotype file leaves its section out, with a note saying why.\n"
         "\n"
         "Locations are in Morgans, the map units of the input file; ages in generations.\n"
         "Exit status: 0 when the report is written, 1 for a malformed or unreadable result file\n"
         "(or one holding values no run writes, named by file and line), a run whose files are\n"
         "missing, empty or cut short, runs that can't be combined or a report that can't be\n"
         "written, 2 for a wrong command line.\n";
}

// Goes by the `combine` flag and not by the kind, which is still kUsageError when this line is
// printed.
std::string usage_line(const Command& cmd) {
  return cmd.combine ? "Usage: hapfine-report --combine NAME RUN1 RUN2 ... [--json] [--trace] (see --help)\n"
                     : "Usage: hapfine-report INPUTFILE (see --help)\n";
}

std::string version_text() {
  return std::string("hapfine-report ") + HAPFINE_VERSION + "\n";
}

// The suffix is added to the whole name and replaces no extension: "data.txt" gives
// "data.txt.html".
std::string report_path(const std::string& input_name) {
  return input_name + ".html";
}

// The check for cut summaries needs only the raw texts and comes first, so a cut file is refused
// before parsing starts. The completeness check comes last because it also needs the parsed
// results.
Status parse_run(const std::string& input_name, const ResultTexts& texts, RunResults& results) {
  HAPFINE_TRY(check_summaries_not_cut(texts));
  HAPFINE_TRY(parse_results(input_name, texts, results));
  return check_complete_run(texts, results);
}

Status run_trace_rows(const RunResults& results, const ResultTexts& texts, int first_chain, std::string& rows) {
  // Both parts must have been parsed: the log's data is dereferenced below for the layout and the
  // burn-in. The note of the missing part becomes the reason in the message.
  if (!results.log.data) return Status::error(kExitFailure, "no trace table: " + results.log.note);
  if (!results.samples.data) return Status::error(kExitFailure, "no trace table: " + results.samples.note);
  const LoggedSettings& settings = results.log.data->settings;
  const SampleLayout layout{settings.chains, settings.acceptance_stored, settings.founders};
  return append_trace_rows(texts.samples.text, texts.samples.name, layout, settings.burn_in, first_chain, rows);
}

namespace {

// Fills both the parsed results and the raw texts; the caller keeps the texts because the trace
// table is made from them later.
Status read_run(const std::string& input_name, RunResults& results, ResultTexts& texts) {
  HAPFINE_TRY(read_result_texts(input_name, texts));
  if (!any_result_file(texts)) {
    return Status::error(kExitFailure, "no result files of " + input_name + " found (looked for " + input_name +
                                           ".log, .dat, .sig, .tre, .hpf, .hap and .hin)");
  }
  HAPFINE_TRY(parse_run(input_name, texts, results));
  // Neither of these calls can end the read: once parse_run has succeeded, read_run returns ok.
  read_marker_positions(input_name, results);
  read_run_record(input_name, results);
  return Status::ok();
}

// `runs` and `texts` run in parallel, entry i of both being the same run, and there must be at
// least one. The whole table is built in memory, so a run that fails leaves no partial trace file.
Status write_trace(const std::string& name, const std::vector<const RunResults*>& runs,
                   const std::vector<ResultTexts>& texts) {
  // Runs combine only with the same settings, so the first run's log says which columns all have.
  SampleLayout layout;
  layout.founders = runs.front()->log.data && runs.front()->log.data->settings.founders;
  std::string table = trace_table_header(layout);
  int first_chain = 1;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    HAPFINE_TRY(run_trace_rows(*runs[i], texts[i], first_chain, table));
    // Chain numbers carry on across runs: with runs of 3 and 2 chains the second starts at 4. The
    // log's data is there to read, since run_trace_rows has already returned an error for a run
    // without it.
    first_chain += runs[i]->log.data->settings.chains;
  }
  return write_text_file(trace_table_path(name), table);
}

// The page is written before the JSON, so a failure of the JSON leaves the page on disk. `summary`
// is filled only when both have succeeded.
Status write_report(const RunResults& results, const RunSummary& run_summary, bool json, std::string& summary) {
  const std::string path = report_path(results.input_name);
  HAPFINE_TRY(write_text_file(path, render_report(results, run_summary, HAPFINE_VERSION)));
  if (json) {
    HAPFINE_TRY(
        write_text_file(summary_json_path(results.input_name), summary_json(results, run_summary, HAPFINE_VERSION)));
  }
  summary = summary_text(results, run_summary, path);
  return Status::ok();
}

}  // namespace

Status build_report(const std::string& input_name, bool json, bool trace, std::string& summary) {
  RunResults results;
  std::vector<ResultTexts> texts(1);
  HAPFINE_TRY(read_run(input_name, results, texts[0]));
  HAPFINE_TRY(write_report(results, summarise_run(results), json, summary));
  // Comes last, so a failure here is returned although the page, and any JSON, is already written.
  if (trace) HAPFINE_TRY(write_trace(input_name, {&results}, texts));
  return Status::ok();
}

Status build_combined_report(const std::string& name, const std::vector<std::string>& runs, bool json,
                             bool trace, std::string& summary) {
  // Compares each pair of runs once, before any result file is parsed: for three runs the pairs
  // are 2 with 1, 3 with 1 and 3 with 2.
  for (std::size_t i = 0; i < runs.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      // The same name twice is caught with the results; here the same log under two names.
      if (runs[i] != runs[j] && same_file(runs[j] + ".log", runs[i] + ".log")) {
        return Status::error(kExitFailure,
                             runs[j] + " and " + runs[i] + " are the same run: its chains would count double");
      }
    }
  }
  std::vector<RunResults> results(runs.size());
  std::vector<ResultTexts> texts(runs.size());
  // Every run is read and the set checked before the first write, which is what keeps a refused
  // combination from leaving files behind.
  for (std::size_t i = 0; i < runs.size(); ++i) HAPFINE_TRY(read_run(runs[i], results[i], texts[i]));
  HAPFINE_TRY(check_combinable(results));
  const RunResults combined = combine_runs(name, results);
  RunSummary run_summary = summarise_run(combined);
  // The combined results go into summarise_run as one run, so the per-run parts are added from the
  // separate results, before write_report passes the summary on to the page, the JSON and the
  // text.
  run_summary.runs = run_parts(results);
  HAPFINE_TRY(write_report(combined, run_summary, json, summary));
  if (!trace) return Status::ok();
  // The trace takes the separate runs, not the combined one, because each text is read with its
  // own log's chain count and burn-in. The pointers stay valid as `results` is not resized after
  // this.
  std::vector<const RunResults*> parts;
  for (const RunResults& r : results) parts.push_back(&r);
  return write_trace(name, parts, texts);
}

}  // namespace hapfine::report
