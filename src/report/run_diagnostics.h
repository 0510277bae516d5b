// Whether a run's draws can be trusted: R-hat and effective sample sizes of the mutation
// location, the mutation age and the log posterior, per chain and pooled; a verdict with
// what to do about it; an interrupted run; a trace with a gap; a log posterior that still trends.
//
// The draws are the lines of the sample trace at or after the burn-in, so the chains are
// thinned by the file-update interval. "Pooled" statistics compare all chains; a chain's own
// statistics are those of that chain alone (its R-hat compares its two halves).
#pragma once

#include <string>
#include <vector>

#include "report/diagnostics.h"
#include "report/run_results.h"

namespace hapfine::report {

// The verdict thresholds of Vehtari et al. (2021).
inline constexpr double kConvergedRhat = 1.01;
inline constexpr double kDoubtfulRhat = 1.1;
inline constexpr double kEnoughEss = 400;
// The trend check compares the first and the last fifth of each chain's draws.
inline constexpr double kTrendWindow = 0.2;
inline constexpr double kTrendThreshold = 3;

// The advice given to a run of the default sampler that has not converged.
inline constexpr const char* kExploreAdvice =
    "Run again with hapfine --explore INPUTFILE: the exploring sampler starts its chains from genealogies built "
    "from the data, moves the location between marker intervals, and runs its chains on several threads with "
    "--threads N.";

enum class DrawVerdict {
  kUnavailable,  // no draws to judge
  kConverged,
  kDoubtful,
  kNotConverged,
};

struct QuantityDiagnostics {
  std::vector<Diagnostics> chains;
  Diagnostics pooled;
};

// Early against late mean log posterior, in units of the standard error of their difference.
struct TrendCheck {
  double z = 0;  // NaN when the windows are too short or constant
  bool flagged = false;
};

struct RunDiagnostics {
  DrawVerdict verdict = DrawVerdict::kUnavailable;
  QuantityDiagnostics location;
  QuantityDiagnostics age;
  QuantityDiagnostics log_posterior;
  // The number of further founder lineages, for a run that sampled them: shown beside the
  // others, but not part of the verdict (a count that never moves, as with no prior mass on
  // further lineages, has no R-hat and is no sign of trouble).
  bool lineages_known = false;
  QuantityDiagnostics lineages;
  long long draws_per_chain = 0;
  int chains = 0;
  bool trace_known = false;  // false without a sample trace: nothing below is known
  bool interrupted = false;
  long long last_iteration = -1;  // of the trace
  long long expected_last = -1;   // burn-in + iterations - 1, from the log
  std::vector<TraceGap> gaps;     // lines of the run missing from the trace; they stop a converged verdict
  TrendCheck trend;
  std::vector<std::string> advice;  // what to do, one sentence each
};

// The draws of one field of every chain: its values at the lines at or after `burn_in`.
ChainDraws sampling_draws(const SampleTrace& trace, long long burn_in, std::vector<double> ChainTrace::*field);

TrendCheck trend_check(const ChainDraws& log_posterior);

RunDiagnostics diagnose_run(const RunResults& results);

// "iterations 100 to 120 (3 lines, before line 14)" for each gap, joined with "and".
std::string gaps_text(const std::vector<TraceGap>& gaps);

// "converged", "doubtful", "not_converged"; "" when unavailable.
std::string verdict_name(DrawVerdict verdict);

// The verdict in one sentence, with the rule it follows.
std::string verdict_sentence(const RunDiagnostics& d);

// The statistics of the plain-text summary, pooled over the chains.
std::string diagnostics_text(const RunDiagnostics& d);

// "1.02 (tail 1.01)" for the further founder lineages; "undefined" when they never moved,
// "not available" without them.
std::string lineages_rhat_text(const RunDiagnostics& d);

}  // namespace hapfine::report
