// The exploring sampler's loop: chains on streams of their own keep every cached term right
// after every move; the lines are those the default loop writes for the same draws; the
// output, the chains' states and the tallies do not depend on the number of threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../test_inputs.h"
#include "chain_test_support.h"
#include "likelihood/haplotype_likelihood.h"
#include "sampler/audit.h"
#include "sampler/explore/companions.h"
#include "sampler/explore/explore_sampler.h"
#include "sampler/explore/restarts.h"
#include "sampler/explore/streams.h"
#include "sampler_test_support.h"

namespace hapfine {
namespace {

using testing_support::audited_inputs;
using testing_support::audited_iteration;
using testing_support::ExploreStart;
using testing_support::start_with_companions;
using testing_support::TestRun;

// A short run of `chains` chains; `updates` is "screen file props haps indhaps".
std::string short_run(const std::string& updates, int chains, int burnin = 7, int iterations = 40) {
  return testing_support::haplotype_example(
      {{"Burn-in iteration\n1000", "Burn-in iteration\n" + std::to_string(burnin)},
       {"Iterations\n10000", "Iterations\n" + std::to_string(iterations)},
       {"haplotypes\n100 10 1 0 0", "haplotypes\n" + updates},
       {"runs\n1", "runs\n" + std::to_string(chains)}});
}

TEST(ExploreLoop, EveryMoveOnTheChainsOwnStreamsKeepsItConsistent) {
  for (const std::string& text : audited_inputs()) {
    TestRun run(text);
    RunContext& ctx = *run.ctx;
    ASSERT_GE(ctx.pset().nchains, 2);
    ASSERT_GE(ctx.pset().burnin + ctx.pset().iterations, 200);
    settle_steps(ctx.steps, ctx.pset(), ctx.screen);
    std::vector<ChainStreams> streams = recorded_chain_streams(explore_seed(ctx), ctx.pset().nchains);
    build_starting_genealogies(ctx, streams);
    for (int c = 0; c < ctx.pset().nchains; ++c) {
      ASSERT_EQ(audit_chain(ctx, c), "") << "the genealogy built from the data of chain " << c;
    }
    // The last chain first: the chains' order does not matter to them.
    for (int i = 0; i < 200; ++i) {
      for (int c = ctx.pset().nchains - 1; c >= 0; --c) {
        audited_iteration(ctx, c, streams[c], i);
        if (HasFatalFailure()) return;
      }
    }
    EXPECT_GT(ctx.chain(1).record.tallies[MoveId::kGenealogy].accepted, 0);
    EXPECT_NE(ctx.chain(0).state.treemat.cells(), ctx.chain(1).state.treemat.cells());
  }
}

// The exploring sampler's iteration: the default moves in their order with its own among
// them, each of its parts switched off by its own switch.
TEST(ExploreLoop, AnIterationMakesTheExploringMovesInTheirOrder) {
  TestRun run(short_run("4 5 0 0 0", 1));
  RunContext& ctx = *run.ctx;
  std::vector<ChainStreams> streams = recorded_chain_streams(explore_seed(ctx), 1);
  const auto made = [&](const ExploreMoves& moves) {
    std::vector<std::string> names;
    run_explore_moves(ctx, 0, streams[0], 0, moves, [&](const char* move) { names.emplace_back(move); });
    return names;
  };
  const std::vector<std::string> all = {
      "allele frequencies", "genealogy",           "age",           "regraft", "location jump",
      "location",           "ancestral haplotype", "internal nodes"};
  EXPECT_EQ(made(ExploreMoves{}), all);
  const std::vector<std::string> default_moves = {"allele frequencies", "genealogy", "location", "ancestral haplotype",
                                                  "internal nodes"};
  EXPECT_EQ(made(ExploreMoves{false, false, false, false, false, false}), default_moves);
}

TEST(ExploreLoop, ChainStreamsComeFromTheSeedAndTheChainNumber) {
  TestRun run(short_run("4 5 0 1 0", 3));
  RunContext& ctx = *run.ctx;
  ASSERT_LT(ctx.pset().fixedseed, 0);
  const std::uint64_t seed = explore_seed(ctx);
  EXPECT_EQ(seed, static_cast<std::uint64_t>(-ctx.pset().fixedseed));
  std::vector<ChainStreams> streams = recorded_chain_streams(seed, 3);
  ASSERT_EQ(streams.size(), 3u);
  for (int c = 0; c < 3; ++c) {
    RandomStream expected = chain_random_stream(seed, c);
    EXPECT_EQ(ran1(streams[c].rng), ran1(expected));
    EXPECT_EQ(streams[c].shuffle.state, chain_shuffle_stream(seed, c).state);
  }
  // Companions come after the chains, place by place, and the exchanges after them: 3
  // chains with 2 companions each use streams 0 .. 8 and 9 .. 11.
  EXPECT_EQ(companion_stream_number(3, 0, 1), 3);
  EXPECT_EQ(companion_stream_number(3, 2, 2), 8);
  EXPECT_EQ(exchange_stream_number(3, 2, 0), 9);
  EXPECT_EQ(exchange_stream_number(3, 2, 2), 11);
}

// With one chain and nothing of its own switched on, the exploring loop draws what the
// default loop draws: given the chain's streams, the default loop must write exactly the
// same lines.
TEST(ExploreLoop, WritesTheLinesTheDefaultLoopWritesForTheSameDraws) {
  for (const std::string updates : {"4 5 1 1 1", "1 1 0 0 0", "7 100 1 1 0"}) {
    TestRun standard(short_run(updates, 1, 9, 45));
    TestRun explore(short_run(updates, 1, 9, 45));
    const std::uint64_t seed = explore_seed(*standard.ctx);
    standard.rng = chain_random_stream(seed, 0);
    standard.shuffle = chain_shuffle_stream(seed, 0);
    TextOut standard_dat;
    TextOut explore_dat;
    const LoopOutcome a = run_sampler(*standard.ctx, standard_dat);
    const LoopOutcome b = run_explore_sampler(*explore.ctx, explore_dat, 1, {}, nullptr,
                                              ExploreMoves{false, false, false, false, false, false});
    EXPECT_EQ(a.last_iteration, b.last_iteration);
    EXPECT_EQ(a.recorded, b.recorded);
    EXPECT_EQ(standard_dat.text(), explore_dat.text()) << updates;
    EXPECT_EQ(standard.screen.text(), explore.screen.text()) << updates;
    EXPECT_EQ(standard.state.chains[0].record.locsamples, explore.state.chains[0].record.locsamples);
    EXPECT_EQ(standard.state.tallies.hapstate.cells, explore.state.tallies.hapstate.cells);
  }
}

struct Finished {
  std::string dat;
  std::string screen;
  std::vector<std::vector<double>> cells, locations, ages;
  double psrf = 0;
  HaplotypeTallies tallies;
};

Finished run_with_threads(const std::string& text, int threads) {
  TestRun run(text);
  TextOut dat;
  const LoopOutcome outcome = run_explore_sampler(*run.ctx, dat, threads);
  EXPECT_FALSE(outcome.interrupted);
  Finished f;
  f.dat = dat.text();
  f.screen = run.screen.text();
  for (const Chain& chain : run.state.chains) {
    f.cells.push_back(chain.state.treemat.cells());
    f.locations.push_back(chain.record.locsamples);
    f.ages.push_back(chain.record.agesamples);
  }
  f.psrf = run.state.psrf;
  f.tallies = run.state.tallies;
  return f;
}

TEST(ExploreLoop, TheOutputDoesNotDependOnTheNumberOfThreads) {
  // Five chains: with 2 or 3 threads the workers have different numbers of chains.
  const std::string text = short_run("3 5 1 1 1", 5, 11, 60);
  const Finished one = run_with_threads(text, 1);
  for (int threads : {2, 3, 5, 8}) {
    const Finished other = run_with_threads(text, threads);
    EXPECT_EQ(other.dat, one.dat) << threads;
    EXPECT_EQ(other.screen, one.screen) << threads;
    EXPECT_EQ(other.cells, one.cells) << threads;
    EXPECT_EQ(other.locations, one.locations) << threads;
    EXPECT_EQ(other.ages, one.ages) << threads;
    EXPECT_EQ(other.psrf, one.psrf) << threads;
    EXPECT_EQ(other.tallies.hapstate.cells, one.tallies.hapstate.cells) << threads;
    ASSERT_EQ(other.tallies.hapindstate.size(), one.tallies.hapindstate.size());
    for (std::size_t k = 0; k < one.tallies.hapindstate.size(); ++k) {
      EXPECT_EQ(other.tallies.hapindstate[k].cells, one.tallies.hapindstate[k].cells) << threads;
    }
  }
  EXPECT_FALSE(one.tallies.hapstate.cells.empty());
  // The chains differ from each other.
  EXPECT_NE(one.locations[0], one.locations[1]);
}

// The statistic after the last iteration, from each chain's sums of its own locations.
TEST(ExploreLoop, ConvergenceStatisticCoversEveryChain) {
  TestRun run(short_run("10 10 0 0 0", 3, 1, 40));  // iterations 0 .. 40, the last a file iteration
  TextOut dat;
  run_explore_sampler(*run.ctx, dat, 2);
  // Sampled locations are those of iterations 1 .. 40, the burn-in being iteration 0.
  double expected_sum = 0;
  for (int i = 1; i <= 40; ++i) expected_sum += run.state.chains[1].record.locsamples[i - 1];
  EXPECT_DOUBLE_EQ(run.state.chains[1].record.locsum, expected_sum);
  EXPECT_EQ(run.state.psrf, gelman_rubin(run.state, 40));
  EXPECT_GT(run.state.psrf, 0);
}

// An interrupt is seen where the chains meet: at the end of the block, the next file-update
// iteration here.
TEST(ExploreLoop, StopsAtTheEndOfABlockWhenAsked) {
  TestRun run(short_run("4 5 0 0 0", 2, 3, 40));
  TextOut dat;
  int asked = 0;
  const LoopOutcome outcome = run_explore_sampler(*run.ctx, dat, 2, [&] { return ++asked == 3; });
  EXPECT_TRUE(outcome.interrupted);
  EXPECT_EQ(outcome.last_iteration, 10);  // blocks end at 0, 5, 10
  EXPECT_EQ(outcome.recorded, 8);
  EXPECT_EQ(std::count(dat.text().begin(), dat.text().end(), '\n'), 3);
}

// Companions make the chains' moves at their allele error rates: every cached term of every
// companion is the reference formulas' at its rate after every move, on haplotypes, both
// genetic models of genotypes and missing data.
TEST(ExploreLoop, CompanionsKeepEveryCachedTermAtTheirRate) {
  constexpr int kCompanions = 2;
  for (const std::string& text : audited_inputs()) {
    TestRun run(text);
    RunContext& ctx = *run.ctx;
    const int m = ctx.pset().nchains;
    ExploreStart start = start_with_companions(ctx, kCompanions);
    std::vector<Ladder>& ladders = start.ladders;
    ASSERT_EQ(run.state.chains.size(), static_cast<std::size_t>(m)) << "companions are no recorded chains";
    for (const Ladder& ladder : ladders) ASSERT_EQ(ladder.companions.size(), static_cast<std::size_t>(kCompanions));
    const MovesOn on = explore_moves_on(ctx, ExploreMoves{});
    for (int i = 0; i < 100; ++i) {
      for (int k = 1; k <= kCompanions; ++k) {
        for (int c = 0; c < m; ++c) {
          ChainContext companion = companion_context(ctx, ladders[static_cast<std::size_t>(c)], k);
          const AuditedChain audited{companion.chain, c, companion.allele_error, true};
          if (i == 0) {
            ASSERT_EQ(audit_chain(ctx, audited), "") << "companion " << k << " of chain " << c << " as built";
          }
          run_schedule(on, companion, [&](const char* move) {
            ASSERT_EQ(audit_chain(ctx, audited), "")
                << "iteration " << i << ", companion " << k << " of chain " << c << ", " << move;
          });
          if (HasFatalFailure()) return;
        }
      }
    }
    // At another rate the same state has other terms: the audit sees the difference.
    EXPECT_NE(audit_chain(ctx, AuditedChain{ladders[0].companions[0].state, 0, 0.25, true}), "");
  }
}

// The ladder starts three times apart from 0.003; where exchanges come easily it widens,
// where they are refused it narrows, and no rate passes 0.5.
TEST(ExploreLoop, LadderStartsAtThreeTimesApartAndFollowsTheExchanges) {
  Ladder ladder(3);
  ASSERT_EQ(ladder.rate.size(), 4u);
  EXPECT_EQ(ladder.rate[0], 0.0);
  EXPECT_NEAR(ladder.rate[1], 0.003, 1e-15);
  EXPECT_NEAR(ladder.rate[2], 0.009, 1e-15);
  EXPECT_NEAR(ladder.rate[3], 0.027, 1e-15);
  const std::vector<double> start = ladder.rate;
  // Every exchange of the block certain: a_k += 0.5 * (1 - 0.2) for each pair.
  for (std::size_t k = 0; k < 3; ++k) ladder.chance[k] = ladder.proposals[k] = 10;
  ladder.tune();
  EXPECT_NEAR(ladder.rate[1], 0.003 * std::exp(0.4), 1e-15);
  EXPECT_GT(ladder.rate[3] / ladder.rate[2], start[3] / start[2]);
  EXPECT_EQ(ladder.proposals[0], 0.0) << "the block's sums start again";
  // Every exchange refused, many blocks: the rates draw together, staying in order.
  for (int block = 0; block < 200; ++block) {
    for (std::size_t k = 0; k < 3; ++k) ladder.proposals[k] = 10;
    ladder.tune();
  }
  EXPECT_LT(ladder.rate[1], start[1]);
  EXPECT_LT(ladder.rate[3] / ladder.rate[2], start[3] / start[2]);
  EXPECT_TRUE(ladder.rate[1] > 0 && ladder.rate[1] <= ladder.rate[2] && ladder.rate[2] <= ladder.rate[3]);
  // Exchanges always certain: the top of the ladder stops at the highest rate.
  for (int block = 0; block < 2000; ++block) {
    for (std::size_t k = 0; k < 3; ++k) ladder.chance[k] = ladder.proposals[k] = 10;
    ladder.tune();
  }
  EXPECT_EQ(ladder.rate[3], kHighestRate);
}

// An exchange moves the states and leaves what belongs to the place in the ladder; its
// ratio is each state's log-likelihood at the other's rate against its own. With both rates
// 0 every exchange is accepted: the chain takes its companion's state with its terms, and
// keeps its samples, tallies and convergence sums.
TEST(ExploreLoop, AnExchangeCarriesTheStateAndLeavesThePlace) {
  EXPECT_DOUBLE_EQ(exchange_log_ratio(-100, -98, -90, -95), (-98 - 95) - (-100 - 90));
  TestRun run(short_run("4 5 0 0 0", 1));
  RunContext& ctx = *run.ctx;
  std::vector<Ladder> ladders(1, Ladder(1));
  add_companions(ctx, ladders, explore_seed(ctx));
  Ladder& ladder = ladders[0];
  ladder.rate[1] = 0;
  Chain& chain = ctx.chain(0);
  ChainState& companion = ladder.companions[0].state;
  companion.location = chain.state.location == 0.002 ? 0.004 : 0.002;
  tprob(companion.treemat, companion.location, ctx.pset().mapdist, companion.loglik, companion.frequencies,
        companion.root_haplotype, kNoAlleleError, kNoMarks);
  chain.record.tallies[MoveId::kGenealogy] = {7, 3};
  chain.record.locsum = 0.5;
  const ChainState before_chain = chain.state;
  const ChainState before_companion = companion;
  const std::vector<double> samples = chain.record.locsamples;
  propose_exchange(ctx, chain, ladder, false);
  EXPECT_EQ(ladder.tried[0], 1);
  EXPECT_EQ(ladder.accepted[0], 1);
  EXPECT_EQ(chain.state.location, before_companion.location);
  EXPECT_EQ(chain.state.treemat.cells(), before_companion.treemat.cells());
  EXPECT_EQ(chain.state.loglik, before_companion.loglik);
  EXPECT_EQ(companion.location, before_chain.location);
  EXPECT_EQ(companion.loglik, before_chain.loglik);
  EXPECT_EQ(audit_chain(ctx, 0), "");
  EXPECT_EQ(chain.record.tallies[MoveId::kGenealogy].proposed, 7);
  EXPECT_EQ(chain.record.tallies[MoveId::kGenealogy].accepted, 3);
  EXPECT_EQ(chain.record.locsum, 0.5);
  EXPECT_EQ(chain.record.locsamples, samples);
}

// Which places the next exchanges name is read off a copy of the ladder's stream: the places
// of exactly the pairs that those exchanges then propose, whatever they accept, and the
// stream itself is left as it was.
TEST(ExploreLoop, TheNextExchangesNameThePlacesTheyPropose) {
  TestRun run(short_run("4 5 0 0 0", 1));
  RunContext& ctx = *run.ctx;
  std::vector<Ladder> ladders(1, Ladder(6));
  add_companions(ctx, ladders, explore_seed(ctx));
  Ladder& ladder = ladders[0];
  for (const int count : {1, 4, 9}) {
    const RandomStream before = ladder.exchange_rng;
    const std::vector<bool> named = places_in_next_exchanges(ladder, count);
    EXPECT_EQ(ladder.exchange_rng.seed, before.seed);
    EXPECT_EQ(ladder.exchange_rng.iy, before.iy);
    EXPECT_EQ(ladder.exchange_rng.iv, before.iv);
    const std::vector<std::int64_t> tried_before = ladder.tried;
    for (int e = 0; e < count; ++e) propose_exchange(ctx, ctx.chain(0), ladder, false);
    std::vector<bool> proposed(named.size(), false);
    for (std::size_t k = 0; k < ladder.tried.size(); ++k) {
      if (ladder.tried[k] > tried_before[k]) proposed[k] = proposed[k + 1] = true;
    }
    EXPECT_EQ(named, proposed) << count << " exchanges";
  }
}

// With companions, a run stopped early or run to its end leaves only the chains, and
// reports each chain's ladder and share of exchanges accepted.
TEST(ExploreLoop, CompanionsEndWithTheRun) {
  for (const bool stop_early : {false, true}) {
    TestRun run(short_run("4 5 0 0 0", 2, 200, 100));
    TextOut dat;
    ExploreMoves moves;
    moves.companions = 2;
    int asked = 0;
    const ExploreOutcome outcome = run_explore_sampler(
        *run.ctx, dat, 2, [&] { return stop_early && ++asked == 3; }, nullptr, moves);
    EXPECT_EQ(outcome.interrupted, stop_early);
    EXPECT_EQ(run.state.chains.size(), 2u);
    ASSERT_EQ(outcome.ladders.size(), 2u);
    for (const LadderSummary& ladder : outcome.ladders) {
      ASSERT_EQ(ladder.rates.size(), 2u);
      EXPECT_TRUE(ladder.rates[0] > 0 && ladder.rates[0] < ladder.rates[1]);
      EXPECT_TRUE(ladder.exchanges_accepted >= 0 && ladder.exchanges_accepted <= 1) << ladder.exchanges_accepted;
    }
    if (!stop_early) {
      EXPECT_GT(outcome.ladders[0].exchanges_accepted, 0);
    }
  }
}

}  // namespace
}  // namespace hapfine
