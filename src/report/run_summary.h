// The answer of a run in numbers and words: per chain and pooled estimates of the mutation
// location and age, the flanking markers, and the convergence verdict. Shared by the HTML
// report and the plain-text summary on standard output.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/marker_table.h"
#include "report/founder_summary.h"
#include "report/posterior.h"
#include "report/run_diagnostics.h"
#include "report/run_results.h"

namespace hapfine::report {

// Below this the chains are taken to agree.
inline constexpr double kConvergenceThreshold = 1.1;

enum class Verdict {
  kNoTrace,      // no sample trace to read it from
  kOneChain,     // the statistic compares chains; one chain has none
  kNotComputed,  // still 0: the run stopped before its first computation
  kUndefined,    // nan: no location varied within any chain
  kAgree,
  kDisagree,
};

struct Convergence {
  Verdict verdict = Verdict::kNoTrace;
  double psrf = 0;
  long long iteration = 0;  // of the line it was read from
};

// One of several runs combined into one report, in the order given.
struct RunPart {
  std::string input_name;
  long long seed = 0;  // as logged; 0 for a seed from the clock
  int chains = 0;
  int first_chain = 1;      // the number of its first chain among the combined chains
  Convergence convergence;  // its own: the program's statistic compares the chains of one run
  // From its run file, when it has one: the seed it used (one from the clock too), where
  // the seed came from and the program version.
  std::optional<long long> used_seed;
  std::string seed_source;
  std::string version;
};

struct QuantityEstimates {
  std::vector<std::optional<PosteriorEstimate>> chains;
  HistogramBlock pooled_histogram;          // only with several chains
  std::optional<PosteriorEstimate> pooled;  // with several chains: the pool; with one: that chain
};

// The markers' places on the genome, from the marker table beside the input; bp is empty
// without one (or with one the report does not use).
struct MarkerGenome {
  std::string chrom;             // the markers' one chromosome; "." or "" when the table names none
  std::vector<long long> bp;     // in input order, beside RunSummary::markers
  std::vector<std::string> ids;  // the table's marker names (rs numbers where the source had them)
  std::string table;             // the table's file name
};

struct RunSummary {
  std::optional<QuantityEstimates> location;
  std::optional<QuantityEstimates> age;
  Convergence convergence;     // the program's own statistic
  RunDiagnostics diagnostics;  // computed here from the draws
  double coverage = 0.95;      // of the highest-density regions: 1 - alpha of the run
  std::vector<double> markers;
  std::vector<RunPart> runs;             // the runs combined; empty for the report of one run
  std::string sampler_mode = "default";  // the log's, as in LoggedSettings
  std::optional<FounderSummary> founders;  // a run with founder lineages and its founder table
  MarkerGenome genome;
};

RunSummary summarise_run(const RunResults& results);

Convergence read_convergence(const RunResults& results);
// "-7", or "from the clock" for a seed that was not fixed.
std::string seed_text(long long seed);
// The seed a run used: the logged one, or for a seed from the clock the run file's; nullopt
// when neither says.
std::optional<long long> used_seed(const RunResults& results);
// A combined run's seed with the run file's word on it: "-7", "-123 (from the clock)", and
// "from the clock" without a run file.
std::string part_seed_text(const RunPart& part);
// "chains 3 to 4", "chain 3".
std::string chain_range_text(const RunPart& part);
// "1.02 (below 1.1)" and the like: the value, never a verdict.
std::string convergence_text(const Convergence& c);

// Numbers as the report prints them: 4 significant digits.
std::string number_text(double v);
// "[0.01, 0.02] and [0.025, 0.03]"; "none" for no interval.
std::string intervals_text(const std::vector<Interval>& intervals);
// "between marker 2 (0.01) and marker 3 (0.02)", "at marker 2 (0.01)", "left of marker 1 (0)".
std::string flanks_text(double position, const std::vector<double>& markers);
// The same with each marker's id from the marker table beside its number:
// "between marker 2 (rs12, 0.01) and marker 3 (rs13, 0.02)".
std::string flanks_text(double position, const std::vector<double>& markers, const std::vector<std::string>& ids);

// True when the summary holds the markers' base pairs.
bool has_genome(const RunSummary& summary);
// A map position on the genome (see genome_position); a point takes the first of several
// markers at one map position.
GenomePosition locate(const RunSummary& summary, double morgans, SharedMapPosition shared = SharedMapPosition::kFirst);
// "chr7:117,254,232", "117,254,232 bp" for a table that names no chromosome, or
// "0.0015 Morgans beyond marker 1".
std::string genome_text(const GenomePosition& g, const MarkerGenome& genome);
// A region's piece: "chr7:117,254,232-117,289,851", "117,254,232-117,289,851 bp", or
// "from 0.0015 Morgans beyond marker 1 to chr7:117,000,000" when a bound has no base pair.
// Its lower bound takes the first of several markers at one map position, its upper bound
// the last, so that the piece spans them all.
std::string genome_interval_text(const Interval& piece, const RunSummary& summary);
// "chr7:117,100,000-117,200,000 and chr7:...", every piece as genome_interval_text; "none".
std::string genome_intervals_text(const std::vector<Interval>& intervals, const RunSummary& summary);
// "[0.01, 0.02] (chr7:117,100,000-117,200,000) and [...] (...)"; plain intervals_text
// without the markers' base pairs.
std::string intervals_on_genome_text(const std::vector<Interval>& intervals, const RunSummary& summary);

// "95%" for a coverage of 0.95.
std::string coverage_text(double coverage);
// "Sampler: default", "Sampler: explore (--explore)".
std::string sampler_text(const std::string& mode);

// How the genome positions were found, for a summary with the markers' base pairs.
std::string genome_units_text(const RunSummary& summary);

// The one-paragraph answer: the verdict with its reasons first, then where, how old, and what to do.
std::string answer_sentences(const RunSummary& summary);

// The program's psrf as one line of the diagnostics ("" without a trace).
std::string psrf_line(const RunSummary& summary);

// The summary printed on standard output.
std::string summary_text(const RunResults& results, const RunSummary& summary, const std::string& report_path);

}  // namespace hapfine::report
