// The run's draws judged: which lines are draws, the verdict for chains that agree, nearly
// agree or disagree, constant draws, too few draws, an interrupted run, a gap and a trend.
#include "report/run_diagnostics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>

#include "report/run_summary.h"
#include "report_fixtures.h"

namespace hapfine::report {
namespace {

// Independent uniform draws from a fixed 64-bit linear congruential stream.
std::vector<double> uniform_draws(std::size_t n, std::uint64_t seed, double shift = 0) {
  std::vector<double> draws(n);
  std::uint64_t state = seed * 2862933555777941757ULL + 3037000493ULL;
  for (double& v : draws) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    v = static_cast<double>(state >> 11) * 0x1.0p-53 + shift;
  }
  return draws;
}

struct Chain {
  std::vector<double> location;
  std::vector<double> age;
  std::vector<double> log_posterior;
};

// A finished run whose trace starts at the burn-in and has a line every `file_update` iterations.
RunResults run_with(const std::vector<Chain>& chains, long long file_update = 10, long long burn_in = 100) {
  RunResults r;
  RunLog log;
  log.settings.chains = static_cast<int>(chains.size());
  log.settings.burn_in = burn_in;
  log.settings.file_update = file_update;
  const std::size_t lines = chains.front().location.size();
  log.settings.iterations = static_cast<long long>(lines - 1) * file_update + 1;
  r.log.data = log;
  SampleTrace trace;
  for (std::size_t i = 0; i < lines; ++i) trace.iterations.push_back(burn_in + static_cast<long long>(i) * file_update);
  for (const Chain& c : chains) {
    ChainTrace t;
    t.location = c.location;
    t.age = c.age;
    t.log_posterior = c.log_posterior;
    t.log_likelihood.assign(lines, 0);
    trace.chains.push_back(t);
  }
  r.samples.data = trace;
  return r;
}

std::vector<Chain> iid_chains(int count, std::size_t n, double location_shift_of_first = 0) {
  std::vector<Chain> chains;
  for (int c = 0; c < count; ++c) {
    const auto seed = static_cast<std::uint64_t>(3 * c);
    chains.push_back({uniform_draws(n, seed + 1, c == 0 ? location_shift_of_first : 0), uniform_draws(n, seed + 2, 100),
                      uniform_draws(n, seed + 3, -50)});
  }
  return chains;
}

// Standard normal draws by Box and Muller's transform of the same stream, so that the traces
// are the same under every standard library.
std::vector<double> normal_draws(std::size_t n, std::uint64_t seed) {
  const std::vector<double> u = uniform_draws(2 * n, seed);
  std::vector<double> z(n);
  for (std::size_t i = 0; i < n; ++i) {
    z[i] = std::sqrt(-2 * std::log(1 - u[2 * i])) * std::cos(2 * std::numbers::pi * u[2 * i + 1]);
  }
  return z;
}

// A stationary AR(1) trace of unit variance and lag-1 autocorrelation `phi`, started from
// its stationary distribution, plus a straight climb of `climb` over the trace and a level.
std::vector<double> ar1_trace(std::size_t n, double phi, std::uint64_t seed, double climb = 0, double level = 0) {
  const std::vector<double> noise = normal_draws(n, seed);
  std::vector<double> trace(n);
  double x = noise[0];
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) x = phi * x + std::sqrt(1 - phi * phi) * noise[i];
    trace[i] = x + level + climb * static_cast<double>(i) / static_cast<double>(n - 1);
  }
  return trace;
}

bool has_advice(const RunDiagnostics& d, const std::string& part) {
  for (const auto& line : d.advice) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

TEST(ReportRunDiagnostics, TakesTheLinesAtOrAfterTheBurnInAsDraws) {
  SampleTrace trace;
  trace.iterations = {0, 10, 20, 30, 39};
  trace.chains.resize(2);
  trace.chains[0].location = {1, 2, 3, 4, 5};
  trace.chains[1].location = {6, 7, 8, 9, 10};
  const ChainDraws draws = sampling_draws(trace, 20, &ChainTrace::location);
  EXPECT_EQ(draws, ChainDraws({{3, 4, 5}, {8, 9, 10}}));
  EXPECT_EQ(sampling_draws(trace, 40, &ChainTrace::location), ChainDraws({{}, {}}));
}

struct VerdictCase {
  std::string name;
  double shift;  // of the first chain's locations; the draws are uniform on [0, 1)
  DrawVerdict verdict;
};

TEST(ReportRunDiagnostics, JudgesChainsThatAgreeNearlyAgreeOrDisagree) {
  const VerdictCase cases[] = {
      {"agree", 0, DrawVerdict::kConverged},
      {"slightly apart", 0.15, DrawVerdict::kDoubtful},
      {"apart", 1, DrawVerdict::kNotConverged},
  };
  for (const auto& c : cases) {
    const RunDiagnostics d = diagnose_run(run_with(iid_chains(4, 1000, c.shift)));
    EXPECT_EQ(d.verdict, c.verdict) << c.name << ": location R-hat " << d.location.pooled.rhat_bulk;
    EXPECT_EQ(d.draws_per_chain, 1000);
    EXPECT_EQ(d.location.chains.size(), 4u);
    EXPECT_EQ(d.location.pooled.draws, 4000);
    EXPECT_FALSE(d.interrupted) << c.name;
    EXPECT_FALSE(d.trend.flagged) << c.name;
    // Each chain alone is well mixed, whatever the others do.
    EXPECT_LT(d.location.chains[0].rhat_bulk, 1.01) << c.name;
    EXPECT_EQ(d.advice.empty(), c.verdict == DrawVerdict::kConverged) << c.name;
  }
}

struct ExploreAdviceCase {
  std::string mode;
  double shift;
  DrawVerdict verdict;
  bool suggested;
};

TEST(ReportRunDiagnostics, SuggestsTheExploringSamplerOnlyToADefaultRunThatHasNotConverged) {
  const ExploreAdviceCase cases[] = {
      {"default", 1, DrawVerdict::kNotConverged, true}, {"default", 0.15, DrawVerdict::kDoubtful, true},
      {"default", 0, DrawVerdict::kConverged, false},   {"explore", 1, DrawVerdict::kNotConverged, false},
      {"explore", 0.15, DrawVerdict::kDoubtful, false}, {"explore", 0, DrawVerdict::kConverged, false},
  };
  for (const auto& c : cases) {
    RunResults r = run_with(iid_chains(4, 1000, c.shift));
    r.log.data->settings.sampler_mode = c.mode;
    const RunDiagnostics d = diagnose_run(r);
    const std::string where = c.mode + ", shift " + std::to_string(c.shift);
    ASSERT_EQ(d.verdict, c.verdict) << where;
    EXPECT_EQ(has_advice(d, "hapfine --explore"), c.suggested) << where << ": " << ::testing::PrintToString(d.advice);
    if (c.suggested) {
      EXPECT_EQ(d.advice.back(), kExploreAdvice) << where;
      // The other advice stands as before, ahead of it.
      EXPECT_TRUE(has_advice(d, "R-hat is 1.01 or above: run more iterations.")) << where;
    }
    EXPECT_EQ(d.advice.empty(), c.verdict == DrawVerdict::kConverged) << where;
  }
  // No verdict, no suggestion: a trace that ends before the burn-in.
  RunResults burn_in_only = run_with(iid_chains(2, 5));
  burn_in_only.log.data->settings.burn_in = 1000;
  const RunDiagnostics none = diagnose_run(burn_in_only);
  ASSERT_EQ(none.verdict, DrawVerdict::kUnavailable);
  EXPECT_FALSE(has_advice(none, "hapfine --explore"));
}

TEST(ReportRunDiagnostics, ConstantDrawsAreNeverConverged) {
  std::vector<Chain> chains = iid_chains(4, 1000);
  for (Chain& c : chains) c.location.assign(1000, 0.0125);
  const RunDiagnostics d = diagnose_run(run_with(chains));
  EXPECT_TRUE(std::isnan(d.location.pooled.rhat_bulk));
  EXPECT_TRUE(std::isnan(d.location.pooled.ess_tail));
  EXPECT_TRUE(std::isnan(d.location.chains[2].ess_bulk));
  EXPECT_EQ(d.verdict, DrawVerdict::kNotConverged);
  EXPECT_TRUE(has_advice(d, "The mutation location is the same in every draw")) << d.advice.front();
  EXPECT_LT(d.age.pooled.rhat_bulk, 1.01);  // the others are still judged
}

TEST(ReportRunDiagnostics, AdvisesASmallerFileUpdateIntervalWhenDrawsAreTooFew) {
  // Two chains of 21 lines, every 10 iterations over 201 iterations: 42 draws.
  const RunDiagnostics d = diagnose_run(run_with(iid_chains(2, 21)));
  EXPECT_NE(d.verdict, DrawVerdict::kConverged);
  EXPECT_TRUE(has_advice(d,
                         "Only 42 draws, too few for an ESS of 400: set the file-update interval to 1 or less "
                         "(now 10)"));
  EXPECT_TRUE(has_advice(d, "4 or more chains"));
}

TEST(ReportRunDiagnostics, AdvisesMoreIterationsForAutocorrelatedDraws) {
  std::vector<Chain> chains = iid_chains(4, 500);
  // Each value held for 20 lines: plenty of draws, few independent ones.
  for (Chain& c : chains) {
    for (std::size_t i = 0; i < c.age.size(); ++i) c.age[i] = c.age[i - i % 20];
  }
  const RunDiagnostics d = diagnose_run(run_with(chains));
  EXPECT_LT(d.age.pooled.ess_bulk, 400);
  EXPECT_NE(d.verdict, DrawVerdict::kConverged);
  EXPECT_TRUE(has_advice(d, "The draws are autocorrelated (lowest ESS ")) << ::testing::PrintToString(d.advice);
}

TEST(ReportRunDiagnostics, FlagsALogPosteriorThatStillClimbs) {
  std::vector<Chain> chains = iid_chains(4, 1000);
  for (Chain& c : chains) {
    for (std::size_t i = 0; i < c.log_posterior.size(); ++i) c.log_posterior[i] += 0.002 * static_cast<double>(i);
  }
  const RunDiagnostics d = diagnose_run(run_with(chains));
  EXPECT_TRUE(d.trend.flagged);
  EXPECT_GT(d.trend.z, 3);
  EXPECT_NE(d.verdict, DrawVerdict::kConverged);
  EXPECT_TRUE(has_advice(d, "lengthen the burn-in"));
  // Level draws: no trend.
  const TrendCheck level = trend_check({uniform_draws(200, 7), uniform_draws(200, 8)});
  EXPECT_FALSE(level.flagged);
  EXPECT_LT(std::abs(level.z), 3);
  // Too short to judge: no flag, no number.
  EXPECT_TRUE(std::isnan(trend_check({{1, 2, 3, 4}}).z));
  EXPECT_FALSE(trend_check({{1, 2, 3, 4}}).flagged);
}

struct StationaryTraces {
  int chains;
  std::size_t draws;
  double phi;
};

// The false-alarm rate at the stated level, |z| > 3 (0.27% for a normal z), on stationary
// AR(1) traces: 1000 runs of each kind, at most 1% flagged.
TEST(ReportRunDiagnostics, TheTrendCheckRarelyFlagsAStationaryLogPosterior) {
  const StationaryTraces kinds[] = {{4, 1000, 0}, {4, 1000, 0.5}, {4, 1000, 0.9}, {2, 200, 0.5}};
  constexpr int kRuns = 1000;
  constexpr int kMostFlagged = 10;
  std::uint64_t seed = 1000;
  for (const auto& kind : kinds) {
    int flagged = 0;
    for (int run = 0; run < kRuns; ++run) {
      ChainDraws chains;
      for (int c = 0; c < kind.chains; ++c) chains.push_back(ar1_trace(kind.draws, kind.phi, ++seed));
      const TrendCheck t = trend_check(chains);
      ASSERT_TRUE(std::isfinite(t.z));
      flagged += t.flagged ? 1 : 0;
    }
    EXPECT_LE(flagged, kMostFlagged) << kind.chains << " chains of " << kind.draws << " draws, phi " << kind.phi;
  }
}

struct ClimbCase {
  std::string name;
  double climb;   // over the sampling draws, in standard deviations of the stationary noise
  double spread;  // between the chains' levels, likewise
  double phi;
};

// A log posterior that climbs by about one standard deviation through the whole sampling
// phase, under autocorrelated noise: flagged, with chains at one level or at several (where
// pooling the chains first would count their spread as noise).
TEST(ReportRunDiagnostics, TheTrendCheckFlagsASlowClimbThroughTheSampling) {
  const ClimbCase cases[] = {
      {"one level", 1, 0, 0.5},
      {"chains 3 apart", 1, 3, 0.5},
      {"falling, chains 3 apart", -1, 3, 0.5},
  };
  for (const auto& c : cases) {
    ChainDraws chains;
    for (int k = 0; k < 2; ++k) chains.push_back(ar1_trace(1000, c.phi, 77 + k, c.climb, c.spread * k));
    const TrendCheck t = trend_check(chains);
    EXPECT_TRUE(t.flagged) << c.name << ": z " << t.z;
    EXPECT_GT(t.z * c.climb, kTrendThreshold) << c.name;
    // The rise it reports is the climb, in the residuals' standard deviations.
    EXPECT_NEAR(t.climb, c.climb, 0.5) << c.name;
  }
}

TEST(ReportRunDiagnostics, SaysWhetherTheLogPosteriorClimbsOrFalls) {
  for (const double climb : {20.0, -20.0}) {
    std::vector<Chain> chains = iid_chains(4, 1000);
    for (std::size_t c = 0; c < chains.size(); ++c) {
      chains[c].log_posterior = ar1_trace(1000, 0.5, 300 + c, climb);
    }
    const RunDiagnostics d = diagnose_run(run_with(chains));
    const std::string way = climb > 0 ? "climbs" : "falls";
    ASSERT_TRUE(d.trend.flagged) << way;
    EXPECT_TRUE(has_advice(d, "The log posterior still " + way + " across the sampling iterations (trend z = "))
        << ::testing::PrintToString(d.advice);
    EXPECT_NE(verdict_headline(d).find("; the log posterior still " + way + ", trend z = "), std::string::npos)
        << verdict_headline(d);
  }
}

struct FewDrawsCase {
  long long per_chain;
  bool too_few;
  std::string what_to_do;  // a line every 1000 iterations, two chains: 400 draws want 2000 iterations a line
};

// Below 6 draws per chain the split halves are too short for an ESS, so no statistic says
// anything: the run is not called converged, and the advice is to get more draws, not to look
// for a value the run never updates or to change the sampler.
TEST(ReportRunDiagnostics, TooFewDrawsPerChainAreACaseOfTheirOwn) {
  const FewDrawsCase cases[] = {
      {1, true, "run more iterations."},
      {2, true, "set the file-update interval to 5 or less (now 1000), or run more iterations."},
      {5, true, "set the file-update interval to 20 or less (now 1000), or run more iterations."},
      {6, false, ""},
  };
  for (const auto& c : cases) {
    const RunDiagnostics d = diagnose_run(run_with(iid_chains(2, static_cast<std::size_t>(c.per_chain)), 1000));
    const std::string where = std::to_string(c.per_chain) + " per chain";
    EXPECT_EQ(d.too_few_draws, c.too_few) << where;
    EXPECT_EQ(d.verdict, DrawVerdict::kNotConverged) << where;
    EXPECT_FALSE(has_advice(d, "the same in every draw")) << where << ": " << ::testing::PrintToString(d.advice);
    if (!c.too_few) {
      // From 6 on every statistic of the verdict can be computed.
      for (const QuantityDiagnostics* q : {&d.location, &d.age, &d.log_posterior}) {
        EXPECT_TRUE(std::isfinite(q->pooled.rhat_bulk + q->pooled.rhat_tail + q->pooled.ess_bulk + q->pooled.ess_tail))
            << where;
      }
      EXPECT_TRUE(std::isfinite(d.trend.z)) << where;
      continue;
    }
    const std::string draws = std::to_string(c.per_chain) + (c.per_chain == 1 ? " draw" : " draws");
    const std::string reason = "only " + draws +
                               " per chain, too few to judge convergence (R-hat, ESS and the trend check need 6 or "
                               "more)";
    EXPECT_EQ(d.advice, (std::vector<std::string>{"O" + reason.substr(1) + ": " + c.what_to_do})) << where;
    EXPECT_EQ(verdict_headline(d), "Verdict: not converged (" + reason + ").") << where;
    EXPECT_FALSE(d.trend.flagged) << where;
  }
}

struct HeadlineCase {
  std::string name;
  double shift;  // of the first chain's locations
  std::string start;
  std::string end;
};

TEST(ReportRunDiagnostics, StatesTheVerdictWithItsReasonsInTheHeadline) {
  const HeadlineCase cases[] = {
      {"agree", 0,
       "Verdict: converged (R-hat below 1.01 and an ESS of 400 or more for the location, the age and the log "
       "posterior; no trend; no gap in the trace).",
       ""},
      {"slightly apart", 0.15, "Verdict: doubtful (lowest effective sample size ",
       " of 400, for the mutation location; R-hat 1.034 for the mutation location, 1.01 or above)."},
      {"apart", 1, "Verdict: not converged (lowest effective sample size ",
       " of 400, for the mutation location; R-hat 1.527 for the mutation location, 1.1 or above)."},
  };
  for (const auto& c : cases) {
    const std::string headline = verdict_headline(diagnose_run(run_with(iid_chains(4, 1000, c.shift))));
    EXPECT_EQ(headline.rfind(c.start, 0), 0u) << c.name << ": " << headline;
    EXPECT_EQ(headline.substr(headline.size() - c.end.size()), c.end) << c.name << ": " << headline;
  }

  // Autocorrelated ages and a constant location: every failed test named.
  std::vector<Chain> chains = iid_chains(4, 500);
  for (Chain& c : chains) {
    c.location.assign(500, 0.0125);
    for (std::size_t i = 0; i < c.age.size(); ++i) c.age[i] = c.age[i - i % 20];
  }
  const RunDiagnostics d = diagnose_run(run_with(chains));
  const std::vector<std::string> reasons = verdict_reasons(d);
  ASSERT_EQ(reasons.size(), 3u) << ::testing::PrintToString(reasons);
  EXPECT_EQ(reasons[0], "the mutation location is the same in every draw");
  EXPECT_EQ(reasons[1].rfind("lowest effective sample size ", 0), 0u) << reasons[1];
  EXPECT_NE(reasons[1].find(" of 400, for the mutation age"), std::string::npos) << reasons[1];
  EXPECT_NE(reasons[2].find(" for the mutation age, 1.01 or above"), std::string::npos) << reasons[2];

  RunResults none;
  EXPECT_EQ(verdict_headline(diagnose_run(none)), "Verdict: not available (no sample trace).");
}

TEST(ReportRunDiagnostics, FlagsAnInterruptedRun) {
  RunResults finished = run_with(iid_chains(2, 50));
  EXPECT_FALSE(diagnose_run(finished).interrupted);

  RunResults short_trace = finished;
  short_trace.log.data->settings.iterations += 100;
  const RunDiagnostics d = diagnose_run(short_trace);
  EXPECT_TRUE(d.interrupted);
  EXPECT_EQ(d.last_iteration, 590);
  EXPECT_EQ(d.expected_last, 690);
  EXPECT_TRUE(has_advice(d, "The run stopped early (the trace ends at iteration 590 of 690): run it to the end."));

  RunResults cut = finished;
  cut.samples.data->dropped_unfinished_line = true;
  EXPECT_TRUE(diagnose_run(cut).interrupted);
  RunResults unterminated = finished;
  unterminated.samples.data->unterminated_last_line = true;
  EXPECT_TRUE(diagnose_run(unterminated).interrupted);
}

// Draws that would be called converged, but the trace lacks lines the run wrote: the verdict
// stops at doubtful, the advice names the gap, and no other sampler is suggested for it.
TEST(ReportRunDiagnostics, AGapInTheTraceStopsAConvergedVerdict) {
  RunResults r = run_with(iid_chains(4, 1000));
  r.input_name = "run.txt";
  ASSERT_EQ(diagnose_run(r).verdict, DrawVerdict::kConverged);
  r.samples.data->gaps = {{200, 220, 3, 12}, {5000, 5000, 1, 400}};
  const RunDiagnostics d = diagnose_run(r);
  EXPECT_EQ(d.verdict, DrawVerdict::kDoubtful);
  EXPECT_FALSE(d.interrupted);
  EXPECT_EQ(d.gaps.size(), 2u);
  EXPECT_EQ(d.advice, (std::vector<std::string>{
                          "run.txt.dat has a gap: the lines of iterations 200 to 220 (3 lines, before line 12) and "
                          "iteration 5000 (1 line, before line 400) that the run wrote are missing, so the draws are "
                          "judged without them and the run is not called converged; restore the file from the run, "
                          "or run it again."}));
  EXPECT_NE(verdict_sentence(d).find("no gap in the trace"), std::string::npos);
  EXPECT_EQ(verdict_headline(d), "Verdict: doubtful (a gap in the trace).");
  EXPECT_EQ(gaps_text({{0, 0, 1, 1}, {10, 30, 3, 2}, {50, 50, 1, 3}}),
            "iteration 0 (1 line, before line 1), iterations 10 to 30 (3 lines, before line 2) and iteration 50 "
            "(1 line, before line 3)");
}

TEST(ReportRunDiagnostics, HasNothingToJudgeWithoutDraws) {
  RunResults none;
  const RunDiagnostics without_trace = diagnose_run(none);
  EXPECT_FALSE(without_trace.trace_known);
  EXPECT_EQ(without_trace.verdict, DrawVerdict::kUnavailable);
  EXPECT_EQ(verdict_name(without_trace.verdict), "");
  EXPECT_EQ(diagnostics_text(without_trace), "Diagnostics of the draws: not available (no sample trace).\n");

  RunResults burn_in_only = run_with(iid_chains(2, 5));
  burn_in_only.log.data->settings.burn_in = 1000;
  const RunDiagnostics d = diagnose_run(burn_in_only);
  EXPECT_TRUE(d.trace_known);
  EXPECT_EQ(d.verdict, DrawVerdict::kUnavailable);
  EXPECT_TRUE(d.interrupted);
}

TEST(ReportRunDiagnostics, SummarisesTheFixtureRunsInWords) {
  const RunResults r = testing::fixture_results("two_chains");
  const RunSummary s = summarise_run(r);
  EXPECT_EQ(s.diagnostics.draws_per_chain, 21);  // iterations 50, 60, ..., 240 and the last, 249
  EXPECT_EQ(s.diagnostics.verdict, DrawVerdict::kNotConverged);
  EXPECT_FALSE(s.diagnostics.interrupted);
  const std::string text = summary_text(r, s, "input.txt.html");
  for (const char* expected : {
           "Verdict: not converged (lowest effective sample size 13 of 400, for the log posterior; R-hat 1.111 for "
           "the mutation age, 1.1 or above).\n",
           "Only 42 draws, too few for an ESS of 400: set the file-update interval to 1 or less (now 10), or run "
           "more iterations.\n",
           "Diagnostics of the draws (21 per chain, 2 chains): not_converged\n  mutation location, pooled: R-hat ",
           "  log posterior, pooled: R-hat ",
           "Sampler: default\nR-hat is 1.01 or above",
           "Run again with hapfine --explore INPUTFILE: ",
       }) {
    EXPECT_NE(text.find(expected), std::string::npos) << "missing: " << expected << "\nin:\n" << text;
  }
  const RunSummary one = summarise_run(testing::fixture_results("one_chain"));
  // The age was never updated: undefined statistics, so never converged.
  EXPECT_TRUE(std::isnan(one.diagnostics.age.pooled.rhat_bulk));
  EXPECT_EQ(one.diagnostics.verdict, DrawVerdict::kNotConverged);
  EXPECT_TRUE(has_advice(one.diagnostics, "The mutation age is the same in every draw"));
}

}  // namespace
}  // namespace hapfine::report
