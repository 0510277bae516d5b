// The run's draws judged: statistics per chain and pooled, the verdict, and the advice that
// follows from whichever test failed.
#include "report/run_diagnostics.h"

#include <algorithm>
#include <cmath>

#include "report/run_summary.h"

namespace hapfine::report {

namespace {

QuantityDiagnostics diagnose_quantity(const ChainDraws& draws) {
  QuantityDiagnostics q;
  for (const auto& chain : draws) q.chains.push_back(diagnose({chain}));
  q.pooled = diagnose(draws);
  return q;
}

// Each chain's first or last `share` of its draws.
ChainDraws window(const ChainDraws& draws, double share, bool from_start) {
  ChainDraws part;
  for (const auto& chain : draws) {
    const auto size = static_cast<std::ptrdiff_t>(std::floor(share * static_cast<double>(chain.size())));
    part.emplace_back(from_start ? chain.begin() : chain.end() - size, from_start ? chain.begin() + size : chain.end());
  }
  return part;
}

bool converged(const Diagnostics& d) {
  return d.rhat_bulk < kConvergedRhat && d.rhat_tail < kConvergedRhat && d.ess_bulk >= kEnoughEss &&
         d.ess_tail >= kEnoughEss;
}

bool doubtful(const Diagnostics& d) {
  return d.rhat_bulk < kDoubtfulRhat && d.rhat_tail < kDoubtfulRhat;
}

struct Named {
  const char* name;
  const QuantityDiagnostics* q;
};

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

DrawVerdict verdict_of(const RunDiagnostics& d) {
  if (d.draws_per_chain == 0) return DrawVerdict::kUnavailable;
  // A gap means the draws judged are not all of the run's.
  if (draws_converged(d) && d.gaps.empty()) return DrawVerdict::kConverged;
  bool all_doubtful = true;
  for (const auto& [name, q] : judged(d)) all_doubtful = all_doubtful && doubtful(q->pooled);
  return all_doubtful ? DrawVerdict::kDoubtful : DrawVerdict::kNotConverged;
}

std::string whole(double v) {
  return std::to_string(static_cast<long long>(v));
}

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
  bool rhat_high = false;
  double lowest_ess = INFINITY;
  for (const auto& [name, q] : judged(d)) {
    const Diagnostics& p = q->pooled;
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
  const long long draws = d.draws_per_chain * d.chains;
  if (lowest_ess < kEnoughEss && draws < kEnoughEss) {
    const long long interval = settings.iterations * d.chains / static_cast<long long>(kEnoughEss);
    std::string text = "Only " + std::to_string(draws) + " draws, too few for an ESS of 400: ";
    text += interval >= 1 ? "set the file-update interval to " + std::to_string(interval) + " or less (now " +
                                std::to_string(settings.file_update) + "), or run more iterations."
                          : "run more iterations.";
    advice.push_back(text);
  } else if (lowest_ess < kEnoughEss) {
    advice.push_back("The draws are autocorrelated (lowest ESS " + whole(lowest_ess) + " of 400): run about " +
                     whole(std::ceil(kEnoughEss / lowest_ess)) + " times as many iterations.");
  }
  if (d.lineages_known && d.lineages.pooled.rhat_bulk >= kDoubtfulRhat) {
    advice.push_back("The chains disagree on the number of further founder lineages (R-hat " +
                     number_text(d.lineages.pooled.rhat_bulk) +
                     "): which chromosomes descend from the main founder is not settled yet; run more iterations.");
  }
  if (d.trend.flagged) {
    advice.push_back("The log posterior still trends across the sampling iterations (z = " + number_text(d.trend.z) +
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
  if (std::isnan(v)) return "undefined";
  return whole_draws && std::isfinite(v) ? whole(std::floor(v)) : number_text(v);
}

std::string statistics_line(const std::string& label, const Diagnostics& d) {
  return "  " + label + ": R-hat " + statistic_text(d.rhat_bulk, false) + " (tail " +
         statistic_text(d.rhat_tail, false) + "), ESS " + statistic_text(d.ess_bulk, true) + " (tail " +
         statistic_text(d.ess_tail, true) + ")\n";
}

}  // namespace

ChainDraws sampling_draws(const SampleTrace& trace, long long burn_in, std::vector<double> ChainTrace::*field) {
  ChainDraws draws(trace.chains.size());
  for (std::size_t line = 0; line < trace.iterations.size(); ++line) {
    if (trace.iterations[line] < burn_in) continue;
    for (std::size_t c = 0; c < trace.chains.size(); ++c) draws[c].push_back((trace.chains[c].*field)[line]);
  }
  return draws;
}

TrendCheck trend_check(const ChainDraws& log_posterior) {
  TrendCheck t;
  const double early = mean_standard_error(window(log_posterior, kTrendWindow, true));
  const double late = mean_standard_error(window(log_posterior, kTrendWindow, false));
  const auto mean = [](const ChainDraws& draws) {
    double sum = 0;
    double count = 0;
    for (const auto& chain : draws) {
      for (const double v : chain) sum += v;
      count += static_cast<double>(chain.size());
    }
    return sum / count;
  };
  const double difference =
      mean(window(log_posterior, kTrendWindow, false)) - mean(window(log_posterior, kTrendWindow, true));
  t.z = difference / std::sqrt(early * early + late * late);
  if (!std::isfinite(t.z)) t.z = NAN;
  t.flagged = std::abs(t.z) > kTrendThreshold;
  return t;
}

RunDiagnostics diagnose_run(const RunResults& results) {
  RunDiagnostics d;
  if (!results.samples.data || !results.log.data) return d;
  const SampleTrace& trace = *results.samples.data;
  const LoggedSettings& settings = results.log.data->settings;
  d.trace_known = true;
  d.chains = static_cast<int>(trace.chains.size());
  d.expected_last = settings.burn_in + settings.iterations - 1;
  d.last_iteration = trace.iterations.empty() ? -1 : trace.iterations.back();
  d.interrupted = trace.dropped_unfinished_line || trace.unterminated_last_line || d.last_iteration < d.expected_last;
  d.gaps = trace.gaps;
  const ChainDraws location = sampling_draws(trace, settings.burn_in, &ChainTrace::location);
  const ChainDraws age = sampling_draws(trace, settings.burn_in, &ChainTrace::age);
  const ChainDraws log_posterior = sampling_draws(trace, settings.burn_in, &ChainTrace::log_posterior);
  d.draws_per_chain = location.empty() ? 0 : static_cast<long long>(location.front().size());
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
  d.verdict = verdict_of(d);
  d.advice = advice_for(d, settings, results.input_name + ".dat");
  return d;
}

std::string gaps_text(const std::vector<TraceGap>& gaps) {
  std::string text;
  for (std::size_t k = 0; k < gaps.size(); ++k) {
    const TraceGap& g = gaps[k];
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

std::string verdict_sentence(const RunDiagnostics& d) {
  switch (d.verdict) {
    case DrawVerdict::kConverged:
      return "Verdict from the draws: converged (R-hat below 1.01 and an ESS of 400 or more for the location, the age "
             "and the log posterior, no trend, and no gap in the trace).";
    case DrawVerdict::kDoubtful:
      return "Verdict from the draws: doubtful (R-hat below 1.1, but not below 1.01 with an ESS of 400 or more for "
             "the location, the age and the log posterior, no trend, and no gap in the trace).";
    case DrawVerdict::kNotConverged:
      return "Verdict from the draws: not converged (an R-hat of 1.1 or more, or one that can't be computed).";
    case DrawVerdict::kUnavailable:
      break;
  }
  return "Verdict from the draws: not available (no sampling lines in the trace).";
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
    if (d.lineages_known) {
      text += statistics_line(std::string("further founder lineages") + (d.chains > 1 ? ", pooled" : "") +
                                  " (not in the verdict)",
                              d.lineages.pooled);
    }
    text += "  trend of the log posterior (late - early, in standard errors): " + statistic_text(d.trend.z, false) +
            (d.trend.flagged ? " (a trend)" : "") + "\n";
  }
  return text;
}

}  // namespace hapfine::report
