// The exploring sampler's loop: chains on their own streams, advanced in blocks between
// synchronisation points by a small pool of threads, their lines written afterwards by the
// main thread in the default loop's order.
#include "sampler/explore_loop.h"

#include <algorithm>
#include <array>
#include <barrier>
#include <cmath>
#include <limits>
#include <string>
#include <thread>

#include "input/location_prior.h"
#include "likelihood/haplotype_likelihood.h"
#include "sampler/explore_moves.h"
#include "sampler/moves.h"

namespace hapfine {

std::uint64_t explore_seed(RunContext& ctx) {
  const int fixed = ctx.pset().fixedseed;
  if (fixed < 0) return static_cast<std::uint64_t>(-static_cast<std::int64_t>(fixed));
  return 1 + static_cast<std::uint64_t>(random2(2147483646, ctx.rng));
}

void make_chain_contexts(RunContext& ctx, std::uint64_t seed, ChainContexts& out, int companions) {
  const int chains = ctx.pset().nchains;
  const int members = chains * (companions + 1);
  out.rng.assign(members, RandomStream{});
  out.shuffle.assign(members, ShuffleStream{});
  out.contexts.clear();
  out.contexts.reserve(members);
  for (int j = 0; j < members; ++j) {
    out.rng[j] = chain_random_stream(seed, j);
    out.shuffle[j] = chain_shuffle_stream(seed, j);
  }
  for (int j = 0; j < members; ++j) {
    out.contexts.push_back(
        RunContext{ctx.input, ctx.conditions, ctx.state, ctx.steps, out.rng[j], out.shuffle[j], ctx.screen});
  }
  out.swap_rng.assign(companions > 0 ? chains : 0, RandomStream{});
  for (std::size_t c = 0; c < out.swap_rng.size(); ++c) {
    out.swap_rng[c] = chain_random_stream(seed, members + static_cast<int>(c));
  }
}

MovesOn explore_moves_on(const RunContext& ctx, const ExploreMoves& moves) {
  MovesOn on = moves_on(ctx.pset(), ctx.state.has_missing);
  on.age_apart = moves.separate_age && ctx.conditions.age_sampled;
  on.genealogy_with_age = !on.age_apart;
  on.regraft = moves.regraft;
  on.location_jump = moves.location_jump && ctx.conditions.location_has_room;
  return on;
}

void run_explore_moves(RunContext& ctx, int c, int i, const ExploreMoves& moves, const AfterMove& after_each) {
  ChainContext chain = ctx.chain_context(c);
  run_recorded_iteration(explore_schedule(), explore_moves_on(ctx, moves), chain, ctx.chain(c).record, i, after_each);
}

void build_starting_genealogies(RunContext& ctx, ChainContexts& chains) {
  for (int c = 0; c < ctx.pset().nchains; ++c) {
    // A genealogy the user stored for the first chain is where that chain starts.
    if (c == 0 && ctx.pset().readold == 1) continue;
    ChainContext chain = chains.contexts[c].chain_context(c);
    build_data_genealogy(chain);
  }
}

bool rebuild_due(int i, int burnin) {
  const int interval = std::max(kRebuildSpacing, burnin / 10);
  return i > 0 && i < burnin / 2 && i % interval == 0;
}

namespace {

// What building a genealogy changes in a chain (its sample traces, which can be long, stay).
struct GenealogySnapshot {
  GenealogyMatrix treemat;
  std::vector<int> root_haplotype;
  std::vector<double> coaltimes;
  int rootlabel = 0;
  double loglik = 0, treelogprior = 0, rootlogprob = 0, working_age = 0;
  double location = 0, locprior = 0;

  explicit GenealogySnapshot(const ChainState& chain)
      : treemat(chain.treemat),
        root_haplotype(chain.root_haplotype),
        coaltimes(chain.coaltimes),
        rootlabel(chain.rootlabel),
        loglik(chain.loglik),
        treelogprior(chain.treelogprior),
        rootlogprob(chain.rootlogprob),
        working_age(chain.working_age),
        location(chain.location),
        locprior(chain.locprior) {}

  void restore(ChainState& chain) {
    chain.treemat.swap_contents(treemat);
    chain.root_haplotype.swap(root_haplotype);
    chain.coaltimes.swap(coaltimes);
    chain.rootlabel = rootlabel;
    chain.loglik = loglik;
    chain.treelogprior = treelogprior;
    chain.rootlogprob = rootlogprob;
    chain.working_age = working_age;
    chain.location = location;
    chain.locprior = locprior;
  }
};

}  // namespace

std::vector<double> rebuild_locations(ChainContext& ctx, double current) {
  const ParameterSet& p = ctx.pset();
  std::vector<double> locations{current};
  if (!ctx.run.location_has_room) return locations;
  // The interval's ends and the markers inside it cut it into pieces, one draw in each.
  std::vector<double> cuts{p.lowbound};
  for (int k = 1; k <= p.nloci; ++k) {
    if (p.mapdist[k] > p.lowbound && p.mapdist[k] < p.highbound) cuts.push_back(p.mapdist[k]);
  }
  cuts.push_back(p.highbound);
  for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
    locations.push_back(cuts[k] + ran1(ctx.rng) * (cuts[k + 1] - cuts[k]));
  }
  return locations;
}

bool try_rebuilt_genealogy(ChainContext& ctx) {
  ChainState& chain = ctx.chain;
  double best_log_posterior = chain_log_posterior(chain);
  GenealogySnapshot best(chain);
  bool rebuilt = false;
  // With sequence weights the location prior changes with the location, as in the moves.
  const bool weighted = ctx.run.weighted_location_prior;
  for (const double y : rebuild_locations(ctx, chain.location)) {
    const double locprior = weighted ? sequenceprob(y, ctx.input) : chain.locprior;
    if (weighted && location_acceptance(ctx.run, locprior, 0.0) == 0.0) continue;  // a segment of weight 0
    chain.location = y;
    chain.locprior = locprior;
    build_data_genealogy(ctx);
    const double log_posterior = chain_log_posterior(chain);
    if (log_posterior > best_log_posterior) {
      best_log_posterior = log_posterior;
      best = GenealogySnapshot(chain);
      rebuilt = true;
    }
  }
  best.restore(chain);
  return rebuilt;
}

Ladder::Ladder(int companions)
    : rate(companions + 1, 0.0),
      tuning(companions, 0.0),
      chance(companions, 0.0),
      proposals(companions, 0.0),
      tried(companions, 0),
      accepted(companions, 0) {
  // To begin with, rates three times apart from kFirstRate * 3 on.
  if (companions > 0) tuning[0] = std::log(3.0);
  for (int k = 1; k < companions; ++k) tuning[k] = std::log(std::log(3.0));
  set_rates();
}

void Ladder::set_rates() {
  for (std::size_t k = 0; k < tuning.size(); ++k) {
    const double next = k == 0 ? kFirstRate * std::exp(tuning[0]) : rate[k] * std::exp(std::exp(tuning[k]));
    rate[k + 1] = std::min(next, kHighestRate);
  }
}

void Ladder::tune() {
  // A Robbins-Monro step whose gain decays, so the ladder settles during the burn-in; the
  // bounds keep every rate positive and the steps between rates finite.
  constexpr double kGain = 0.5;
  constexpr double kDecay = 20;
  const double gain = kGain * kDecay / (kDecay + blocks++);
  for (std::size_t k = 0; k < tuning.size(); ++k) {
    if (proposals[k] > 0) {
      const double rate_accepted = chance[k] / proposals[k];
      tuning[k] = std::clamp(tuning[k] + gain * (rate_accepted - kSwapTarget), -20.0, 3.0);
    }
    chance[k] = proposals[k] = 0;
  }
  set_rates();
}

double exchange_log_ratio(double a_own, double a_at_b, double b_own, double b_at_a) {
  return (a_at_b + b_at_a) - (a_own + b_own);
}

void exchange_states(Chain& a, Chain& b) {
  std::swap(a.state, b.state);
}

void add_companions(RunContext& ctx, ChainContexts& chains, const std::vector<Ladder>& ladders, int companions) {
  const ParameterSet& p = ctx.pset();
  const int m = p.nchains;
  const bool weighted = ctx.conditions.weighted_location_prior;
  std::vector<Chain>& all = ctx.state.chains;
  all.reserve(static_cast<std::size_t>(m) * (companions + 1));
  for (int k = 1; k <= companions; ++k) {
    for (int c = 0; c < m; ++c) {
      const int j = k * m + c;
      all.push_back(all[c]);
      ChainContext companion = chains.contexts[j].chain_context(j);
      companion.allele_error = ladders[c].rate[k];
      ChainState& chain = companion.chain;
      if (ctx.conditions.location_has_room) {
        const double y = p.lowbound + ran1(companion.rng) * (p.highbound - p.lowbound);
        const double locprior = weighted ? sequenceprob(y, ctx.input) : chain.locprior;
        // A segment of weight 0 has no posterior: the chain's own location stays.
        if (!weighted || location_acceptance(ctx.conditions, locprior, 0.0) != 0.0) {
          chain.location = y;
          chain.locprior = locprior;
        }
      }
      build_data_genealogy(companion);
    }
  }
}

namespace {

// The tally of one tuned step's move over the recorded chains.
MoveTally summed_tally(const RunState& state, int chains, MoveId move) {
  MoveTally sum;
  for (int c = 0; c < chains; ++c) {
    const MoveTally& tally = state.chains[c].record.tallies[move];
    sum.proposed += tally.proposed;
    sum.accepted += tally.accepted;
  }
  return sum;
}

}  // namespace

StepAdaptation::StepAdaptation(const ParameterSet& p, const MovesOn& on) : chains(p.nchains) {
  const double ages = std::max(p.adjlevel[0], p.agehigh - p.agelow);
  const double interval = p.highbound - p.lowbound;
  tuned.push_back(TunedStep{MoveId::kGenealogy, kGenealogyTarget, p.adjlevel[0] * 1e-4, ages, {}});
  if (on.age_apart) tuned.push_back(TunedStep{MoveId::kAge, kAgeTarget, p.adjlevel[0] * 1e-4, ages, {}});
  if (on.location && interval > 0) {
    tuned.push_back(TunedStep{MoveId::kLocation, kLocationTarget, interval * 1e-6, interval, {}});
  }
}

void StepAdaptation::start_block(const RunState& state) {
  for (TunedStep& t : tuned) t.before = summed_tally(state, chains, t.move);
}

void StepAdaptation::end_block(const RunState& state, StepSizes& steps) const {
  for (const TunedStep& t : tuned) {
    const MoveTally now = summed_tally(state, chains, t.move);
    const std::int64_t proposals = now.proposed - t.before.proposed;
    if (proposals <= 0) continue;
    const double rate = static_cast<double>(now.accepted - t.before.accepted) / static_cast<double>(proposals);
    steps[t.move] = adapted_step(steps[t.move], rate, t.target, t.lowest, t.highest);
  }
}

namespace {

using Proportions = AcceptanceProportions;

// What the writer needs of one chain at one file or screen iteration.
struct SampleLine {
  double location = 0;
  double logposterior = 0;
  double age = 0;
  double loglik = 0;
  Proportions props{};
};

// One chain's record of one block.
struct BlockRecord {
  std::vector<SampleLine> lines;   // at the block's file and screen iterations, in order
  std::vector<LocationSums> sums;  // at the block's convergence iterations, in order
  Proportions props{};             // after the block's last iteration
};

// Which iterations write what, as in the default loop.
struct Schedule {
  const ParameterSet& p;
  int total;
  ExploreMoves moves;
  MovesOn on;
  bool file(int i) const { return i % p.fileupdate == 0 || i == total - 1; }
  bool screen(int i) const { return i % p.screenupdate == 0 || i == total - 1; }
  bool sums(int i) const { return p.nchains > 1 && i > 0; }
  bool convergence(int i) const { return sums(i) && (i == 1 || i % p.fileupdate == 0); }
  bool rebuild(int i) const { return moves.rebuild && rebuild_due(i, p.burnin); }
  // The last iteration of the block that starts at `first`: the next file-update iteration,
  // the run's last, or the block's longest, whichever comes first.
  int block_end(int first) const {
    const int next_file = first % p.fileupdate == 0 ? first : (first / p.fileupdate + 1) * p.fileupdate;
    return std::min({next_file, total - 1, first + kExploreBlock - 1});
  }
};

// Chain c's member at place k of its ladder (the chain itself at 0).
Chain& ladder_member(ChainContexts& chains, int c, int k) {
  const int m = chains.contexts[c].pset().nchains;
  return chains.contexts[c].chain(k * m + c);
}

// The log-likelihood of a member's state at `rate`, evaluated in full: column 6 holds the
// terms at that rate afterwards.
double log_likelihood_at(RunContext& ctx, ChainState& chain, double rate) {
  double loglik = 0;
  tprob(chain.treemat, chain.location, ctx.pset().mapdist, loglik, chain.frequencies, chain.root_haplotype, rate);
  return loglik;
}

// A member's terms as they were, to be put back when an exchange is refused.
struct StoredTerms {
  std::vector<double> terms;
  double magnitude = 0;

  explicit StoredTerms(const GenealogyMatrix& m) : magnitude(m.term_magnitude()) {
    terms.reserve(static_cast<std::size_t>(m.rows()));
    for (int r = 0; r < m.rows(); ++r) terms.push_back(m.at(r, kLogTerm));
  }
  void restore(GenealogyMatrix& m) const {
    for (int r = 0; r < m.rows(); ++r) m.at(r, kLogTerm) = terms[static_cast<std::size_t>(r)];
    m.set_term_magnitude(magnitude);
  }
};

// One neighbouring pair of chain c's ladder, drawn on the chain's exchange stream, proposes
// to exchange states.
void propose_exchange(ChainContexts& chains, Ladder& ladder, int c, bool tuning) {
  RandomStream& rng = chains.swap_rng[static_cast<std::size_t>(c)];
  const int k = random2(static_cast<int>(ladder.tuning.size()), rng);
  Chain& a = ladder_member(chains, c, k);
  Chain& b = ladder_member(chains, c, k + 1);
  const StoredTerms a_terms(a.state.treemat);
  const StoredTerms b_terms(b.state.treemat);
  RunContext& ctx = chains.contexts[c];
  const double a_at_b = log_likelihood_at(ctx, a.state, ladder.rate[k + 1]);
  const double b_at_a = log_likelihood_at(ctx, b.state, ladder.rate[k]);
  const double alpha = acceptance_probability(exchange_log_ratio(a.state.loglik, a_at_b, b.state.loglik, b_at_a));
  ++ladder.tried[k];
  if (tuning) {
    ladder.chance[k] += alpha;
    ladder.proposals[k] += 1;
  }
  if (accept_with(alpha, rng)) {
    ++ladder.accepted[k];
    exchange_states(a, b);
    a.state.loglik = b_at_a;
    b.state.loglik = a_at_b;
  } else {
    a_terms.restore(a.state.treemat);
    b_terms.restore(b.state.treemat);
  }
}

// Chain c's companions make one iteration of moves at their rates when it is their turn;
// then one exchange is proposed, and in the burn-in the ladder is tuned at the end of every
// block.
void advance_companions(ChainContexts& chains, Ladder& ladder, int c, int i, const Schedule& s) {
  const int m = s.p.nchains;
  const int companions = static_cast<int>(ladder.tuning.size());
  if (i % kCompanionSpacing == 0) {
    for (int k = 1; k <= companions; ++k) {
      ChainContext companion = chains.contexts[k * m + c].chain_context(k * m + c);
      companion.allele_error = ladder.rate[k];
      run_schedule(explore_schedule(), s.on, companion);
    }
  }
  const bool tuning = i + 1 < s.p.burnin;
  propose_exchange(chains, ladder, c, tuning);
  if (tuning && (i + 1) % kLadderBlock == 0) {
    ladder.tune();
    for (int k = 1; k <= companions; ++k) {
      ChainState& companion = ladder_member(chains, c, k).state;
      companion.loglik = log_likelihood_at(chains.contexts[c], companion, ladder.rate[k]);
    }
  }
}

// Iterations first .. last of chain c and its companions; touches nothing but their states,
// their streams, the chain's ladder and its record.
void advance_chain(ChainContexts& chains, Ladder& ladder, int c, int first, int last, const Schedule& s,
                   BlockRecord& record) {
  RunContext& chain_ctx = chains.contexts[c];
  ChainState& chain = chain_ctx.chain(c).state;
  ChainRecord& chain_record = chain_ctx.chain(c).record;
  ChainContext moves = chain_ctx.chain_context(c);
  record.lines.clear();
  record.sums.clear();
  for (int i = first; i <= last; ++i) {
    if (s.rebuild(i)) try_rebuilt_genealogy(moves);
    run_recorded_iteration(explore_schedule(), s.on, moves, chain_record, i);
    if (!ladder.tuning.empty()) advance_companions(chains, ladder, c, i, s);
    record.props = acceptance_proportions(chain_record.tallies);
    if (s.file(i) || s.screen(i)) {
      record.lines.push_back({chain.location, chain_log_posterior(chain), chain.age, chain.loglik, record.props});
    }
    if (s.sums(i)) {
      const double x = chain.location;
      chain_record.locsum += x;
      chain_record.locsumsq += x * x;
      if (s.convergence(i)) record.sums.push_back({chain_record.locsum, chain_record.locsumsq});
    }
  }
}

// The block's iterations to be done, shared with the pool's threads.
struct BlockJob {
  int first = 0;
  int last = -1;
  bool finished = false;
};

// The chains of worker w among `workers`: c = w, w + workers, ...
void advance_share(int w, int workers, ChainContexts& chains, std::vector<Ladder>& ladders, const BlockJob& job,
                   const Schedule& s, std::vector<BlockRecord>& records) {
  for (int c = w; c < static_cast<int>(records.size()); c += workers) {
    advance_chain(chains, ladders[static_cast<std::size_t>(c)], c, job.first, job.last, s, records[c]);
  }
}

// The block's lines in the default loop's order, its convergence statistics and the
// outcome so far; false when the sample file could not be written.
bool write_block(RunContext& ctx, TextOut& dat, const Schedule& s, int first, int last,
                 const std::vector<BlockRecord>& records, LoopOutcome& outcome) {
  const ParameterSet& p = ctx.pset();
  std::vector<std::size_t> line(records.size(), 0);
  std::vector<std::size_t> sum(records.size(), 0);
  std::vector<LocationSums> sums(records.size());
  for (int i = first; i <= last; ++i) {
    const bool file_iteration = s.file(i);
    const bool screen_iteration = s.screen(i);
    for (int c = 0; c < p.nchains && (file_iteration || screen_iteration); ++c) {
      const SampleLine& l = records[c].lines[line[c]++];
      if (file_iteration) {
        dat << i << ' ' << l.location << ' ' << l.logposterior << ' ' << l.age << ' ' << l.loglik << ' ';
        if (p.storeprops != 0) {
          for (double prop : l.props) dat << prop << ' ';
        }
        if (p.nchains > 1 && c == p.nchains - 1) dat << ctx.state.psrf;
      }
      if (screen_iteration) {
        TextOut& screen = ctx.screen;
        screen << i << ' ' << l.location << ' ' << l.loglik << ' ' << l.age;
        for (double prop : l.props) screen << ' ' << prop;
        if (p.nchains > 1 && c == 0) screen << "\t\t" << ctx.state.psrf;
        screen.endl();
      }
    }
    if (file_iteration) {
      dat.endl();
      if (dat.failed()) {
        outcome.failure = write_failure(dat);
        return false;
      }
    }
    if (s.convergence(i)) {
      for (std::size_t c = 0; c < records.size(); ++c) sums[c] = records[c].sums[sum[c]++];
      ctx.state.psrf = gelman_rubin(sums, i);
    }
    if (i % p.screenupdate == 0) ctx.screen.endl();
    outcome.last_iteration = i;
    outcome.recorded = i >= p.burnin ? i - p.burnin + 1 : 0;
  }
  return true;
}

// The companions' work is done: their ladders are kept for the log, their states let go.
void end_companions(RunState& state, const std::vector<Ladder>& ladders, int chains) {
  state.companion_rates.clear();
  state.swap_rates.clear();
  for (const Ladder& ladder : ladders) {
    state.companion_rates.emplace_back(ladder.rate.begin() + 1, ladder.rate.end());
    std::int64_t tried = 0;
    std::int64_t accepted = 0;
    for (std::size_t k = 0; k < ladder.tried.size(); ++k) tried += ladder.tried[k], accepted += ladder.accepted[k];
    state.swap_rates.push_back(tried > 0 ? static_cast<double>(accepted) / static_cast<double>(tried) : 0.0);
  }
  state.chains.resize(static_cast<std::size_t>(chains));
}

// Whether the block about to be written puts anything on the screen: a progress line or an
// empty line.
bool writes_screen(const RunContext& ctx, const Schedule& s, const BlockJob& job) {
  for (int i = job.first; i <= job.last; ++i) {
    if (s.screen(i) || i % ctx.input.pset.screenupdate == 0) return true;
  }
  return false;
}

}  // namespace

LoopOutcome run_explore_sampler(RunContext& ctx, TextOut& dat, int threads, const std::function<bool()>& stop_requested,
                                const LoopWatcher* watcher, const ExploreMoves& moves) {
  const ParameterSet& p = ctx.pset();
  settle_steps(ctx.steps, p, ctx.screen);
  ChainContexts chains;
  const int companions = std::max(0, moves.companions);
  make_chain_contexts(ctx, explore_seed(ctx), chains, companions);
  if (moves.data_start) build_starting_genealogies(ctx, chains);
  std::vector<Ladder> ladders(static_cast<std::size_t>(p.nchains), Ladder(companions));
  if (companions > 0) add_companions(ctx, chains, ladders, companions);
  const Schedule schedule{p, p.burnin + p.iterations, moves, explore_moves_on(ctx, moves)};
  StepAdaptation adaptation(p, schedule.on);
  std::vector<BlockRecord> records(p.nchains);
  LoopOutcome outcome;

  // The main thread is worker 0; the others wait at the barrier for each block.
  const int workers = std::max(1, std::min(threads, p.nchains));
  BlockJob job;
  std::barrier sync(workers);
  std::vector<std::thread> pool;
  for (int w = 1; w < workers; ++w) {
    pool.emplace_back([&, w] {
      for (;;) {
        sync.arrive_and_wait();
        if (job.finished) return;
        advance_share(w, workers, chains, ladders, job, schedule, records);
        sync.arrive_and_wait();
      }
    });
  }

  for (int first = 0; first < schedule.total;) {
    job.first = first;
    job.last = schedule.block_end(first);
    // Steps change only between blocks of the burn-in, and never after its last block
    // begins: every sample is drawn with the final steps.
    const bool adapting = moves.adapt_steps && job.last < p.burnin - 1;
    if (adapting) adaptation.start_block(ctx.state);
    if (workers > 1) sync.arrive_and_wait();
    advance_share(0, workers, chains, ladders, job, schedule, records);
    if (workers > 1) sync.arrive_and_wait();
    if (adapting) adaptation.end_block(ctx.state, ctx.steps);
    if (watcher != nullptr && watcher->before_screen && writes_screen(ctx, schedule, job)) watcher->before_screen();
    if (!write_block(ctx, dat, schedule, job.first, job.last, records, outcome)) break;
    if (watcher != nullptr && watcher->after_iteration) {
      const double psrf = p.nchains > 1 ? ctx.state.psrf : std::numeric_limits<double>::quiet_NaN();
      for (int k = job.first; k <= job.last; ++k) watcher->after_iteration(k, psrf);
    }
    const int i = job.last;
    if (stop_requested && stop_requested()) {
      outcome.interrupted = true;
      break;
    }
    tally_first_chain(ctx, i);
    first = job.last + 1;
  }

  job.finished = true;
  if (workers > 1) sync.arrive_and_wait();
  for (std::thread& t : pool) t.join();
  if (companions > 0) end_companions(ctx.state, ladders, p.nchains);
  return outcome;
}

}  // namespace hapfine
