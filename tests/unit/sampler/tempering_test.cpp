// The exploring sampler's heated companions: the ratio that accepts an exchange of states,
// the ladder of powers and its tuning, what an exchange carries, and chains kept consistent
// by heated moves and exchanges.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../test_inputs.h"
#include "chain_test_support.h"
#include "sampler/audit.h"
#include "sampler/explore_loop.h"
#include "sampler/explore_moves.h"

namespace hapfine {
namespace {

using testing_support::TestRun;

TEST(Tempering, AChainAtPowerOneKeepsThePlainArithmetic) {
  // The sums the moves form are taken as they are, bit for bit.
  const double untempered = (0.1 + 0.2) - (0.3 + 1e-17);
  EXPECT_EQ(tempered(1.0, untempered, 123.0, 456.0), untempered);
  EXPECT_DOUBLE_EQ(tempered(0.5, untempered, -10.0, 2.0), -3.0);
  EXPECT_DOUBLE_EQ(tempered(0.0, untempered, -10.0, 2.0), 2.0);
}

TEST(Tempering, SwapRatioIsTheGapOfPowersTimesTheGapOfLogLikelihoods) {
  struct Case {
    double cold, cold_loglik, hot, hot_loglik, expected;
  };
  for (const Case& k : std::vector<Case>{
           {1.0, -100, 0.5, -110, -5.0},  // the companion fits worse: accepted with e^-5
           {1.0, -110, 0.5, -100, 5.0},   // it fits better: always accepted
           {0.5, -80, 0.25, -80, 0.0},    // equal fits: always accepted
           {1.0, -100, 1.0, -200, 0.0},   // equal powers: the targets are the same
       }) {
    EXPECT_DOUBLE_EQ(swap_log_ratio(k.cold, k.cold_loglik, k.hot, k.hot_loglik), k.expected)
        << k.cold << ' ' << k.cold_loglik << ' ' << k.hot << ' ' << k.hot_loglik;
  }
}

TEST(Tempering, TheLadderStartsAtDoublingTemperaturesAndWidensWhereSwapsComeEasily) {
  Ladder ladder(3);
  EXPECT_DOUBLE_EQ(ladder.power(0), 1.0);
  EXPECT_DOUBLE_EQ(ladder.power(1), 0.5);
  EXPECT_DOUBLE_EQ(ladder.power(2), 0.25);
  EXPECT_DOUBLE_EQ(ladder.power(3), 0.125);
  Ladder easy = ladder;
  easy.adapt(1, 1.0);
  EXPECT_DOUBLE_EQ(easy.power(1), 0.5);  // the pair below is untouched
  EXPECT_LT(easy.power(2), 0.25);
  Ladder hard = ladder;
  hard.adapt(1, 0.0);
  EXPECT_GT(hard.power(2), 0.25);
  Ladder on_target = ladder;
  on_target.adapt(2, kSwapTarget);
  EXPECT_DOUBLE_EQ(on_target.power(3), 0.125);
  // However long the tuning, the powers stay ordered and positive.
  for (int t = 0; t < 100000; ++t) {
    easy.adapt(t % 3, 1.0);
    hard.adapt(t % 3, 0.0);
    ++easy.attempts;
    ++hard.attempts;
  }
  for (int k = 0; k < 3; ++k) {
    EXPECT_GT(easy.power(k), easy.power(k + 1));
    EXPECT_GT(hard.power(k), hard.power(k + 1));
    EXPECT_GT(easy.power(k + 1), 0.0);
  }
}

// Six chromosomes on two markers at 0 and 0.01, the mutation between them.
std::string six_chromosomes() {
  return testing_support::haplotype_example({{"# chromosomes\n4", "# chromosomes\n6"},
                                             {"# simulation runs\n1", "# simulation runs\n3"},
                                             {"3 1 1\n1 2 1\n", "2 1 1\n2 2 2\n1 1 2\n1 2 1\n"}});
}

// A run whose three chains each have two heated companions, all started from the data.
struct TemperedChains {
  static constexpr int kCompanions = 2;
  TestRun run;
  ChainContexts chains;
  explicit TemperedChains(const std::string& text) : run(text) {
    make_chain_contexts(*run.ctx, explore_seed(*run.ctx), chains, kCompanions);
    build_starting_genealogies(*run.ctx, chains);
    add_companions(*run.ctx, chains, kCompanions);
  }
};

TEST(Tempering, CompanionsStartFromTheDataAcrossTheInterval) {
  TemperedChains t(six_chromosomes());
  RunContext& ctx = *t.run.ctx;
  const int m = ctx.pset().nchains;
  ASSERT_EQ(ctx.state.chains.size(), static_cast<std::size_t>(3 * m));
  for (int j = 0; j < 3 * m; ++j) ASSERT_EQ(audit_chain(ctx, j), "") << "member " << j;
  for (int c = 0; c < m; ++c) EXPECT_NE(ctx.chain(m + c).location, ctx.chain(c).location) << "chain " << c;
}

TEST(Tempering, AnExchangeCarriesTheStateAndLeavesThePlaceInTheLadder) {
  TemperedChains t(six_chromosomes());
  RunContext& ctx = *t.run.ctx;
  const int m = ctx.pset().nchains;
  Chain& cold = ctx.chain(0);
  Chain& hot = ctx.chain(m);
  hot.heat = 0.5;
  cold.treeaccepts = 7;
  hot.treeaccepts = 3;
  cold.locsamples.assign(2, 0.25);
  const double cold_location = cold.location;
  const double hot_location = hot.location;
  const double cold_loglik = cold.loglik;
  const double hot_loglik = hot.loglik;
  exchange_states(cold, hot);
  EXPECT_EQ(cold.location, hot_location);
  EXPECT_EQ(cold.loglik, hot_loglik);
  EXPECT_EQ(hot.location, cold_location);
  EXPECT_EQ(hot.loglik, cold_loglik);
  EXPECT_EQ(cold.heat, 1.0);
  EXPECT_EQ(hot.heat, 0.5);
  EXPECT_EQ(cold.treeaccepts, 7);
  EXPECT_EQ(hot.treeaccepts, 3);
  EXPECT_EQ(cold.locsamples, std::vector<double>(2, 0.25));
  EXPECT_EQ(audit_chain(ctx, 0), "");
  EXPECT_EQ(audit_chain(ctx, m), "");
}

TEST(Tempering, HeatedMovesAndExchangesKeepEveryMemberConsistent) {
  TemperedChains t(six_chromosomes());
  RunContext& ctx = *t.run.ctx;
  const int m = ctx.pset().nchains;
  const int members = m * (TemperedChains::kCompanions + 1);
  for (int c = 0; c < m; ++c) {
    ctx.chain(m + c).heat = 0.5;
    ctx.chain(2 * m + c).heat = 0.1;
  }
  int exchanges = 0;
  for (int i = 0; i < 200; ++i) {
    for (int j = 0; j < members; ++j) {
      run_explore_moves(t.chains.contexts[j], j, i);
      ASSERT_EQ(audit_chain(ctx, j), "") << "iteration " << i << ", member " << j;
    }
    for (int c = 0; c < m; ++c) {
      const int k = i % 2;
      Chain& colder = ctx.chain(k * m + c);
      Chain& hotter = ctx.chain((k + 1) * m + c);
      const double alpha =
          acceptance_probability(swap_log_ratio(colder.heat, colder.loglik, hotter.heat, hotter.loglik));
      if (accept_with(alpha, t.chains.swap_rng[c])) {
        exchange_states(colder, hotter);
        ++exchanges;
        ASSERT_EQ(audit_chain(ctx, k * m + c), "") << "iteration " << i << ", after an exchange";
        ASSERT_EQ(audit_chain(ctx, (k + 1) * m + c), "") << "iteration " << i << ", after an exchange";
      }
    }
  }
  EXPECT_GT(exchanges, 0);
}

}  // namespace
}  // namespace hapfine
