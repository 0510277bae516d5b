// The exploring sampler: chains and companions on their own streams, advanced in blocks
// between synchronisation points by a small pool of threads, their lines written afterwards
// by the main thread in the default loop's order.
#include "sampler/explore/explore_sampler.h"

#include <algorithm>
#include <limits>

#include "sampler/explore/adaptation.h"
#include "sampler/explore/restarts.h"
#include "sampler/explore/thread_pool.h"
#include "sampler/sample_lines.h"

namespace hapfine {

MovesOn explore_moves_on(const RunContext& ctx, const ExploreMoves& moves) {
  MovesOn on = moves_on(ctx.pset(), ctx.state.has_missing);
  on.age_apart = moves.separate_age && ctx.conditions.age_sampled;
  on.genealogy_with_age = !on.age_apart;
  on.regraft = moves.regraft;
  on.location_jump = moves.location_jump && ctx.conditions.location_has_room;
  on.founder_lineages = ctx.conditions.founders.on;
  return on;
}

void run_explore_moves(RunContext& ctx, int c, ChainStreams& streams, int i, const ExploreMoves& moves,
                       const AfterMove& after_each) {
  ChainContext chain = ctx.chain_context(c, streams.rng, streams.shuffle);
  run_recorded_iteration(explore_moves_on(ctx, moves), chain, ctx.chain(c).record, i, after_each);
}

namespace {

// Which iterations write what, as in the default loop, and what else a block does.
struct BlockPlan {
  LinePlan lines;
  bool rebuilds;
  MovesOn on;
  // With founder lineages the recorded chains' lineages are tallied at the sampling phase's
  // sample-file iterations.
  bool founders;
  LineageUnits units;

  bool rebuild(int i) const { return rebuilds && rebuild_due(i, lines.p.burnin); }
  // The last iteration of the block that starts at `first`: the next file-update iteration,
  // the run's last, or the block's longest, whichever comes first.
  int block_end(int first) const {
    const int every = lines.p.fileupdate;
    const int next_file = first % every == 0 ? first : (first / every + 1) * every;
    return std::min({next_file, lines.total - 1, first + kExploreBlock - 1});
  }
};

// One chain's record of one block.
struct BlockRecord {
  std::vector<SampleLine> lines;   // at the block's file and screen iterations, in order
  std::vector<LocationSums> sums;  // at the block's convergence iterations, in order
};

// What the workers share: the chains' streams and ladders, the block's iterations and each
// chain's record of them.
struct Blocks {
  std::vector<ChainStreams> streams;
  std::vector<Ladder> ladders;
  std::vector<BlockRecord> records;
  int first = 0;
  int last = -1;
};

// Chain c's own moves of iteration i: its genealogy rebuilt when due, then the schedule,
// with its samples recorded.
void move_chain(RunContext& ctx, int c, Blocks& blocks, const BlockPlan& plan, int i) {
  ChainStreams& streams = blocks.streams[static_cast<std::size_t>(c)];
  ChainContext moves = ctx.chain_context(c, streams.rng, streams.shuffle);
  if (plan.rebuild(i)) try_rebuilt_genealogy(moves);
  run_recorded_iteration(plan.on, moves, ctx.chain(c).record, i);
}

// The end of chain c's iteration i, once all its ladder's members have moved: the exchange,
// then what the iteration records.
void end_iteration(RunContext& ctx, int c, Blocks& blocks, const BlockPlan& plan, int i) {
  Chain& chain = ctx.chain(c);
  Ladder& ladder = blocks.ladders[static_cast<std::size_t>(c)];
  BlockRecord& record = blocks.records[static_cast<std::size_t>(c)];
  if (ladder.places() > 1) exchange_after_iteration(ctx, chain, ladder, i);
  if (plan.lines.file(i) || plan.lines.screen(i)) record.lines.push_back(sample_line(chain.state, chain.record.tallies));
  if (plan.founders && i >= plan.lines.p.burnin && plan.lines.file(i)) {
    tally_lineages(chain.state.treemat, marks_of(chain.state), chain.state.leaf_unit, plan.units,
                   chain.record.lineages);
  }
  if (plan.lines.sums(i)) {
    chain.record.add_location_sums(chain.state.location);
    if (plan.lines.convergence(i)) record.sums.push_back({chain.record.locsum, chain.record.locsumsq});
  }
}

// Every member of every ladder in iteration i, when the companions move: one task per
// member, spread over the workers, the chains' own moves first so that chain c moves on
// worker c mod workers, the one that ends its iterations. Members share nothing but the
// run's read-only context.
void move_every_member(RunContext& ctx, Blocks& blocks, const BlockPlan& plan, WorkerPool& pool, int i) {
  const int chains = ctx.pset().nchains;
  const int companions = blocks.ladders.front().places() - 1;
  const int members = chains * (companions + 1);
  pool.run([&](int w) {
    for (int task = w; task < members; task += pool.workers()) {
      if (task < chains) {
        move_chain(ctx, task, blocks, plan, i);
      } else {
        const int c = (task - chains) / companions;
        move_companion(ctx, blocks.ladders[static_cast<std::size_t>(c)], 1 + (task - chains) % companions, plan.on);
      }
    }
  });
}

// Iterations first .. last of every chain and its companions. Between two iterations where
// the companions move, a ladder's members are coupled only through its chain's exchanges:
// each such stretch starts, when the companions move in its first iteration, with every
// member's moves side by side; then each chain alone ends that iteration and makes the rest
// of the stretch, the chains side by side. Every member draws on its own streams and every
// exchange on its ladder's, in the same order on any number of workers, so the states, and
// the bytes written, do not depend on it.
void advance_block(RunContext& ctx, Blocks& blocks, const BlockPlan& plan, WorkerPool& pool) {
  const int chains = ctx.pset().nchains;
  const bool with_companions = blocks.ladders.front().places() > 1;
  for (BlockRecord& record : blocks.records) {
    record.lines.clear();
    record.sums.clear();
  }
  for (int first = blocks.first; first <= blocks.last;) {
    const bool members_first = with_companions && companions_move_in(first);
    const int next_turn = (first / kCompanionSpacing + 1) * kCompanionSpacing;
    const int last = with_companions ? std::min(blocks.last, next_turn - 1) : blocks.last;
    if (members_first) move_every_member(ctx, blocks, plan, pool, first);
    pool.run([&](int w) {
      for (int c = w; c < chains; c += pool.workers()) {
        for (int i = first; i <= last; ++i) {
          if (i > first || !members_first) move_chain(ctx, c, blocks, plan, i);
          end_iteration(ctx, c, blocks, plan, i);
        }
      }
    });
    first = last + 1;
  }
}

// The block's lines in the default loop's order, its convergence statistics and the
// outcome so far; false when the sample file could not be written.
bool write_block(RunContext& ctx, TextOut& dat, const BlockPlan& plan, const Blocks& blocks, LoopOutcome& outcome) {
  const ParameterSet& p = ctx.pset();
  const std::vector<BlockRecord>& records = blocks.records;
  std::vector<std::size_t> line(records.size(), 0);
  std::vector<std::size_t> sum(records.size(), 0);
  std::vector<LocationSums> sums(records.size());
  for (int i = blocks.first; i <= blocks.last; ++i) {
    const bool file_iteration = plan.lines.file(i);
    const bool screen_iteration = plan.lines.screen(i);
    for (int c = 0; c < p.nchains && (file_iteration || screen_iteration); ++c) {
      const SampleLine& l = records[c].lines[line[c]++];
      if (file_iteration) write_sample_fields(dat, p, i, c, l, ctx.state.psrf);
      if (screen_iteration) write_screen_line(ctx.screen, p, i, c, l, ctx.state.psrf);
    }
    if (file_iteration) {
      outcome.failure = end_sample_line(dat);
      if (!outcome.failure.is_ok()) return false;
    }
    if (plan.lines.convergence(i)) {
      for (std::size_t c = 0; c < records.size(); ++c) sums[c] = records[c].sums[sum[c]++];
      ctx.state.psrf = gelman_rubin(sums, i);
    }
    if (plan.lines.screen_break(i)) ctx.screen.endl();
    outcome.finish_iteration(i, p.burnin);
  }
  return true;
}

// Whether the block about to be written puts anything on the screen: a progress line or an
// empty line.
bool writes_screen(const BlockPlan& plan, const Blocks& blocks) {
  for (int i = blocks.first; i <= blocks.last; ++i) {
    if (plan.lines.screen(i) || plan.lines.screen_break(i)) return true;
  }
  return false;
}

// The chains' streams, starting genealogies, ladders and companions, in the order that
// fixes every draw.
void start_chains(RunContext& ctx, const ExploreMoves& moves, Blocks& blocks) {
  const ParameterSet& p = ctx.pset();
  const std::uint64_t seed = explore_seed(ctx);
  blocks.streams = recorded_chain_streams(seed, p.nchains);
  if (moves.data_start) build_starting_genealogies(ctx, blocks.streams);
  const int companions = std::max(0, moves.companions);
  blocks.ladders.assign(static_cast<std::size_t>(p.nchains), Ladder(companions));
  if (companions > 0) add_companions(ctx, blocks.ladders, seed);
  blocks.records.assign(static_cast<std::size_t>(p.nchains), BlockRecord{});
}

}  // namespace

ExploreOutcome run_explore_sampler(RunContext& ctx, TextOut& dat, int threads,
                                   const std::function<bool()>& stop_requested, const LoopWatcher* watcher,
                                   const ExploreMoves& moves) {
  const ParameterSet& p = ctx.pset();
  settle_steps(ctx.steps, p, ctx.screen);
  Blocks blocks;
  start_chains(ctx, moves, blocks);
  const BlockPlan plan{LinePlan{p, p.burnin + p.iterations}, moves.rebuild, explore_moves_on(ctx, moves),
                       ctx.conditions.founders.on, lineage_units(p)};
  StepAdaptation adaptation(p, plan.on);
  ExploreOutcome outcome;

  // No more workers than members: chains and their companions.
  const int members = p.nchains * blocks.ladders.front().places();
  WorkerPool pool(std::max(1, std::min(threads, members)));
  for (int first = 0; first < plan.lines.total;) {
    blocks.first = first;
    blocks.last = plan.block_end(first);
    // Steps change only between blocks of the burn-in, and never after its last block
    // begins: every sample is drawn with the final steps.
    const bool adapting = moves.adapt_steps && blocks.last < p.burnin - 1;
    if (adapting) adaptation.start_block(ctx.state);
    advance_block(ctx, blocks, plan, pool);
    if (adapting) adaptation.end_block(ctx.state, ctx.steps);
    if (watcher != nullptr && watcher->before_screen && writes_screen(plan, blocks)) watcher->before_screen();
    if (!write_block(ctx, dat, plan, blocks, outcome)) break;
    if (watcher != nullptr && watcher->after_iteration) {
      const double psrf = p.nchains > 1 ? ctx.state.psrf : std::numeric_limits<double>::quiet_NaN();
      for (int k = blocks.first; k <= blocks.last; ++k) watcher->after_iteration(k, psrf);
    }
    if (stop_requested && stop_requested()) {
      outcome.interrupted = true;
      break;
    }
    tally_first_chain(ctx, blocks.last);
    first = blocks.last + 1;
  }
  if (moves.companions > 0) {
    for (const Ladder& ladder : blocks.ladders) outcome.ladders.push_back(ladder_summary(ladder));
  }
  return outcome;
}

}  // namespace hapfine
