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
  // Per chain and place of its ladder: whether that companion has made its moves of the next
  // iteration where the companions move already.
  std::vector<std::vector<bool>> moved_ahead;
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

// A companion's moves of one iteration where the companions move, as a task.
struct CompanionTask {
  int chain;
  int place;
};

// The companions whose moves of iteration i remain to be made, highest place (the costliest
// likelihood) first; those that moved ahead are cleared of it instead.
std::vector<CompanionTask> companions_due(Blocks& blocks) {
  std::vector<CompanionTask> due;
  const int places = blocks.ladders.front().places();
  for (int place = places - 1; place >= 1; --place) {
    for (std::size_t c = 0; c < blocks.ladders.size(); ++c) {
      std::vector<bool>& ahead = blocks.moved_ahead[c];
      if (ahead[static_cast<std::size_t>(place)]) {
        ahead[static_cast<std::size_t>(place)] = false;
      } else {
        due.push_back({static_cast<int>(c), place});
      }
    }
  }
  return due;
}

// Every member of every ladder in iteration i, when the companions move: one task per
// member, the workers taking the next as they become free. Members share nothing but the
// run's read-only context.
void move_every_member(RunContext& ctx, Blocks& blocks, const BlockPlan& plan, WorkerPool& pool, int i) {
  const int chains = ctx.pset().nchains;
  const std::vector<CompanionTask> due = companions_due(blocks);
  pool.run_tasks(chains + static_cast<int>(due.size()), [&](int task) {
    if (task < chains) {
      move_chain(ctx, task, blocks, plan, i);
    } else {
      const CompanionTask& companion = due[static_cast<std::size_t>(task - chains)];
      move_companion(ctx, blocks.ladders[static_cast<std::size_t>(companion.chain)], companion.place, plan.on);
    }
  });
}

// The companions that may make their moves of iteration `next` (the next where the
// companions move) while their chains make the stretch before it: those that none of the
// stretch's exchanges names, in a ladder not tuned in it, with `next` in the block (the steps
// may change after it). Marked as moved ahead.
std::vector<CompanionTask> companions_ahead(Blocks& blocks, int burnin, int first, int last) {
  std::vector<CompanionTask> ahead;
  const int next = last + 1;
  if (next > blocks.last || !companions_move_in(next)) return ahead;
  for (int i = first; i <= last; ++i) {
    if (ladder_tuned_after(i, burnin)) return ahead;
  }
  const int places = blocks.ladders.front().places();
  std::vector<std::vector<bool>> named;
  for (const Ladder& ladder : blocks.ladders) named.push_back(places_in_next_exchanges(ladder, last - first + 1));
  for (int place = places - 1; place >= 1; --place) {
    for (std::size_t c = 0; c < blocks.ladders.size(); ++c) {
      if (named[c][static_cast<std::size_t>(place)]) continue;
      ahead.push_back({static_cast<int>(c), place});
      blocks.moved_ahead[c][static_cast<std::size_t>(place)] = true;
    }
  }
  return ahead;
}

// Iterations first .. last of chain c and its companions, one after the other.
void advance_ladder(RunContext& ctx, int c, Blocks& blocks, const BlockPlan& plan) {
  Ladder& ladder = blocks.ladders[static_cast<std::size_t>(c)];
  for (int i = blocks.first; i <= blocks.last; ++i) {
    move_chain(ctx, c, blocks, plan, i);
    if (ladder.places() > 1 && companions_move_in(i)) {
      for (int place = 1; place < ladder.places(); ++place) move_companion(ctx, ladder, place, plan.on);
    }
    end_iteration(ctx, c, blocks, plan, i);
  }
}

// Whether each worker advances whole ladders through the block: when they share the chains
// evenly, two or more each, so that their work per block evens out, they need no
// synchronisation inside it and each ladder's states stay in one core's caches (measured
// faster than spreading the members then).
bool whole_ladders(int chains, int workers) { return chains % workers == 0 && chains >= 2 * workers; }

// Iterations first .. last of every chain and its companions: whole ladders to each worker
// when they share them evenly (whole_ladders), else member by member. Between two iterations
// where the companions move, a ladder's members are coupled only through its chain's exchanges:
// each such stretch starts, when the companions move in its first iteration, with every
// member's moves side by side; then each chain alone ends that iteration and makes the rest
// of the stretch, the chains side by side, and beside them the companions that the
// stretch's exchanges leave alone make their moves of the next stretch's first iteration.
// Every member draws on its own streams and every exchange on its ladder's, in the same order
// on any number of workers, so the states, and the bytes written, do not depend on it.
void advance_block(RunContext& ctx, Blocks& blocks, const BlockPlan& plan, WorkerPool& pool) {
  const int chains = ctx.pset().nchains;
  const bool with_companions = blocks.ladders.front().places() > 1;
  for (BlockRecord& record : blocks.records) {
    record.lines.clear();
    record.sums.clear();
  }
  if (!with_companions || whole_ladders(chains, pool.workers())) {
    pool.run_tasks(chains, [&](int c) { advance_ladder(ctx, c, blocks, plan); });
    return;
  }
  for (int first = blocks.first; first <= blocks.last;) {
    const bool members_first = companions_move_in(first);
    const int next_turn = (first / kCompanionSpacing + 1) * kCompanionSpacing;
    const int last = std::min(blocks.last, next_turn - 1);
    if (members_first) move_every_member(ctx, blocks, plan, pool, first);
    const std::vector<CompanionTask> ahead = companions_ahead(blocks, plan.lines.p.burnin, first, last);
    pool.run_tasks(chains + static_cast<int>(ahead.size()), [&](int task) {
      if (task >= chains) {
        const CompanionTask& companion = ahead[static_cast<std::size_t>(task - chains)];
        move_companion(ctx, blocks.ladders[static_cast<std::size_t>(companion.chain)], companion.place, plan.on);
        return;
      }
      for (int i = first; i <= last; ++i) {
        if (i > first || !members_first) move_chain(ctx, task, blocks, plan, i);
        end_iteration(ctx, task, blocks, plan, i);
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
      ctx.state.psrf_computed = true;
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
  blocks.moved_ahead.assign(static_cast<std::size_t>(p.nchains),
                            std::vector<bool>(static_cast<std::size_t>(companions + 1), false));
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
      const double psrf = watched_psrf(ctx.state, p.nchains);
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
