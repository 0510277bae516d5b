// Everything the report shows about one run: each result file parsed, or the one-line reason
// why its section is left out. Built from the files' texts alone, so it is testable on strings.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/marker_table.h"
#include "base/status.h"
#include "report/result_files.h"
#include "report/run_record.h"

namespace hapfine::report {

// One result file as found beside the input file.
struct ResultText {
  std::string name;  // the input name with the extension, as used in messages
  bool exists = false;
  std::string text;
};

struct ResultTexts {
  ResultText log;               // ".log"
  ResultText samples;           // ".dat"
  ResultText locations;         // ".sig"
  ResultText ages;              // ".tre"
  ResultText population;        // ".hpf"
  ResultText final_haplotypes;  // ".hap"
  ResultText individuals;       // ".hin"
  ResultText founders;          // ".founders.tsv", of a run with founder lineages
  ResultText lineages;          // ".lineages.tsv"
  ResultText pairs;             // ".pairs.tsv"
};

// Every file of ResultTexts, for code that treats them alike.
inline constexpr std::array<ResultText ResultTexts::*, 10> kResultFiles = {
    &ResultTexts::log,         &ResultTexts::samples,  &ResultTexts::locations,        &ResultTexts::ages,
    &ResultTexts::population,  &ResultTexts::final_haplotypes, &ResultTexts::individuals, &ResultTexts::founders,
    &ResultTexts::lineages,    &ResultTexts::pairs};

// A parsed file, or why there is none.
template <typename T>
struct Loaded {
  std::optional<T> data;
  std::string note;  // set when data is empty
};

struct RunResults {
  std::string input_name;
  Loaded<RunLog> log;
  Loaded<SampleTrace> samples;
  Loaded<HistogramFile> locations;
  Loaded<HistogramFile> ages;
  Loaded<HaplotypeTally> population;
  Loaded<HaplotypeTally> final_haplotypes;
  Loaded<std::vector<IndividualTally>> individuals;
  // The founder-lineage tables, read when the log says the run sampled founder lineages.
  Loaded<std::vector<FounderUnit>> founder_units;
  Loaded<std::vector<LineageCount>> lineage_counts;
  Loaded<std::vector<PairCount>> pair_counts;
  // Base-pair positions of the markers, in input order, from the marker table that
  // hapfine-prepare writes beside its input (INPUTFILE.markers.tsv); empty without one.
  std::vector<long long> marker_bp;
  std::vector<std::string> marker_ids;  // the table's id column, beside marker_bp
  std::string marker_chrom;             // the one chromosome of every marker ("." when unknown)
  std::string marker_table;             // the table found beside the input, used or not
  std::string marker_table_note;        // why a table that was found is not used
  // The run file INPUTFILE.run.json; neither data nor note when there is none.
  Loaded<RunRecord> run_record;
};

// Takes the markers' base-pair positions, ids and chromosome from a marker table when it
// describes the run's markers: as many rows as the log's map, at the same map positions, all
// on one chromosome.
void use_marker_table(const std::vector<MarkerRow>& rows, const std::string& table_name, RunResults& results);

// Names every result file of `input_name` with its extension (nothing read yet).
ResultTexts result_file_names(const std::string& input_name);

// Parses every file that has content and checks the files against the run log. Fails on the
// first malformed file; missing and empty files only leave a note (the command refuses them:
// run_completeness.h).
Status parse_results(const std::string& input_name, const ResultTexts& texts, RunResults& out);

}  // namespace hapfine::report
