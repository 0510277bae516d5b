// The exploring sampler's loop. Every chain draws from random streams of its own, derived
// from the run's seed and the chain's number, so chains advance independently: on one
// thread or several, between the iterations where the sample file is due. The lines of the
// sample file and the screen are then written in the default loop's format and order, so
// the output depends on the seed alone, never on the number of threads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/random.h"
#include "base/text_output.h"
#include "sampler/context.h"
#include "sampler/loop.h"
#include "sampler/schedule.h"

namespace hapfine {

// The key the chains' streams derive from: the run's fixed seed as a positive number, or,
// for a run seeded from the clock, one draw of the run's stream.
std::uint64_t explore_seed(RunContext& ctx);

// Each chain's own streams and the context its moves work on. The contexts refer to the other members, so the set stays
// where it was made.
//
// With companions (below) the set has a member per chain and companion: chain c's k-th
// companion is member k * chains + c, and each chain has a stream of its own for the
// proposals to exchange states along its ladder.
struct ChainContexts {
  std::vector<RandomStream> rng;
  std::vector<ShuffleStream> shuffle;
  std::vector<RunContext> contexts;
  std::vector<RandomStream> swap_rng;

  ChainContexts() = default;
  ChainContexts(const ChainContexts&) = delete;
  ChainContexts& operator=(const ChainContexts&) = delete;
};

// Streams chain_random_stream(seed, j) and chain_shuffle_stream(seed, j) for every member j
// (the chains first, so a run without companions draws as it always has), and
// chain_random_stream(seed, members + c) for chain c's exchanges.
void make_chain_contexts(RunContext& ctx, std::uint64_t seed, ChainContexts& out, int companions = 0);

// The companions (see Ladder) make their moves every kCompanionSpacing iterations, while an
// exchange is proposed after every iteration: measured on two replicates that held chains in
// separate modes, four companions moving every fourth iteration brought the chains together
// as well as moving every iteration did, with a quarter of the companions' moves.
inline constexpr int kCompanionSpacing = 4;

// What the exploring sampler adds to the default moves; the program uses all of it. Tests
// switch parts off to compare with the default sampler or to measure what each part does.
struct ExploreMoves {
  bool data_start = true;     // start from genealogies built from the data
  bool location_jump = true;  // the location jump, once per iteration
  bool rebuild = true;        // genealogies built again early in the burn-in
  bool adapt_steps = true;    // steps tuned during the burn-in
  bool separate_age = true;   // the age moved apart from the node times
  bool regraft = true;        // the regraft moves, after the genealogy and age moves
  int companions = 0;         // companion chains per chain (see Ladder)
};

// Companion chains (Metropolis-coupled chains). Each chain may run with companions that
// target the posterior under a likelihood with an allele error rate e > 0 (see
// likelihood/haplotype_likelihood.h): a ladder of rates 0 = e_0 < e_1 < ... < e_K, the chain at e_0. The
// companions make the chain's own moves (every kCompanionSpacing iterations: each move keeps
// its member's target however often it is made), and after every iteration one neighbouring
// pair of the ladder, drawn uniformly, proposes to exchange states, accepted with the chance
//   min(1, exp(l_j(s_k) + l_k(s_j) - l_j(s_j) - l_k(s_k)))
// (l_k: the log-likelihood at rate e_k; every other term of the posterior is the same for
// both), so each member keeps its target and the chain at e_0 keeps the model's posterior;
// only its draws are recorded. A model likelihood holds a chain's location between markers
// where an ancestor's allele differs from its parent's (the term falls to 0 as the mutation
// approaches such a marker); at e > 0 it does not, so companions cross between modes that
// the chain alone would not leave, and pass their states down the ladder.
//
// During the burn-in the rates are tuned, every kLadderBlock iterations, towards exchanges
// accepted in kSwapTarget of the proposals of each pair: e_1 = kFirstRate * exp(a_0) and
// e_{k+1} = e_k * exp(exp(a_k)), each a_k moved by a gain that decays. They are fixed before
// the sampling iterations begin. A fifth of the exchanges accepted rather than the usual
// third: a lower target lets each step between neighbouring rates be wider, so on large data
// the ladder reaches the high rates at which companions cross between modes (on the cystic
// fibrosis data its top rose from 0.03-0.10 to 0.08-0.38 with eight companions, and the chains
// came together).
inline constexpr int kLadderBlock = 100;
inline constexpr double kSwapTarget = 0.2;
inline constexpr double kFirstRate = 0.001;
inline constexpr double kHighestRate = 0.5;
struct Ladder {
  explicit Ladder(int companions);
  std::vector<double> rate;       // e_0 .. e_K
  std::vector<double> tuning;     // a_0 .. a_{K-1}
  std::vector<double> chance;     // each pair's summed acceptance chances in the block
  std::vector<double> proposals;  // and its proposals in the block
  int blocks = 0;                 // tuned so far
  std::vector<std::int64_t> tried;     // each pair's proposals over the run
  std::vector<std::int64_t> accepted;  // and those accepted

  void set_rates();
  // The rates moved towards the target from the block's proposals.
  void tune();
};

// The log of the exchange's acceptance ratio: member a at rate e_a with log-likelihood
// `a_own` and `a_at_b` at e_b, member b likewise.
double exchange_log_ratio(double a_own, double a_at_b, double b_own, double b_at_a);

// Exchanges the states of two members; what belongs to a place in the ladder (the samples,
// the acceptance tallies and the sums of the convergence statistic) stays.
void exchange_states(Chain& a, Chain& b);

// The exploring schedule's switches for a run: the default ones, and those of `moves`
// (the age apart only when the age is sampled, the jump only when the location can move).
MovesOn explore_moves_on(const RunContext& ctx, const ExploreMoves& moves);

// Iteration i of chain c by the exploring schedule, its samples recorded. `after_each`,
// when given, hears the name of every move that ran, after it.
void run_explore_moves(RunContext& ctx, int c, int i, const ExploreMoves& moves = {}, const AfterMove& after_each = {});

// Every chain's starting genealogy built from the data (on the chain's own streams), but for
// a genealogy the user stored for the first chain.
void build_starting_genealogies(RunContext& ctx, ChainContexts& chains);

// During the first half of the burn-in, every kRebuildSpacing iterations or every tenth of
// the burn-in (whichever is longer), a chain's genealogy is built again from the data: around
// the location the chain has reached, and around one location drawn in each piece of the
// search interval between markers. The chain keeps the one with the highest log posterior
// if it is higher than the chain's own. A chain that settled where its starting genealogy
// led it, far below where the data point, is moved there in one step: the location jump
// alone would seldom take it, since every ancestor would have to change at once. It is a
// restart, not a move, and so only in the burn-in.
inline constexpr int kRebuildSpacing = 1000;
bool rebuild_due(int i, int burnin);
// The locations a rebuild tries: `current` first, then one drawn uniformly (from the
// chain's stream) in each piece into which the markers inside it cut the search interval,
// from left to right.
std::vector<double> rebuild_locations(ChainContext& ctx, double current);
// Returns whether the chain took a rebuilt genealogy (and perhaps another location).
bool try_rebuilt_genealogy(ChainContext& ctx);

// The burn-in's tuning of the genealogy move's step, the age move's and the location move's
// towards acceptance rates at which each moves well, from the acceptances of all chains over
// each block. Bounded, so that no tuning can freeze a move. The age move starts from the
// genealogy step of the input.
inline constexpr double kGenealogyTarget = 0.25;
inline constexpr double kAgeTarget = 0.3;
inline constexpr double kLocationTarget = 0.3;
struct TunedStep {
  MoveId move;  // the move whose step is tuned on its own proposals
  double target;
  double lowest;
  double highest;
  MoveTally before;  // the move's tally over all chains when the block began
};
// The steps of the moves that the run makes (the age's only when it has a move of its own),
// tuned in the run's step sizes.
struct StepAdaptation {
  StepAdaptation(const ParameterSet& p, const MovesOn& on);
  void start_block(const RunState& state);
  void end_block(const RunState& state, StepSizes& steps) const;

  std::vector<TunedStep> tuned;
  int chains;  // the recorded chains, the first in the state: companions are not tuned on
};

// The companions of every chain: copies of it, each at a location drawn uniformly over the
// search interval (on the companion's stream) with a genealogy built from the data there at
// its rate, which are appended to the chain state after the chains.
void add_companions(RunContext& ctx, ChainContexts& chains, const std::vector<Ladder>& ladders, int companions);

// Runs every iteration as run_sampler does (the same lines, the same tallies of the first
// chain), with the chains started from genealogies built from the data, the exploring
// moves, and the steps tuned during the burn-in; each chain on its own streams, the chains
// spread over `threads` threads (the main one included). `stop_requested` is asked whenever the chains are
// synchronised: at every file-update iteration and at least every kExploreBlock iterations. `watcher`, when given,
// hears of a block's iterations once the block is written, and before its screen lines.
inline constexpr int kExploreBlock = 256;
LoopOutcome run_explore_sampler(RunContext& ctx, TextOut& dat, int threads,
                                const std::function<bool()>& stop_requested = {}, const LoopWatcher* watcher = nullptr,
                                const ExploreMoves& moves = {});

}  // namespace hapfine
