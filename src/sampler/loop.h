// The default sampler's loop: burn-in and sampling iterations over every chain, each the
// schedule's moves on the run's one pair of streams (sampler/schedule.h), the sample file and
// screen lines (sampler/sample_lines.h), the convergence statistic of the mutation location,
// and the haplotype tallies of the first chain.
#pragma once

#include <functional>
#include <vector>

#include "sampler/context.h"
#include "sampler/schedule.h"

namespace hapfine {

struct LoopOutcome {
  int last_iteration = -1;  // the last iteration completed
  bool interrupted = false;
  int recorded = 0;  // sampling iterations whose samples were recorded
  Status failure;    // a result file that could not be written stops the run

  // Iteration i of a run with `burnin` burn-in iterations is complete, its lines written.
  void finish_iteration(int i, int burnin) {
    last_iteration = i;
    recorded = i >= burnin ? i - burnin + 1 : 0;
  }
};

// Watches the loop from outside without changing it (the driver's progress line on a
// terminal): told before the loop writes to the screen in an iteration, and after every
// iteration with its number and the current convergence statistic (NaN for one chain, and
// before the first is computed).
struct LoopWatcher {
  std::function<void()> before_screen;
  std::function<void(int iteration, double psrf)> after_iteration;
};

// The statistic a watcher is told: the sample lines write 0 before the first one is computed,
// which a watcher would show as if the chains had converged perfectly.
double watched_psrf(const RunState& state, int nchains);

// Runs every iteration, writing the sample lines to `dat` and the progress lines to the
// screen, and tallying the first chain's genealogy at the file intervals of the sampling
// phase. `stop_requested`, when set, is asked after every iteration; true ends the loop
// there, as an interrupted run. `watcher`, when given, is told as it says.
LoopOutcome run_sampler(RunContext& ctx, TextOut& dat, const std::function<bool()>& stop_requested = {},
                        const LoopWatcher* watcher = nullptr);

// After iteration i of the sampling phase, at the file intervals: the first chain's genealogy
// into the haplotype tallies that the run keeps. Both samplers call it.
void tally_first_chain(RunContext& ctx, int i);

// Iteration i of chain c in the default sampler: its schedule on the run's streams, with
// the chain's samples recorded. `after_each`, when set, is called with the move's name after
// every move (the auditing tests use it).
void run_moves(RunContext& ctx, int c, int i, const AfterMove& after_each = {});

// The potential scale reduction factor of the mutation location over chains of length
// i + 1; not a number when the within-chain variance is 0.
double gelman_rubin(const RunState& state, int i);

// The same from each chain's sum and sum of squares of its locations at iterations 1 .. i.
struct LocationSums {
  double sum = 0;
  double sumsq = 0;
};
double gelman_rubin(const std::vector<LocationSums>& sums, int i);

}  // namespace hapfine
