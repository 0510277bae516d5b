// Turning the texts of a run's result files into RunResults: which files are there, why the
// others are not, and whether the files hold only what a run can write (result_checks.h).
#include "report/run_results.h"

#include <cmath>

#include "report/result_checks.h"
#include "report/text_fields.h"

namespace hapfine::report {

namespace {

// Continues the sentence that absence_note begins: "NAME is empty: it is written after the last
// iteration, so the run did not finish."
constexpr const char* kUnfinished = "it is written after the last iteration, so the run did not finish";

bool has_content(const ResultText& file) {
  return file.exists && !is_blank(file.text);
}

// Meant for a file without content. The reason is given only for a file that exists but is empty;
// for a missing one it would be a guess.
std::string absence_note(const ResultText& file, const std::string& why_empty) {
  if (!file.exists) return file.name + " was not found.";
  return file.name + " is empty" + (why_empty.empty() ? "" : ": " + why_empty) + ".";
}

// Parses a file with content, or leaves the note that explains its absence.
template <typename T, typename Parse>
Status load(const ResultText& file, const std::string& why_empty, Loaded<T>& out, Parse parse) {
  // A missing or empty file is no error here: out gets a note in place of data, and parsing goes
  // on with the next file.
  if (!has_content(file)) {
    out.note = absence_note(file, why_empty);
    return Status::ok();
  }
  // Parsed into a local object and moved over only after success, so out never holds a half-read
  // file.
  T data;
  HAPFINE_TRY(parse(file.text, file.name, data));
  out.data = std::move(data);
  return Status::ok();
}

// Null when there is no log. The pointer leads into r.log, so the log must be loaded first and not
// replaced while the pointer is in use.
const LoggedSettings* settings_of(const RunResults& r) {
  return r.log.data ? &r.log.data->settings : nullptr;
}

std::string why_tally_empty(const LoggedSettings* settings, bool stored, const std::string& what) {
  // Without a log, stored is false merely because nothing is known. The test of settings keeps the
  // note from claiming that the run chose not to store the haplotypes.
  if (settings != nullptr && !stored) return "the run did not store " + what;
  return kUnfinished;
}

Status load_histograms(const ResultText& file, const LoggedSettings* settings, Loaded<HistogramFile>& out) {
  HAPFINE_TRY(load(file, kUnfinished, out, parse_histogram_file));
  // Checked only when there was something to parse. The settings may be null here, when the log is
  // missing.
  if (out.data) return check_histograms(*out.data, file.name, settings);
  return Status::ok();
}

// A founder-lineage table is read only for a run that sampled founder lineages; found beside
// any other run, it is left out with a note.
template <typename T, typename Parse>
Status load_founder_table(const ResultText& file, const LoggedSettings* settings, Loaded<T>& out, Parse parse) {
  if (settings == nullptr || !settings->founders) {
    // A table that isn't there leaves neither data nor note, since an ordinary run has no founder
    // tables to miss.
    if (file.exists) {
      out.note = file.name + " is left out: the run log does not say that the run sampled founder lineages.";
    }
    return Status::ok();
  }
  return load(file, kUnfinished, out, parse);
}

Status load_founder_tables(const ResultTexts& texts, const LoggedSettings* settings, RunResults& out) {
  HAPFINE_TRY(load_founder_table(texts.founders, settings, out.founder_units, parse_founders_table));
  HAPFINE_TRY(load_founder_table(texts.lineages, settings, out.lineage_counts, parse_lineages_table));
  HAPFINE_TRY(load_founder_table(texts.pairs, settings, out.pair_counts, parse_pairs_table));
  // For a run without founder lineages the three loads have set notes at most, so there is nothing
  // to check.
  if (settings == nullptr || !settings->founders) return Status::ok();
  // Comes after all three loads because it is given the loaded tables together with their texts.
  HAPFINE_TRY(check_founder_tables(out, texts));
  // A table with a header but no rows parses well. Turning it into a note means that later code
  // finds either units or no data, never an empty list.
  if (out.founder_units.data && out.founder_units.data->empty()) {
    out.founder_units = {std::nullopt, texts.founders.name + " holds no sample: the run stopped before its sampling phase."};
  }
  return Status::ok();
}

// The fields of a line depend on the number of chains and on what the run stored, which only the
// log tells.
Status load_samples(const ResultText& file, const LoggedSettings* settings, Loaded<SampleTrace>& out) {
  if (has_content(file) && settings == nullptr) {
    out.note = file.name + " is left out: without the run log its fields can't be told apart by chain.";
    return Status::ok();
  }
  const SampleLayout layout{settings ? settings->chains : 1, settings ? settings->acceptance_stored : false,
                            settings ? settings->founders : false};
  // The lambda holds references to layout and settings, which is sound because load calls it
  // before returning.
  return load(file, "the run stopped before its first iteration", out,
              [&](std::string_view text, const std::string& name, SampleTrace& trace) {
                HAPFINE_TRY(parse_sample_file(text, name, layout, trace));
                return settings ? check_trace(trace, name, *settings) : Status::ok();
              });
}

}  // namespace

// Sets the names only; the caller fills in exists and text before parse_results.
ResultTexts result_file_names(const std::string& input_name) {
  ResultTexts t;
  t.log.name = input_name + ".log";
  t.samples.name = input_name + ".dat";
  t.locations.name = input_name + ".sig";
  t.ages.name = input_name + ".tre";
  t.population.name = input_name + ".hpf";
  t.final_haplotypes.name = input_name + ".hap";
  t.individuals.name = input_name + ".hin";
  t.founders.name = input_name + ".founders.tsv";
  t.lineages.name = input_name + ".lineages.tsv";
  t.pairs.name = input_name + ".pairs.tsv";
  return t;
}

// The log goes first, since its settings decide how the other files are read and checked. The
// marker table is not handled here, and the reset of out would clear it, so use_marker_table
// belongs after this call.
Status parse_results(const std::string& input_name, const ResultTexts& texts, RunResults& out) {
  out = RunResults{};
  out.input_name = input_name;
  HAPFINE_TRY(load(texts.log, "", out.log, parse_run_log));
  const LoggedSettings* settings = settings_of(out);
  HAPFINE_TRY(load_samples(texts.samples, settings, out.samples));
  HAPFINE_TRY(load_histograms(texts.locations, settings, out.locations));
  HAPFINE_TRY(load_histograms(texts.ages, settings, out.ages));
  // Both histograms come from the same samples, which can be compared only when both files were
  // read.
  if (out.locations.data && out.ages.data) {
    HAPFINE_TRY(check_same_samples(*out.locations.data, texts.locations.name, *out.ages.data, texts.ages.name));
  }
  HAPFINE_TRY(
      load(texts.population,
           why_tally_empty(settings, settings && settings->population_haplotypes_stored, "population haplotypes"),
           out.population, parse_population_tally));
  HAPFINE_TRY(load(texts.final_haplotypes, kUnfinished, out.final_haplotypes, parse_final_haplotypes));
  HAPFINE_TRY(load(texts.individuals,
                   why_tally_empty(settings, settings && settings->individual_haplotypes_stored, "individual haplotypes"),
                   out.individuals, parse_individual_tallies));
  return load_founder_tables(texts, settings, out);
}

// Needs results.log already loaded. All rows must fit before any position is stored; otherwise the
// positions stay empty and a note tells why.
void use_marker_table(const std::vector<MarkerRow>& rows, const std::string& table_name, RunResults& results) {
  results.marker_bp.clear();
  results.marker_ids.clear();
  results.marker_chrom.clear();
  // Kept even when the table is then refused. The positions of an earlier table have been cleared
  // above, so they can't outlive a refusal.
  results.marker_table = table_name;
  results.marker_table_note.clear();
  // Without a log there is no map to compare with, and the table is passed over without a note.
  if (!results.log.data) return;
  const std::vector<double>& map = results.log.data->settings.markers;
  if (rows.size() != map.size()) {
    results.marker_table_note = table_name + " lists " + std::to_string(rows.size()) + " markers, the run " +
                                std::to_string(map.size()) + ": base-pair positions are not shown.";
    return;
  }
  std::vector<long long> bp;
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The table holds the map as the input wrote it (10 significant digits); the log may round further.
    const double tolerance = 1e-5 * std::max(1.0, std::fabs(map[i])) + 1e-9;
    // The larger allowance counts: at 0.5 Morgans it is 0.00005, from the second term; at 0 it is
    // just over 0.00001, from the first. Writing the test as a negated "at most" also refuses a
    // position that is not a number, since every comparison with one is false.
    if (!(std::fabs(rows[i].map_morgans - map[i]) <= std::max(tolerance, 1e-4 * std::fabs(map[i])))) {
      results.marker_table_note = table_name + " places marker " + std::to_string(i + 1) +
                                  " elsewhere on the map than the run did: base-pair positions are not shown.";
      return;
    }
    // A map position between markers of two chromosomes has no base pair to interpolate.
    if (rows[i].chrom != rows.front().chrom) {
      results.marker_table_note = table_name + " places marker 1 on chromosome " + rows.front().chrom + " and marker " +
                                  std::to_string(i + 1) + " on " + rows[i].chrom +
                                  ": base-pair positions are not shown, as a map that spans two chromosomes "
                                  "has none between them.";
      return;
    }
    // Gathered in local lists, so that a mismatch in a later row leaves nothing behind in results.
    bp.push_back(rows[i].pos_bp);
    ids.push_back(rows[i].id);
  }
  results.marker_bp = std::move(bp);
  results.marker_ids = std::move(ids);
  // The sizes are equal, so rows is empty only when the log's map is too; front() would then be
  // undefined.
  if (!rows.empty()) results.marker_chrom = rows.front().chrom;
}

}  // namespace hapfine::report
