// What a finished run leaves behind, as plain data, and the parsers that read each result
// file from its text. Parsers never touch the file system: they take the text and the file
// name (for messages) and return a Status naming the file and line of the first problem.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace hapfine::report {

// ---- Run log (".log") ----

// One caption line of the log and the value lines that follow it.
struct LogEntry {
  std::string caption;
  std::vector<std::string> values;
  int line = 0;  // line number of the caption
};

// The values of the log that the report works with, read from its entries.
struct LoggedSettings {
  int chains = 1;
  int histogram_bars = 0;
  long long burn_in = 0;
  long long iterations = 0;
  long long file_update = 0;             // iterations between two lines of the sample trace
  long long seed = 0;                    // the fixed seed as logged; 0 when it came from the clock (not logged)
  std::string sampler_mode = "default";  // which sampler ran: the log's "Sampler mode", else "default"
  double alpha = 0.05;
  bool genotypes = false;
  int loci = 0;
  bool simulated = false;
  double simulated_location = 0;
  std::vector<double> markers;  // map positions, in input order
  bool search_interval_known = false;
  double search_low = 0;  // the interval searched for the mutation ("Low and high mutation boundaries")
  double search_high = 0;
  // Each chain's starting location as logged; empty when it was drawn ("-99"). A run that
  // does not update the location keeps it, inside the interval or not.
  std::vector<double> start_locations;
  bool acceptance_stored = false;
  bool population_haplotypes_stored = false;
  bool individual_haplotypes_stored = false;
  int genetic_model = 0;  // for genotypes: 0 (one disease chromosome per individual) or 1 (two)
  int chromosomes = 0;    // disease chromosomes, the genealogy's leaves ("#Chrom"); 0 when not logged
  // The run sampled founder lineages (--founders): the log's line "Founder lineages (expected
  // a priori): E" in its explore section, E being the prior's expected number of them.
  bool founders = false;
  double expected_lineages = 0;
};

// The caption of the founder-lineage line of the log; the value stands on the same line, after
// ": ", and the entry read from it holds that value as its one value line.
inline constexpr std::string_view kFounderLineagesCaption = "Founder lineages (expected a priori)";

struct RunLog {
  std::vector<LogEntry> entries;
  LoggedSettings settings;
};

Status parse_run_log(std::string_view text, const std::string& file_name, RunLog& out);
// The entry with this caption, or nullptr.
const LogEntry* find_entry(const RunLog& log, std::string_view caption);

// ---- Histogram summaries (".sig" locations, ".tre" ages) ----

struct HistogramBar {
  double centre = 0;
  double share = 0;        // count / samples, as written
  double count = 0;        // a whole number in the files; fractional in re-binned pools
  bool in_region = false;  // marked as part of the highest-density region
  int line = 0;            // in the file, for messages; 0 for bars not read from one
};

inline constexpr std::array<int, 5> kCoveragePercents = {99, 95, 90, 80, 50};

struct HistogramBlock {
  std::vector<HistogramBar> bars;
  std::array<double, 5> coverage_lengths{};  // in the order of kCoveragePercents
  int first_line = 0;                        // line of the first bar, for messages
};

// One block per chain, first chain first.
struct HistogramFile {
  std::vector<HistogramBlock> chains;
};

Status parse_histogram_file(std::string_view text, const std::string& file_name, HistogramFile& out);

// ---- Sample trace (".dat") ----

inline constexpr int kAcceptanceKinds = 5;
inline constexpr std::array<const char*, kAcceptanceKinds> kAcceptanceNames = {
    "genealogy", "mutation location", "ancestral haplotype", "internal nodes", "allele frequencies"};

struct ChainTrace {
  std::vector<double> location;
  std::vector<double> log_posterior;
  std::vector<double> age;
  std::vector<double> log_likelihood;
  std::array<std::vector<double>, kAcceptanceKinds> acceptance;  // empty unless stored
  // Further founder lineages that hold at least one chromosome; empty unless the run sampled them.
  std::vector<double> lineages;
};

// How a sample line is laid out; it comes from the run log.
struct SampleLayout {
  int chains = 1;
  bool acceptance_stored = false;
  bool founders = false;  // each chain's block ends with its number of further founder lineages
};

// Lines of the trace that the run wrote but the file lacks: the file iterations from
// `first_missing` to `last_missing`, `lines` of them, before line `before_line` of the file.
struct TraceGap {
  long long first_missing = 0;
  long long last_missing = 0;
  long long lines = 0;
  int before_line = 0;
  bool operator==(const TraceGap&) const = default;
};

struct SampleTrace {
  std::vector<long long> iterations;
  std::vector<int> lines;  // the file's line of each iteration, for messages
  std::vector<ChainTrace> chains;
  std::vector<double> psrf;              // one per line when there are several chains, else empty
  bool dropped_unfinished_line = false;  // a last line cut short by an interrupted write
  bool unterminated_last_line = false;   // a complete last line without its line end: cut as well
  std::vector<TraceGap> gaps;            // found against the run log's schedule (see check_trace)
};

// Fields of one sample line under a layout.
long long sample_line_fields(const SampleLayout& layout);
Status parse_sample_file(std::string_view text, const std::string& file_name, const SampleLayout& layout,
                         SampleTrace& out);

// ---- Haplotype tallies (".hpf", ".hap", ".hin") ----

struct HaplotypeCount {
  long long count = 0;
  double share = 0;
  std::vector<long long> alleles;
};

struct HaplotypeTally {
  std::vector<HaplotypeCount> rows;  // most frequent first, as written
};

struct IndividualTally {
  int individual = 0;  // 1-based, as written
  std::vector<HaplotypeCount> rows;
};

// ".hpf": count, share, alleles.
Status parse_population_tally(std::string_view text, const std::string& file_name, HaplotypeTally& out);
// ".hap": count, alleles; the shares are computed from the counts.
Status parse_final_haplotypes(std::string_view text, const std::string& file_name, HaplotypeTally& out);
// ".hin": individual, count, share, alleles; each individual's block ends with an empty line.
Status parse_individual_tallies(std::string_view text, const std::string& file_name, std::vector<IndividualTally>& out);

// ---- Founder lineages (".founders.tsv", ".lineages.tsv", ".pairs.tsv") ----

// A reported unit and how often it descends from the main founder. A unit is a disease
// chromosome (haplotypes), an individual (genotypes under genetic model 0), or one of the two
// rows of an individual under genetic model 1: chromosome 1 for "at least one of its
// chromosomes descends from the main founder", chromosome 2 for "both do".
struct FounderUnit {
  long long individual = 0;  // from 1
  long long chromosome = 0;  // 1, or 2 under genetic model 1
  long long main_founder = 0;
  long long samples = 0;
  double probability = 0;  // as written: main_founder / samples to 6 digits
  int line = 0;
};

// How many samples had this many further lineages that hold one chromosome (singles) and that
// hold two or more (clades).
struct LineageCount {
  long long singles = 0;
  long long clades = 0;
  long long samples = 0;
  int line = 0;
  long long lineages() const { return singles + clades; }
};

// Two units (individual numbers, a < b) and the samples in which they sat in one further lineage.
struct PairCount {
  long long a = 0;
  long long b = 0;
  long long together = 0;
  long long samples = 0;
  int line = 0;
};

inline constexpr const char* kFoundersHeader = "individual\tchromosome\tmain_founder\tsamples\tprobability";
inline constexpr const char* kLineagesHeader = "lineages\tsingles\tclades\tsamples";
inline constexpr const char* kPairsHeader = "unit_a\tunit_b\ttogether\tsamples";

// Each parser checks the file on its own: its header, whole counts, every row with the same
// samples, the rows in their order; the checks against the log and each other are in
// result_checks.h.
Status parse_founders_table(std::string_view text, const std::string& file_name, std::vector<FounderUnit>& out);
Status parse_lineages_table(std::string_view text, const std::string& file_name, std::vector<LineageCount>& out);
Status parse_pairs_table(std::string_view text, const std::string& file_name, std::vector<PairCount>& out);

}  // namespace hapfine::report
