// The sampler loop.
#include "sampler/loop.h"

#include <cmath>
#include <limits>
#include <vector>

#include "sampler/schedule.h"

namespace hapfine {

void run_moves(RunContext& ctx, int c, int i, const AfterMove& after_each) {
  ChainContext chain = ctx.chain_context(c);
  run_recorded_iteration(default_schedule(), moves_on(ctx.pset(), ctx.state.has_missing), chain, ctx.chain(c).record, i,
                         after_each);
}

AcceptanceProportions acceptance_proportions(const MoveTallies& tallies) {
  AcceptanceProportions props{};
  for (std::size_t k = 0; k < kAcceptanceColumns.size(); ++k) {
    const MoveTally& tally = tallies[kAcceptanceColumns[k]];
    props[k] = tally.proposed > 0 ? static_cast<double>(tally.accepted) / static_cast<double>(tally.proposed) : 0.0;
  }
  return props;
}

namespace {

void write_sample_fields(RunContext& ctx, int c, int i, TextOut& dat) {
  const ParameterSet& p = ctx.pset();
  const ChainState& chain = ctx.chain(c).state;
  dat << i << ' ' << chain.location << ' ' << chain_log_posterior(chain) << ' ' << chain.age << ' ' << chain.loglik << ' ';
  if (p.storeprops != 0) {
    for (double prop : acceptance_proportions(ctx.chain(c).record.tallies)) dat << prop << ' ';
  }
  if (p.nchains > 1 && c == p.nchains - 1) dat << ctx.state.psrf;
}

void write_screen_line(RunContext& ctx, int c, int i) {
  const ParameterSet& p = ctx.pset();
  const ChainState& chain = ctx.chain(c).state;
  TextOut& screen = ctx.screen;
  screen << i << ' ' << chain.location << ' ' << chain.loglik << ' ' << chain.age;
  for (double prop : acceptance_proportions(ctx.chain(c).record.tallies)) screen << ' ' << prop;
  if (p.nchains > 1 && c == 0) screen << "\t\t" << ctx.state.psrf;
  screen.endl();
}

void update_convergence(RunContext& ctx, int i) {
  for (int c = 0; c < ctx.pset().nchains; ++c) {
    ChainRecord& record = ctx.chain(c).record;
    const double x = ctx.chain(c).state.location;
    record.locsum += x;
    record.locsumsq += x * x;
  }
  if (i == 1 || i % ctx.pset().fileupdate == 0) ctx.state.psrf = gelman_rubin(ctx.state, i);
}

}  // namespace

double gelman_rubin(const RunState& state, int i) {
  std::vector<LocationSums> sums;
  sums.reserve(state.chains.size());
  for (const Chain& chain : state.chains) sums.push_back({chain.record.locsum, chain.record.locsumsq});
  return gelman_rubin(sums, i);
}

double gelman_rubin(const std::vector<LocationSums>& sums, int i) {
  const int m = static_cast<int>(sums.size());
  const double L = static_cast<double>(i) + 1;
  double within = 0;
  double total = 0;
  for (const LocationSums& chain : sums) {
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
  return std::sqrt(((i / L) * W + B / L) / W);
}

void tally_first_chain(RunContext& ctx, int i) {
  const ParameterSet& p = ctx.pset();
  if (i <= p.burnin || i % p.fileupdate != 0) return;
  if (p.storehaps != 0) tally_population(ctx.state.tallies, ctx.chain(0).state.treemat);
  if (p.storeindhaps != 0) tally_individuals(ctx.state.tallies, ctx.chain(0).state.treemat);
}

LoopOutcome run_sampler(RunContext& ctx, TextOut& dat, const std::function<bool()>& stop_requested,
                        const LoopWatcher* watcher) {
  const ParameterSet& p = ctx.pset();
  const int total = p.burnin + p.iterations;
  const MovesOn on = moves_on(p, ctx.state.has_missing);
  const bool first_location_step_spent = settle_steps(ctx.steps, p, ctx.screen);
  LoopOutcome outcome;
  for (int i = 0; i < total; ++i) {
    const bool file_iteration = i % p.fileupdate == 0 || i == total - 1;
    const bool screen_iteration = i % p.screenupdate == 0 || i == total - 1;
    if (watcher != nullptr && screen_iteration && watcher->before_screen) watcher->before_screen();
    for (int c = 0; c < p.nchains; ++c) {
      ChainContext chain = ctx.chain_context(c);
      chain.location_step_spent = first_location_step_spent && i == 0 && c == 0;
      run_recorded_iteration(default_schedule(), on, chain, ctx.chain(c).record, i);
      if (file_iteration) write_sample_fields(ctx, c, i, dat);
      if (screen_iteration) write_screen_line(ctx, c, i);
    }
    if (file_iteration) {
      dat.endl();
      if (dat.failed()) {
        outcome.failure = write_failure(dat);
        return outcome;
      }
    }
    if (p.nchains > 1 && i > 0) update_convergence(ctx, i);
    if (i % p.screenupdate == 0) ctx.screen.endl();
    outcome.last_iteration = i;
    outcome.recorded = i >= p.burnin ? i - p.burnin + 1 : 0;
    if (watcher != nullptr && watcher->after_iteration) {
      watcher->after_iteration(i, p.nchains > 1 ? ctx.state.psrf : std::numeric_limits<double>::quiet_NaN());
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
