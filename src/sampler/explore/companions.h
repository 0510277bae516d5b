// Companion chains (Metropolis-coupled chains). Each chain may run with companions that
// target the posterior under a likelihood with an allele error rate e > 0 (see
// likelihood/haplotype_likelihood.h): a ladder of rates 0 = e_0 < e_1 < ... < e_K, the
// chain at e_0. The companions make the chain's own moves (every kCompanionSpacing
// iterations: each move keeps its member's target however often it is made), and after
// every iteration one neighbouring pair of the ladder, drawn uniformly, proposes to exchange
// states, accepted with the chance
//   min(1, exp(l_j(s_k) + l_k(s_j) - l_j(s_j) - l_k(s_k)))
// (l_k: the log-likelihood at rate e_k; every other term of the posterior is the same for
// both), so each member keeps its target and the chain at e_0 keeps the model's posterior.
// A model likelihood holds a chain's location between markers where an ancestor's allele
// differs from its parent's (the term falls to 0 as the mutation approaches such a marker);
// at e > 0 it does not, so companions cross between modes that the chain alone would not
// leave, and pass their states down the ladder.
//
// A ladder owns its companions and their rates. An exchange swaps two members' states; the
// chain's record (its samples, tallies and convergence sums) stays with the chain, and only
// the chain's draws are recorded: companions never enter the run's list of chains.
//
// During the burn-in the rates are tuned, every kLadderBlock iterations, towards exchanges
// accepted in kSwapTarget of the proposals of each pair: e_1 = kFirstRate * exp(a_0) and
// e_{k+1} = e_k * exp(exp(a_k)), each a_k moved by a gain that decays. They are fixed before
// the sampling iterations begin. A fifth of the exchanges accepted rather than the usual
// third lets each step between neighbouring rates be wider, so that on large data the
// ladder reaches the high rates at which companions cross between modes
// (docs/explore-sampler.md has the measurements behind these choices).
#pragma once

#include <cstdint>
#include <vector>

#include "sampler/chain.h"
#include "sampler/context.h"
#include "sampler/explore/streams.h"
#include "sampler/move.h"
#include "sampler/schedule.h"

namespace hapfine {

// The companions move every kCompanionSpacing iterations, an exchange is proposed after
// every iteration.
inline constexpr int kCompanionSpacing = 4;
inline constexpr int kLadderBlock = 100;
inline constexpr double kSwapTarget = 0.2;
inline constexpr double kFirstRate = 0.001;
inline constexpr double kHighestRate = 0.5;

// A companion's state at its place of the ladder, and what its moves need besides.
struct Companion {
  ChainState state;
  MoveScratch scratch;
  MoveTallies tallies;  // the moves count here; nothing reports them
  ChainStreams streams;
};

struct Ladder {
  explicit Ladder(int companion_count);  // its rates; the companions come with add_companions
  std::vector<Companion> companions;     // at places 1 .. K, once added
  std::vector<double> rate;              // e_0 .. e_K
  std::vector<double> tuning;            // a_0 .. a_{K-1}
  std::vector<double> chance;            // each pair's summed acceptance chances in the block
  std::vector<double> proposals;         // and its proposals in the block
  int blocks = 0;                        // tuned so far
  std::vector<std::int64_t> tried;       // each pair's proposals over the run
  std::vector<std::int64_t> accepted;    // and those accepted
  RandomStream exchange_rng;             // the draws of the exchanges

  int places() const { return static_cast<int>(rate.size()); }
  void set_rates();
  // The rates moved towards the target from the block's proposals.
  void tune();
};

// The state at place k of a chain's ladder: the chain's own at 0.
ChainState& state_at(Chain& chain, Ladder& ladder, int place);

// The context of the companion at place k >= 1: its own state and streams, its rate.
ChainContext companion_context(const RunContext& ctx, Ladder& ladder, int place);

// The companions of every chain, each a copy of the chain's state at a location drawn
// uniformly over the search interval (on the companion's stream) with a genealogy built
// from the data there at its rate; and every ladder's exchange stream.
void add_companions(RunContext& ctx, std::vector<Ladder>& ladders, std::uint64_t seed);

// The log of the exchange's acceptance ratio: member a at rate e_a with log-likelihood
// `a_own` and `a_at_b` at e_b, member b likewise.
double exchange_log_ratio(double a_own, double a_at_b, double b_own, double b_at_a);

// One neighbouring pair of the chain's ladder, drawn on the ladder's exchange stream,
// proposes to exchange states; `tuning` counts the proposal for the ladder's tuning.
void propose_exchange(const RunContext& ctx, Chain& chain, Ladder& ladder, bool tuning);

// Whether the companions move in iteration i: every kCompanionSpacing iterations.
inline bool companions_move_in(int i) { return i % kCompanionSpacing == 0; }

// In an iteration where the companions move: the companion at `place` (1 .. K) makes one
// iteration of the schedule's moves at its rate. It touches nothing but its own state,
// scratch, tallies and streams, so every companion of every chain may move side by side, and
// beside the chains' own moves of that iteration.
void move_companion(const RunContext& ctx, Ladder& ladder, int place, const MovesOn& on);

// Whether the ladder is tuned at the end of iteration i of a run with `burnin` burn-in
// iterations: at the end of every kLadderBlock iterations of the burn-in but its last.
inline bool ladder_tuned_after(int i, int burnin) { return i + 1 < burnin && (i + 1) % kLadderBlock == 0; }

// The places (0 .. K) that the ladder's next `count` exchanges propose to swap, read off a
// copy of its exchange stream: each exchange draws its pair and then its acceptance, whatever
// the states. A companion that none of them names keeps its state through them.
std::vector<bool> places_in_next_exchanges(const Ladder& ladder, int count);

// The end of iteration i for a chain and its ladder, once the chain and (when it is their
// turn) the companions have moved: one exchange is proposed, and in the burn-in the ladder is
// tuned at the end of every block.
void exchange_after_iteration(const RunContext& ctx, Chain& chain, Ladder& ladder, int i);

// What a ladder leaves for the run log: the companions' rates, and the share of the
// exchanges accepted over all its pairs.
struct LadderSummary {
  std::vector<double> rates;
  double exchanges_accepted = 0;
};
LadderSummary ladder_summary(const Ladder& ladder);

}  // namespace hapfine
