// The run's draws judged: statistics per chain and pooled, the verdict, and the advice that
// follows from whichever test failed.
#include "report/run_diagnostics.h"

#include <algorithm>
#include <cmath>

#include "report/run_summary.h"

namespace hapfine::report {

namespace {

// Each chain is wrapped as a set of one, so its statistics see nothing of the others; the pooled
// call gets all chains at once and can compare them. With a single chain the two results are the
// same.
QuantityDiagnostics diagnose_quantity(const ChainDraws& draws) {
  QuantityDiagnostics q;
  for (const auto& chain : draws) q.chains.push_back(diagnose({chain}));
  q.pooled = diagnose(draws);
  return q;
}

// One chain's least-squares slope of its draws against their index, and the slope's variance.
struct ChainSlope {
  // The NaN defaults are what a chain too short to fit returns. In trend_check one such chain
  // turns the sums into NaN, so the whole run gets no z rather than one from the remaining chains.
  double slope = NAN;
  double variance = NAN;
  double residual_variance = NAN;
};

ChainSlope chain_slope(const std::vector<double>& draws) {
  ChainSlope fit;
  const std::size_t n = draws.size();
  // This return also protects the arithmetic below: n - 1 would wrap around for an empty chain,
  // and n - 2 would be zero for a chain of two draws.
  if (static_cast<long long>(n) < kFewestDrawsPerChain) return fit;
  // Counting the index from its centre makes the index values sum to zero, so the fitted line
  // passes through the plain mean and needs no separate intercept. For 6 draws the centre is 2.5,
  // t runs from -2.5 to 2.5 and sxx is 17.5.
  const double centre = static_cast<double>(n - 1) / 2;
  double mean = 0;
  for (const double v : draws) mean += v;
  mean /= static_cast<double>(n);
  double sxx = 0;
  double sxy = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) - centre;
    sxx += t * t;
    sxy += t * (draws[i] - mean);
  }
  fit.slope = sxy / sxx;
  std::vector<double> residuals(n);
  double squares = 0;
  for (std::size_t i = 0; i < n; ++i) {
    residuals[i] = draws[i] - mean - fit.slope * (static_cast<double>(i) - centre);
    squares += residuals[i] * residuals[i];
  }
  // Two degrees of freedom are spent on the fit, one for the mean and one for the slope.
  fit.residual_variance = squares / static_cast<double>(n - 2);
  // Autocorrelated residuals carry less information than their count: the slope's variance
  // for independent ones, times the residuals' integrated autocorrelation time. The trend is
  // fitted out first, so that it is not taken for autocorrelation.
  const double autocorrelation_time = static_cast<double>(n) / basic_ess({residuals});
  // For example, 100 residuals with an ESS of 25 give an autocorrelation time of 4, so the
  // variance is four times that of independent residuals and the standard error twice as large.
  fit.variance = fit.residual_variance * autocorrelation_time / sxx;
  return fit;
}

// An undefined statistic fails here, because each comparison with NaN is false. The limits differ
// in kind: R-hat must be strictly below its limit, while an ESS of exactly 400 is enough.
bool converged(const Diagnostics& d) {
  return d.rhat_bulk < kConvergedRhat && d.rhat_tail < kConvergedRhat && d.ess_bulk >= kEnoughEss &&
         d.ess_tail >= kEnoughEss;
}

// ESS plays no part here, so a low ESS alone makes a run doubtful, not unconverged. A NaN R-hat
// fails the test, which leads to the not-converged verdict.
bool doubtful(const Diagnostics& d) {
  return d.rhat_bulk < kDoubtfulRhat && d.rhat_tail < kDoubtfulRhat;
}

// Holds a pointer into the RunDiagnostics it was made from, so it must not outlive that object.
struct Named {
  const char* name;
  const QuantityDiagnostics* q;
};

// The one list of quantities behind the verdict, the advice, the reasons and the printed
// statistics. An entry added here enters all of them, but the sentences that name the three
// quantities in words must be changed by hand.
std::vector<Named> judged(const RunDiagnostics& d) {
  return {{"mutation location", &d.location}, {"mutation age", &d.age}, {"log posterior", &d.log_posterior}};
}

// What the draws themselves say: converged statistics and no trend (which says the chains
// had not settled yet).
bool draws_converged(const RunDiagnostics& d) {
  bool all_converged = !d.trend.flagged;
  for (const auto& [name, q] : judged(d)) all_converged = all_converged && converged(q->pooled);
  return all_converged;
}

// Reads the counts, gaps, trend and pooled statistics, so those must be filled in first. Good
// statistics spoilt by a trend or a gap end as doubtful: a pooled R-hat of 1.005 and ESS of 1000
// for each quantity, with a flagged trend, fails draws_converged but passes each doubtful test.
DrawVerdict verdict_of(const RunDiagnostics& d) {
  if (d.draws_per_chain == 0) return DrawVerdict::kUnavailable;
  if (d.too_few_draws) return DrawVerdict::kNotConverged;
  // A gap means the draws judged are not all of the run's.
  if (draws_converged(d) && d.gaps.empty()) return DrawVerdict::kConverged;
  bool all_doubtful = true;
  for (const auto& [name, q] : judged(d)) all_doubtful = all_doubtful && doubtful(q->pooled);
  return all_doubtful ? DrawVerdict::kDoubtful : DrawVerdict::kNotConverged;
}

// The cast drops the fraction and is undefined for NaN, infinity or values beyond long long, so
// callers must pass a finite number in range.
std::string whole(double v) {
  return std::to_string(static_cast<long long>(v));
}

// The file-update interval that would give an ESS of 400 a chance: 400 draws over all chains.
std::string more_draws_text(const RunDiagnostics& d, const LoggedSettings& settings) {
  // 100000 iterations on 4 chains give 100000 * 4 / 400 = 1000, the widest spacing that still
  // stores 400 draws. Below 400 iterations over all chains the division gives 0, and only a longer
  // run can help.
  const long long interval = settings.iterations * d.chains / static_cast<long long>(kEnoughEss);
  return interval >= 1 ? "set the file-update interval to " + std::to_string(interval) + " or less (now " +
                             std::to_string(settings.file_update) + "), or run more iterations."
                       : "run more iterations.";
}

// Starts in lower case because verdict_reasons puts it inside the headline's brackets; advice_for
// turns it into the start of a sentence.
std::string too_few_draws_text(const RunDiagnostics& d) {
  return "only " + std::to_string(d.draws_per_chain) + (d.draws_per_chain == 1 ? " draw" : " draws") +
         " per chain, too few to judge convergence (R-hat, ESS and the trend check need " +
         std::to_string(kFewestDrawsPerChain) + " or more)";
}

// Needs d.verdict already set, since it decides how far the advice goes. Interruption and gaps
// come first because they are reported even when there are no draws to judge.
std::vector<std::string> advice_for(const RunDiagnostics& d, const LoggedSettings& settings,
                                    const std::string& trace_name) {
  std::vector<std::string> advice;
  if (d.interrupted) {
    advice.push_back("The run stopped early (the trace ends at iteration " + std::to_string(d.last_iteration) + " of " +
                     std::to_string(d.expected_last) + "): run it to the end.");
  }
  if (!d.gaps.empty()) {
    advice.push_back(trace_name + " has a gap: the lines of " + gaps_text(d.gaps) +
                     " that the run wrote are missing, so the draws are judged without them and the run is not "
                     "called converged; restore the file from the run, or run it again.");
  }
  if (d.verdict == DrawVerdict::kUnavailable) return advice;
  // Nothing else can be read from so few draws; the run is too short, not the sampler at fault.
  if (d.too_few_draws) {
    std::string text = too_few_draws_text(d);
    // Replaces the first letter of "only", so too_few_draws_text must keep starting with that
    // word.
    text[0] = 'O';
    advice.push_back(text + ": " + more_draws_text(d, settings));
    return advice;
  }
  bool rhat_high = false;
  // Starting from infinity means that no ESS advice follows when every quantity is skipped as
  // constant.
  double lowest_ess = INFINITY;
  for (const auto& [name, q] : judged(d)) {
    const Diagnostics& p = q->pooled;
    // Runs with too few draws have already returned, so the count does not explain a NaN here. The
    // quantity is skipped because a NaN R-hat would otherwise set rhat_high through the negated
    // test below.
    if (std::isnan(p.rhat_bulk) || std::isnan(p.ess_bulk)) {
      advice.push_back(
          std::string("The ") + name +
          " is the same in every draw, so its R-hat and ESS are undefined: check that the run updates it.");
      continue;
    }
    rhat_high = rhat_high || !(p.rhat_bulk < kConvergedRhat && p.rhat_tail < kConvergedRhat);
    lowest_ess = std::min({lowest_ess, p.ess_bulk, p.ess_tail});
  }
  if (rhat_high) {
    std::string text = "R-hat is 1.01 or above: run more iterations";
    if (d.chains < 4) text += " and 4 or more chains, so that R-hat can compare them";
    advice.push_back(text + ".");
  }
  // Separates two causes of a low ESS. With 4 chains of 50 draws, 200 draws fall short of 400 and
  // denser storing may help; with 400 or more stored, only a longer run is advised.
  const long long draws = d.draws_per_chain * d.chains;
  if (lowest_ess < kEnoughEss && draws < kEnoughEss) {
    advice.push_back("Only " + std::to_string(draws) +
                     " draws, too few for an ESS of 400: " + more_draws_text(d, settings));
  } else if (lowest_ess < kEnoughEss) {
    // Assumes that ESS grows in proportion to the run's length: a lowest ESS of 150 gives 400 /
    // 150 = 2.67, rounded up to 3 times.
    advice.push_back("The draws are autocorrelated (lowest ESS " + whole(lowest_ess) + " of 400): run about " +
                     whole(std::ceil(kEnoughEss / lowest_ess)) + " times as many iterations.");
  }
  // A count that never moved has a NaN R-hat, which fails this comparison, so it draws no advice.
  if (d.lineages_known && d.lineages.pooled.rhat_bulk >= kDoubtfulRhat) {
    advice.push_back("The chains disagree on the number of further founder lineages (R-hat " +
                     number_text(d.lineages.pooled.rhat_bulk) +
                     "): which chromosomes descend from the main founder is not settled yet; run more iterations.");
  }
  if (d.trend.flagged) {
    advice.push_back("The log posterior still " + std::string(d.trend.z > 0 ? "climbs" : "falls") +
                     " across the sampling iterations (trend z = " + number_text(d.trend.z) +
                     "): lengthen the burn-in.");
  }
  // Only for draws short of converged (never for no verdict, returned above; a gap alone is
  // no reason to change the sampler).
  if (!draws_converged(d) && settings.sampler_mode == "default") {
    advice.push_back(kExploreAdvice);
  }
  return advice;
}

// R-hat to 4 digits, ESS in whole draws; "undefined" where it can't be computed.
std::string statistic_text(double v, bool whole_draws) {
  // Rounding down keeps an ESS of 399.9 from being shown as the 400 it missed. Infinity goes to
  // number_text, as it can't be cast to a whole number.
  if (std::isnan(v)) return "undefined";
  return whole_draws && std::isfinite(v) ? whole(std::floor(v)) : number_text(v);
}

std::string statistics_line(const std::string& label, const Diagnostics& d) {
  return "  " + label + ": R-hat " + statistic_text(d.rhat_bulk, false) + " (tail " +
         statistic_text(d.rhat_tail, false) + "), ESS " + statistic_text(d.ess_bulk, true) + " (tail " +
         statistic_text(d.ess_tail, true) + ")\n";
}

}  // namespace

// The member pointer picks which column of each chain is read; that column must hold a value for
// every line of the trace. With a burn-in of 1000, the line of iteration 1000 is the first kept.
// If no line qualifies, the result still has one empty vector per chain.
ChainDraws sampling_draws(const SampleTrace& trace, long long burn_in, std::vector<double> ChainTrace::*field) {
  ChainDraws draws(trace.chains.size());
  for (std::size_t line = 0; line < trace.iterations.size(); ++line) {
    if (trace.iterations[line] < burn_in) continue;
    for (std::size_t c = 0; c < trace.chains.size(); ++c) draws[c].push_back((trace.chains[c].*field)[line]);
  }
  return draws;
}

// Each chain's slope against its own noise: pooling the draws first would count chains that
// sit at different levels as noise, and hide a climb that every chain makes.
TrendCheck trend_check(const ChainDraws& log_posterior) {
  // NaN, not the default 0, marks a trend that could not be computed, as 0 would read as a flat
  // one.
  TrendCheck t;
  t.z = NAN;
  t.climb = NAN;
  if (log_posterior.empty()) return t;
  double slope = 0;
  double variance = 0;
  double residual_variance = 0;
  for (const auto& chain : log_posterior) {
    const ChainSlope fit = chain_slope(chain);
    slope += fit.slope;
    variance += fit.variance;
    residual_variance += fit.residual_variance;
  }
  const auto chains = static_cast<double>(log_posterior.size());
  // Sums serve as well as averages, since dividing by the number of chains cancels out. Four
  // chains, each with slope 0.02 and standard error 0.02, give 0.08 / sqrt(0.0016) = 2, though
  // each alone has z = 1: a climb shared by the chains adds up.
  const double z = slope / std::sqrt(variance);
  if (!std::isfinite(z)) return t;
  t.z = z;
  const double draws = static_cast<double>(log_posterior.front().size());
  // The mean slope times the steps from first to last draw, over the root of the mean residual
  // variance. A mean slope of 0.02 over 101 draws with a variance of 4 gives 0.02 * 100 / 2 = 1.
  // The first chain's length stands for all, so the chains must be equally long.
  t.climb = slope / chains * (draws - 1) / std::sqrt(residual_variance / chains);
  t.flagged = std::abs(t.z) > kTrendThreshold;
  return t;
}

// Needs both the trace and the log, as the burn-in that selects the draws comes from the log.
// Without either, the defaults stand: trace_known is false and the verdict unavailable.
RunDiagnostics diagnose_run(const RunResults& results) {
  RunDiagnostics d;
  if (!results.samples.data || !results.log.data) return d;
  const SampleTrace& trace = *results.samples.data;
  const LoggedSettings& settings = results.log.data->settings;
  d.trace_known = true;
  d.chains = static_cast<int>(trace.chains.size());
  // Iterations count from 0, burn-in included: a burn-in of 1000 and 5000 iterations end at 5999.
  d.expected_last = settings.burn_in + settings.iterations - 1;
  d.last_iteration = trace.iterations.empty() ? -1 : trace.iterations.back();
  d.interrupted = trace.dropped_unfinished_line || trace.unterminated_last_line || d.last_iteration < d.expected_last;
  d.gaps = trace.gaps;
  const ChainDraws location = sampling_draws(trace, settings.burn_in, &ChainTrace::location);
  const ChainDraws age = sampling_draws(trace, settings.burn_in, &ChainTrace::age);
  const ChainDraws log_posterior = sampling_draws(trace, settings.burn_in, &ChainTrace::log_posterior);
  // The fields are filtered by the same lines, so the count for the location holds for the others
  // too.
  d.draws_per_chain = location.empty() ? 0 : static_cast<long long>(location.front().size());
  d.too_few_draws = d.draws_per_chain > 0 && d.draws_per_chain < kFewestDrawsPerChain;
  if (d.draws_per_chain > 0) {
    d.location = diagnose_quantity(location);
    d.age = diagnose_quantity(age);
    d.log_posterior = diagnose_quantity(log_posterior);
    d.trend = trend_check(log_posterior);
  }
  if (settings.founders && d.draws_per_chain > 0) {
    d.lineages_known = true;
    d.lineages = diagnose_quantity(sampling_draws(trace, settings.burn_in, &ChainTrace::lineages));
  }
  // The order matters: verdict_of reads the statistics set above, and advice_for reads the
  // verdict.
  d.verdict = verdict_of(d);
  d.advice = advice_for(d, settings, results.input_name + ".dat");
  return d;
}

std::string gaps_text(const std::vector<TraceGap>& gaps) {
  std::string text;
  for (std::size_t k = 0; k < gaps.size(); ++k) {
    const TraceGap& g = gaps[k];
    // Three gaps are joined as "a, b and c": the last one gets "and", those between a comma.
    if (k > 0) text += k + 1 == gaps.size() ? " and " : ", ";
    text += g.first_missing == g.last_missing ? "iteration " + std::to_string(g.first_missing)
                                              : "iterations " + std::to_string(g.first_missing) + " to " +
                                                    std::to_string(g.last_missing);
    text += " (" + std::to_string(g.lines) + (g.lines == 1 ? " line" : " lines") + ", before line " +
            std::to_string(g.before_line) + ")";
  }
  return text;
}

std::string lineages_rhat_text(const RunDiagnostics& d) {
  if (!d.lineages_known) return "not available";
  const Diagnostics& p = d.lineages.pooled;
  if (std::isnan(p.rhat_bulk)) return "undefined (the number never changed)";
  return number_text(p.rhat_bulk) + " (tail " + statistic_text(p.rhat_tail, false) + ")";
}

std::string verdict_name(DrawVerdict verdict) {
  switch (verdict) {
    case DrawVerdict::kConverged:
      return "converged";
    case DrawVerdict::kDoubtful:
      return "doubtful";
    case DrawVerdict::kNotConverged:
      return "not_converged";
    case DrawVerdict::kUnavailable:
      break;
  }
  return "";
}

// The limits are written out in these sentences, as in the advice and the reasons, so a change to
// the threshold constants must be carried into the texts as well.
std::string verdict_sentence(const RunDiagnostics& d) {
  switch (d.verdict) {
    case DrawVerdict::kConverged:
      return "Verdict from the draws: converged (R-hat below 1.01 and an ESS of 400 or more for the location, the age "
             "and the log posterior, no trend, and no gap in the trace).";
    case DrawVerdict::kDoubtful:
      return "Verdict from the draws: doubtful (R-hat below 1.1, but not below 1.01 with an ESS of 400 or more for "
             "the location, the age and the log posterior, no trend, and no gap in the trace).";
    case DrawVerdict::kNotConverged:
      if (d.too_few_draws) {
        return "Verdict from the draws: not converged (fewer than " + std::to_string(kFewestDrawsPerChain) +
               " draws per chain, too few to judge).";
      }
      return "Verdict from the draws: not converged (an R-hat of 1.1 or more, or one that can't be computed).";
    case DrawVerdict::kUnavailable:
      break;
  }
  return "Verdict from the draws: not available (no sampling lines in the trace).";
}

// Follows the order of verdict_of, so the phrases match the branch that set the verdict. For the
// judged draws it gathers each cause that applies, not just the first.
std::vector<std::string> verdict_reasons(const RunDiagnostics& d) {
  if (d.verdict == DrawVerdict::kUnavailable) {
    return {d.trace_known ? "no line of the trace at or after the burn-in" : "no sample trace"};
  }
  if (d.verdict == DrawVerdict::kConverged) {
    return {"R-hat below 1.01 and an ESS of 400 or more for the location, the age and the log posterior", "no trend",
            "no gap in the trace"};
  }
  if (d.too_few_draws) return {too_few_draws_text(d)};
  std::vector<std::string> reasons;
  double lowest_ess = INFINITY;
  const char* lowest_ess_of = "";
  double highest_rhat = -INFINITY;
  const char* highest_rhat_of = "";
  for (const auto& [name, q] : judged(d)) {
    const Diagnostics& p = q->pooled;
    if (std::isnan(p.rhat_bulk) || std::isnan(p.ess_bulk)) {
      reasons.push_back(std::string("the ") + name + " is the same in every draw");
      continue;
    }
    // Unlike a constant quantity, one with only its tail undefined stays in the loops below, so
    // its bulk values still count. The NaN itself compares false and can't become the lowest or
    // highest.
    if (std::isnan(p.rhat_tail) || std::isnan(p.ess_tail)) {
      reasons.push_back(std::string("the tail statistics of the ") + name + " can't be computed");
    }
    for (const double ess : {p.ess_bulk, p.ess_tail}) {
      if (ess < lowest_ess) {
        lowest_ess = ess;
        lowest_ess_of = name;
      }
    }
    for (const double rhat : {p.rhat_bulk, p.rhat_tail}) {
      if (rhat > highest_rhat) {
        highest_rhat = rhat;
        highest_rhat_of = name;
      }
    }
  }
  if (lowest_ess < kEnoughEss) {
    reasons.push_back("lowest effective sample size " + whole(std::floor(lowest_ess)) + " of 400, for the " +
                      lowest_ess_of);
  }
  // If every quantity was skipped, highest_rhat is still minus infinity, which is below the limit
  // and adds no phrase.
  if (!(highest_rhat < kConvergedRhat) && std::isfinite(highest_rhat)) {
    reasons.push_back("R-hat " + number_text(highest_rhat) + " for the " + highest_rhat_of +
                      (highest_rhat >= kDoubtfulRhat ? ", 1.1 or above" : ", 1.01 or above"));
  }
  if (d.trend.flagged) {
    reasons.push_back(std::string("the log posterior still ") + (d.trend.z > 0 ? "climbs" : "falls") +
                      ", trend z = " + number_text(d.trend.z));
  }
  if (!d.gaps.empty()) reasons.push_back("a gap in the trace");
  return reasons;
}

std::string verdict_headline(const RunDiagnostics& d) {
  std::string text = "Verdict: ";
  switch (d.verdict) {
    case DrawVerdict::kConverged:
      text += "converged";
      break;
    case DrawVerdict::kDoubtful:
      text += "doubtful";
      break;
    case DrawVerdict::kNotConverged:
      text += "not converged";
      break;
    case DrawVerdict::kUnavailable:
      text += "not available";
      break;
  }
  const std::vector<std::string> reasons = verdict_reasons(d);
  // The first reason opens the bracket and the rest follow a semicolon. A run whose only flaw is a
  // gap reads "Verdict: doubtful (a gap in the trace)."
  for (std::size_t k = 0; k < reasons.size(); ++k) text += (k == 0 ? " (" : "; ") + reasons[k];
  return text + (reasons.empty() ? "." : ").");
}

std::string diagnostics_text(const RunDiagnostics& d) {
  if (!d.trace_known) return "Diagnostics of the draws: not available (no sample trace).\n";
  std::string text = "Diagnostics of the draws";
  if (d.verdict == DrawVerdict::kUnavailable) {
    text += ": none (no line of the trace at or after the burn-in).\n";
  } else {
    text += " (" + std::to_string(d.draws_per_chain) + " per chain, " + std::to_string(d.chains) +
            (d.chains == 1 ? " chain" : " chains") + "): " + verdict_name(d.verdict) + "\n";
    for (const auto& [name, q] : judged(d)) {
      text += statistics_line(std::string(name) + (d.chains > 1 ? ", pooled" : ""), q->pooled);
    }
    // Printed apart from the judged quantities and labelled so, because a high R-hat here does not
    // change the verdict shown above it.
    if (d.lineages_known) {
      text += statistics_line(std::string("further founder lineages") + (d.chains > 1 ? ", pooled" : "") +
                                  " (not in the verdict)",
                              d.lineages.pooled);
    }
    text += "  trend of the log posterior (slope against the draw, in standard errors): " +
            statistic_text(d.trend.z, false) + (d.trend.flagged ? " (a trend)" : "");
    // The climb stays NaN when z could not be computed, and the phrase is then left out. For a
    // falling log posterior the rise is printed as a negative number.
    if (std::isfinite(d.trend.climb)) {
      text += ", a rise of " + number_text(d.trend.climb) + " residual standard deviations over the draws";
    }
    text += "\n";
  }
  return text;
}

}  // namespace hapfine::report
