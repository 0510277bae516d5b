// The sampler loop.
#include "sampler/loop.h"

#include <cmath>
#include <limits>
#include <vector>

#include "sampler/sample_lines.h"
#include "sampler/schedule.h"

namespace hapfine {

void run_moves(RunContext& ctx, int c, int i, const AfterMove& after_each) {
  ChainContext chain = ctx.chain_context(c);
  run_recorded_iteration(moves_on(ctx.pset(), ctx.state.has_missing), chain, ctx.chain(c).record, i, after_each);
}

namespace {

void update_convergence(RunContext& ctx, const LinePlan& plan, int i) {
  // Every chain's location is added before the early return, so the sums also cover iterations at
  // which no statistic is computed.
  for (int c = 0; c < ctx.pset().nchains; ++c) ctx.chain(c).record.add_location_sums(ctx.chain(c).state.location);
  if (!plan.convergence(i)) return;
  ctx.state.psrf = gelman_rubin(ctx.state, i);
  ctx.state.psrf_computed = true;
}

}  // namespace

double watched_psrf(const RunState& state, int nchains) {
  return nchains > 1 && state.psrf_computed ? state.psrf : std::numeric_limits<double>::quiet_NaN();
}

double gelman_rubin(const RunState& state, int i) {
  std::vector<LocationSums> sums;
  sums.reserve(state.chains.size());
  for (const Chain& chain : state.chains) sums.push_back({chain.record.locsum, chain.record.locsumsq});
  return gelman_rubin(sums, i);
}

// Needs i of at least 1 and two or more chains, since i and m - 1 are divisors. Example with i =
// 1: chains at 0, 2 and at 2, 4 have sums 2 and 6 and squares 4 and 20. Each variance is 2, so W =
// 2; the means 1 and 3 lie 1 from the grand mean 2, so B = 4, and the result is sqrt((1 + 2) / 2),
// about 1.22.
double gelman_rubin(const std::vector<LocationSums>& sums, int i) {
  const int m = static_cast<int>(sums.size());
  const double L = static_cast<double>(i) + 1;
  double within = 0;
  double total = 0;
  for (const LocationSums& chain : sums) {
    // The sum of squared deviations, from the running sums alone; dividing by i, which is L - 1,
    // gives the sample variance.
    within += (chain.sumsq - chain.sum * chain.sum / L) / i;
    total += chain.sum;
  }
  const double W = (1.0 / m) * within;
  double between = 0;
  for (const LocationSums& chain : sums) {
    const double d = chain.sum / L - total / (L * m);
    between += d * d;
  }
  const double B = L / (m - 1) * between;
  // With every chain's location constant the statistic is undefined.
  if (!(W > 0)) return std::numeric_limits<double>::quiet_NaN();
  // Chains with equal means give B = 0 and a value just under 1, sqrt(i / L); means that lie apart
  // raise it.
  return std::sqrt(((i / L) * W + B / L) / W);
}

void tally_first_chain(RunContext& ctx, int i) {
  const ParameterSet& p = ctx.pset();
  // With burnin 100 and fileupdate 10, the first tally falls at iteration 110, as iteration 100
  // itself is excluded.
  if (i <= p.burnin || i % p.fileupdate != 0) return;
  if (p.storehaps != 0) tally_population(ctx.state.tallies, ctx.chain(0).state.treemat);
  if (p.storeindhaps != 0) tally_individuals(ctx.state.tallies, ctx.chain(0).state.treemat);
}

LoopOutcome run_sampler(RunContext& ctx, TextOut& dat, const std::function<bool()>& stop_requested,
                        const LoopWatcher* watcher) {
  const ParameterSet& p = ctx.pset();
  const LinePlan plan{p, p.burnin + p.iterations};
  const MovesOn on = moves_on(p, ctx.state.has_missing);
  // Must come before the first move, because the moves read the settled steps.
  const bool first_location_step_spent = settle_steps(ctx.steps, p, ctx.screen);
  LoopOutcome outcome;
  for (int i = 0; i < plan.total; ++i) {
    if (watcher != nullptr && plan.screen(i) && watcher->before_screen) watcher->before_screen();
    for (int c = 0; c < p.nchains; ++c) {
      ChainContext chain = ctx.chain_context(c);
      chain.location_step_spent = first_location_step_spent && i == 0 && c == 0;
      // The chains draw from shared streams, so their order here is part of what makes a run
      // repeatable.
      run_recorded_iteration(on, chain, ctx.chain(c).record, i);
      if (!plan.file(i) && !plan.screen(i)) continue;
      const SampleLine line = sample_line(chain.chain, chain.tallies);
      // The statistic written is the latest one from an earlier iteration, as update_convergence
      // runs only after all chains have their lines.
      if (plan.file(i)) write_sample_fields(dat, p, i, c, line, ctx.state.psrf);
      if (plan.screen(i)) write_screen_line(ctx.screen, p, i, c, line, ctx.state.psrf);
    }
    if (plan.file(i)) {
      // A failed write returns before finish_iteration, so last_iteration still names the
      // iteration before this one.
      outcome.failure = end_sample_line(dat);
      if (!outcome.failure.is_ok()) return outcome;
    }
    if (plan.sums(i)) update_convergence(ctx, plan, i);
    if (plan.screen_break(i)) ctx.screen.endl();
    outcome.finish_iteration(i, p.burnin);
    if (watcher != nullptr && watcher->after_iteration) {
      watcher->after_iteration(i, watched_psrf(ctx.state, p.nchains));
    }
    if (stop_requested && stop_requested()) {
      outcome.interrupted = true;
      break;
    }
    tally_first_chain(ctx, i);
  }
  return outcome;
}

}  // namespace hapfine
