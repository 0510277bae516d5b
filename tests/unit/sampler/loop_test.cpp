// The sampler loop: the sample-file fields, the screen lines, the convergence statistic and
// when the tallies are taken.
#include "sampler/loop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "../test_inputs.h"
#include "chain_test_support.h"
#include "sampler/sample_lines.h"

namespace hapfine {
namespace {

using testing_support::TestRun;

std::vector<std::vector<std::string>> fields_of(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    lines.emplace_back();
    for (std::string w; words >> w;) lines.back().push_back(w);
  }
  return lines;
}

std::string short_run(const std::string& updates, int chains, const std::string& extra_from = "",
                      const std::string& extra_to = "") {
  std::vector<std::pair<std::string, std::string>> edits = {
      {"Burn-in iteration\n1000", "Burn-in iteration\n5"},
      {"Iterations\n10000", "Iterations\n17"},
      {"haplotypes\n100 10 1 0 0", "haplotypes\n" + updates},
      {"runs\n1", "runs\n" + std::to_string(chains)}};
  if (!extra_from.empty()) edits.push_back({extra_from, extra_to});
  return testing_support::haplotype_example(edits);
}

TEST(SamplerLoop, SampleLinesOfTwoChainsWithoutProportions) {
  TestRun run(short_run("4 5 0 1 0", 2));
  TextOut dat;
  const LoopOutcome outcome = run_sampler(*run.ctx, dat);
  EXPECT_EQ(outcome.last_iteration, 21);
  EXPECT_EQ(outcome.recorded, 17);
  const auto lines = fields_of(dat.text());
  // Iterations 0, 5, 10, 15, 20 and the last, 21.
  ASSERT_EQ(lines.size(), 6u);
  const char* iterations[] = {"0", "5", "10", "15", "20", "21"};
  for (std::size_t k = 0; k < lines.size(); ++k) {
    ASSERT_EQ(lines[k].size(), 11u) << k;
    EXPECT_EQ(lines[k][0], iterations[k]);
    EXPECT_EQ(lines[k][5], iterations[k]);
  }
  EXPECT_EQ(lines[0][10], "0");
  // psrf has no space after it; the other fields all have one.
  EXPECT_EQ(dat.text().find(" \n"), std::string::npos);
  // The screen: iterations 0, 4, 8, ... and the last, one line per chain, psrf on chain 0's.
  const auto screen = fields_of(run.screen.text());
  EXPECT_EQ(screen[0].size(), 10u);
  EXPECT_EQ(screen[1].size(), 9u);
  EXPECT_NE(run.screen.text().find("\t\t"), std::string::npos);
}

TEST(SamplerLoop, SampleLinesOfOneChainWithProportions) {
  TestRun run(short_run("4 5 1 1 0", 1));
  TextOut dat;
  run_sampler(*run.ctx, dat);
  for (const auto& line : fields_of(dat.text())) EXPECT_EQ(line.size(), 10u);
  EXPECT_EQ(dat.text().find("\t"), std::string::npos);
  EXPECT_EQ(run.screen.text().find("\t\t"), std::string::npos);
  // 22 iterations; the internal-node move proposes once for each of the 3 ancestors.
  const MoveTallies& tallies = run.state.chains[0].record.tallies;
  EXPECT_EQ(tallies[MoveId::kGenealogy].proposed, 22);
  EXPECT_EQ(tallies[MoveId::kInternalNodes].proposed, 22 * 3);
  const AcceptanceProportions props = acceptance_proportions(tallies);
  EXPECT_EQ(props[0], tallies[MoveId::kGenealogy].accepted / 22.0);
  EXPECT_EQ(props[3], tallies[MoveId::kInternalNodes].accepted / (22.0 * 3));
}

TEST(SamplerLoop, TalliesStartAfterTheBurnIn) {
  // Burn-in 5 and file updates every 5: tallies at 10, 15 and 20 (not 5), four leaves each.
  TestRun run(short_run("4 5 0 1 0", 1));
  TextOut dat;
  run_sampler(*run.ctx, dat);
  std::int64_t total = 0;
  const TallyTable& t = run.state.tallies.hapstate;
  for (int r = 0; r < t.used; ++r) total += t.row(r)[0];
  EXPECT_EQ(total, 3 * 4);
}

TEST(SamplerLoop, AStopRequestEndsTheRunAfterTheCurrentIteration) {
  // Burn-in 5 and 17 sampling iterations; the request comes during iteration 10, whose
  // sample line is written but whose tally (the first one due) is not taken.
  TestRun run(short_run("4 5 0 1 0", 1));
  TextOut dat;
  int asked = 0;
  const LoopOutcome outcome = run_sampler(*run.ctx, dat, [&] { return ++asked == 11; });
  EXPECT_TRUE(outcome.interrupted);
  EXPECT_EQ(outcome.last_iteration, 10);
  EXPECT_EQ(outcome.recorded, 6);
  EXPECT_EQ(asked, 11);
  EXPECT_EQ(fields_of(dat.text()).size(), 3u);
  EXPECT_EQ(run.state.tallies.hapstate.used, 0);
}

TEST(SamplerLoop, SwitchedOffMovesKeepTheirProportionsAtZero) {
  TestRun run(short_run("4 5 1 0 0", 1, "freq\n1 1 1 1", "freq\n0 1 0 0"));
  TextOut dat;
  run_sampler(*run.ctx, dat);
  const AcceptanceProportions props = acceptance_proportions(run.state.chains[0].record.tallies);
  for (int k : {1, 2, 4}) EXPECT_EQ(props[k], 0.0) << k;  // location, ancestral haplotype, frequencies
  for (double x : run.state.chains[0].record.locsamples) EXPECT_EQ(x, 0.0);
}

// The default sampler's iteration: the schedule's rows whose switches the input turns on, in
// their order, none of the exploring sampler's own.
TEST(SamplerLoop, AnIterationMakesTheDefaultMovesInTheirOrder) {
  TestRun run(testing_support::genotype_example({{"1 1 2 1 1 3\n", "1 -1 2 1 -1 3\n"}}));
  ASSERT_TRUE(run.state.has_missing);
  std::vector<std::string> made;
  run_moves(*run.ctx, 0, 0, [&](const char* move) { made.emplace_back(move); });
  const std::vector<std::string> expected = {"allele frequencies",  "missing alleles", "genealogy", "location",
                                             "ancestral haplotype", "internal nodes",  "phase"};
  EXPECT_EQ(made, expected);
}

// Tallies past the range of 32 bits (the internal-node move proposes n - 1 times an
// iteration) still give their shares.
TEST(SamplerLoop, AcceptanceColumnsHoldPastThirtyTwoBits) {
  MoveTallies tallies;
  tallies[MoveId::kInternalNodes] = {6'000'000'000, 1'500'000'000};
  tallies[MoveId::kGenealogy] = {4, 1};
  const AcceptanceProportions props = acceptance_proportions(tallies);
  EXPECT_EQ(props[0], 0.25);  // genealogy
  EXPECT_EQ(props[1], 0.0);   // location: never proposed
  EXPECT_EQ(props[3], 0.25);  // internal nodes
}

TEST(ConvergenceStatistic, UndefinedWithoutWithinChainVariation) {
  RunState state;
  state.chains.resize(2);
  EXPECT_TRUE(std::isnan(gelman_rubin(state, 3)));
  // Chains of constant but different locations: the sums cover i values, the length is i + 1.
  state.chains[0].record.locsum = 3 * 0.1, state.chains[0].record.locsumsq = 3 * 0.01;
  state.chains[1].record.locsum = 3 * 0.2, state.chains[1].record.locsumsq = 3 * 0.04;
  const double L = 4, i = 3;
  double W = 0, G = 0.3 + 0.6, B = 0;
  for (auto [s, q] : {std::pair{0.3, 0.03}, std::pair{0.6, 0.12}}) W += (q - s * s / L) / i;
  W *= 0.5;
  for (double s : {0.3, 0.6}) B += (s / L - G / (L * 2)) * (s / L - G / (L * 2));
  B *= L / 1;
  EXPECT_NEAR(gelman_rubin(state, 3), std::sqrt(((i / L) * W + B / L) / W), 1e-12);
}

TEST(SamplerLoop, ConstantZeroLocationsShowAnUndefinedStatistic) {
  TestRun run(short_run("4 5 0 0 0", 2, "freq\n1 1 1 1", "freq\n1 1 0 1"));
  for (Chain& chain : run.state.chains) chain.state.location = 0.0;
  TextOut dat;
  run_sampler(*run.ctx, dat);
  const auto lines = fields_of(dat.text());
  EXPECT_EQ(lines[0][10], "0");
  EXPECT_EQ(lines[1][10], "nan");
  EXPECT_EQ(lines.back().size(), 11u);
}

}  // namespace
}  // namespace hapfine
