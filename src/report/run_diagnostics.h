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
// Below this many draws per chain no convergence statement is possible: the split statistics
// cut each chain into halves, and an effective sample size needs an autocorrelation estimate
// from at least 3 draws (`posterior` gives NA below), so halves of 3 draws; fewer leave R-hat,
// ESS and the trend check undefined because of the count, whatever the draws hold.
inline constexpr long long kFewestDrawsPerChain = 6;
// The trend check: a two-sided test of the log posterior's slope against the draw index at
// |z| > 3, a nominal false-alarm rate of 0.27% on a stationary trace.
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

// The log posterior's least-squares slope against the draw index, fitted to each chain and
// averaged over the chains, in units of its standard error. Each chain's standard error is
// that of independent residuals times their integrated autocorrelation time (the draws over
// the residuals' ESS), so chains that sit at different levels, or mix slowly, are judged each
// against its own noise.
struct TrendCheck {
  double z = 0;      // NaN for chains shorter than kFewestDrawsPerChain or constant
  double climb = 0;  // the fitted rise over the sampling draws, in residual standard deviations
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
  bool too_few_draws = false;  // some draws, but fewer than kFewestDrawsPerChain per chain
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

// What decided the verdict, one phrase each: "lowest effective sample size 3 of 400, for the
// log posterior", "R-hat 1.6 for the log posterior, 1.1 or above"; the rule met for converged.
std::vector<std::string> verdict_reasons(const RunDiagnostics& d);

// The headline of the summary and the page: "Verdict: not converged (reason; reason)".
std::string verdict_headline(const RunDiagnostics& d);

// The statistics of the plain-text summary, pooled over the chains.
std::string diagnostics_text(const RunDiagnostics& d);

// "1.02 (tail 1.01)" for the further founder lineages; "undefined" when they never moved,
// "not available" without them.
std::string lineages_rhat_text(const RunDiagnostics& d);

}  // namespace hapfine::report
