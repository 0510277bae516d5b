// The exploring sampler's own parts: the jump's re-draw distribution and the markers it
// re-draws, the tuning of steps, the genealogy built from the data, and the chain kept
// consistent by the jump and the age move.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../test_inputs.h"
#include "chain_test_support.h"
#include "likelihood/haplotype_likelihood.h"
#include "sampler/audit.h"
#include "sampler/explore/adaptation.h"
#include "sampler/explore/data_genealogy.h"
#include "sampler/explore/explore_sampler.h"
#include "sampler/explore/restarts.h"
#include "sampler/explore/streams.h"
#include "sampler/moves.h"

namespace hapfine {
namespace {

using testing_support::make_move;
using testing_support::TestRun;

TEST(ExploreMoves, RedrawProbabilitiesSumToOneAndFavourTheChildren) {
  for (int alleles : {1, 2, 4, 7}) {
    for (int first = 1; first <= alleles; ++first) {
      for (int second = 1; second <= alleles; ++second) {
        double sum = 0;
        for (int a = 1; a <= alleles; ++a) sum += redraw_probability(a, first, second, alleles);
        EXPECT_NEAR(sum, 1.0, 1e-15) << alleles << " alleles, children " << first << " " << second;
      }
    }
  }
  // By hand, 4 alleles: a child's allele 0.1 / 4 + 0.9 / 2, another 0.1 / 4.
  EXPECT_DOUBLE_EQ(redraw_probability(1, 1, 2, 4), 0.025 + 0.45);
  EXPECT_DOUBLE_EQ(redraw_probability(3, 1, 2, 4), 0.025);
  EXPECT_DOUBLE_EQ(redraw_probability(2, 2, 2, 4), 0.025 + 0.9);
}

TEST(ExploreMoves, JumpSpansTheMarkersBoundingBothIntervals) {
  // Markers 1 .. 4 at 0, 0.01, 0.02, 0.03 (mapdist from index 1).
  const std::vector<double> pos = {0, 0, 0.01, 0.02, 0.03};
  struct Case {
    double x, y;
    int first, last;
  };
  for (const Case& k : std::vector<Case>{
           {0.005, 0.025, 1, 4},  // intervals 2 and 4
           {0.015, 0.012, 2, 3},  // the same interval: its two markers
           {0.0, 0.005, 1, 2},    // at the first marker (interval 1) and interval 2
           {0.03, 0.035, 4, 4},   // at and beyond the last marker: interval 5
           {0.01, 0.0101, 1, 3},  // on marker 2 (interval 2) and just past it (interval 3)
       }) {
    const MarkerSpan a = jump_span(k.x, k.y, pos, 4);
    const MarkerSpan b = jump_span(k.y, k.x, pos, 4);
    EXPECT_EQ(a.first, k.first) << k.x << " " << k.y;
    EXPECT_EQ(a.last, k.last) << k.x << " " << k.y;
    EXPECT_EQ(a.first, b.first);  // the same markers back: the re-draw is reversible
    EXPECT_EQ(a.last, b.last);
  }
}

TEST(ExploreMoves, StepsGrowWhenAcceptedOftenAndShrinkWhenRarely) {
  EXPECT_DOUBLE_EQ(adapted_step(2, 0.3, 0.3, 0.1, 10), 2);
  EXPECT_DOUBLE_EQ(adapted_step(2, 0.4, 0.3, 0.1, 10), 2 * std::exp(0.2));
  EXPECT_DOUBLE_EQ(adapted_step(2, 1.0, 0.3, 0.1, 10), 4);  // at most doubled
  EXPECT_DOUBLE_EQ(adapted_step(2, 0.0, 0.3, 0.1, 10), 2 * std::exp(-0.6));
  EXPECT_DOUBLE_EQ(adapted_step(8, 1.0, 0.3, 0.1, 10), 10);  // within bounds
  EXPECT_DOUBLE_EQ(adapted_step(0.15, 0.0, 0.9, 0.1, 10), 0.1);
}

// Six chromosomes on two markers at 0 and 0.01, the mutation between them: two pairs of
// identical haplotypes and two single ones.
std::string six_chromosomes() {
  return testing_support::haplotype_example({{"# chromosomes\n4", "# chromosomes\n6"},
                                             {"# simulation runs\n1", "# simulation runs\n3"},
                                             {"3 1 1\n1 2 1\n", "2 1 1\n2 2 2\n1 1 2\n1 2 1\n"}});
}

// A run whose chains have their own streams and start from genealogies built from the data.
struct StartedChains {
  TestRun run;
  std::vector<ChainStreams> streams;
  explicit StartedChains(const std::string& text) : run(text) {
    streams = recorded_chain_streams(explore_seed(*run.ctx), run.ctx->pset().nchains);
    build_starting_genealogies(*run.ctx, streams);
  }
};

TEST(ExploreMoves, TheDataGenealogyJoinsIdenticalHaplotypesFirst) {
  StartedChains started(six_chromosomes());
  RunContext& ctx = *started.run.ctx;
  for (int c = 0; c < ctx.pset().nchains; ++c) {
    ASSERT_EQ(audit_chain(ctx, c), "") << "chain " << c;
    const GenealogyMatrix& m = ctx.chain(c).state.treemat;
    // The two youngest ancestors each join two leaves that carry the same haplotype, and
    // carry it.
    std::vector<int> ancestors;
    for (int r = 0; r < m.rows(); ++r) {
      if (!m.is_leaf(r)) ancestors.push_back(r);
    }
    std::sort(ancestors.begin(), ancestors.end(), [&](int a, int b) { return m.at(a, kTime) < m.at(b, kTime); });
    for (int k = 0; k < 2; ++k) {
      const int v = ancestors[k];
      const int a = m.first_child(v);
      const int b = m.second_child(v);
      ASSERT_TRUE(m.is_leaf(a) && m.is_leaf(b)) << "chain " << c;
      for (int l = 0; l < 2; ++l) {
        EXPECT_EQ(allele_of(m.allele(a, l)), allele_of(m.allele(b, l)));
        EXPECT_EQ(allele_of(m.allele(v, l)), allele_of(m.allele(a, l)));
      }
    }
    // The ancestral haplotype is the root's.
    const int root = ancestors.back();
    for (int l = 0; l < 2; ++l) EXPECT_EQ(ctx.chain(c).state.root_haplotype[l], allele_of(m.allele(root, l)));
  }
}

TEST(ExploreMoves, JumpAndAgeMoveKeepTheChainConsistentAndMove) {
  StartedChains started(six_chromosomes());
  RunContext& ctx = *started.run.ctx;
  std::vector<ChainStreams>& streams = started.streams;
  for (int i = 0; i < 300; ++i) {
    for (int c = 0; c < ctx.pset().nchains; ++c) {
      make_move(location_jump_move, ctx, c, streams[c]);
      ASSERT_EQ(audit_chain(ctx, c), "") << "iteration " << i << ", after the jump";
      make_move(age_move, ctx, c, streams[c]);
      ASSERT_EQ(audit_chain(ctx, c), "") << "iteration " << i << ", after the age move";
    }
  }
  for (int c = 0; c < ctx.pset().nchains; ++c) {
    EXPECT_GT(ctx.chain(c).record.tallies[MoveId::kLocationJump].accepted, 0);
    EXPECT_GT(ctx.chain(c).record.tallies[MoveId::kAge].accepted, 0);
  }
}

// Every regraft the move can propose, on a genealogy of six leaves: the branches it chooses
// among are the same seen from the proposed genealogy (what makes the proposal ratio
// exact), and joining the subtree again where it was restores every column.
TEST(ExploreMoves, RegraftingBackRestoresTheGenealogyAndTheChoiceIsTheSame) {
  StartedChains started(six_chromosomes());
  const Chain& chain = started.run.ctx->chain(0);
  const GenealogyMatrix& m = chain.state.treemat;
  int regrafts = 0;
  for (int v = 0; v < m.rows(); ++v) {
    const int p = m.parent(v);
    if (p < 0) continue;
    const int s = m.first_child(p) == v ? m.second_child(p) : m.first_child(p);
    const std::vector<RegraftBranch> before = regraft_branches(m, v, chain.state.age);
    ASSERT_TRUE(std::any_of(before.begin(), before.end(), [&](const RegraftBranch& b) { return b.node == s; }));
    for (const RegraftBranch& to : before) {
      ASSERT_NE(to.node, p);
      ASSERT_NE(to.node, v);
      GenealogyMatrix moved = m;
      const double t = 0.5 * (to.low + to.high);
      regraft_subtree(moved, v, to.node, t, chain.state.age);
      EXPECT_EQ(moved.parent(v), p);
      EXPECT_EQ(moved.parent(to.node), p);
      EXPECT_EQ(moved.at(p, kTime), t);
      const std::vector<RegraftBranch> after = regraft_branches(moved, v, chain.state.age);
      ASSERT_EQ(after.size(), before.size());
      for (std::size_t b = 0; b < after.size(); ++b) {
        EXPECT_EQ(after[b].node, before[b].node);
        EXPECT_EQ(after[b].low, before[b].low);
        EXPECT_EQ(after[b].high, before[b].high);
      }
      regraft_subtree(moved, v, s, m.at(p, kTime), chain.state.age);
      EXPECT_EQ(moved.cells(), m.cells()) << "node " << v << " joined above " << to.node << " and back";
      ++regrafts;
    }
  }
  EXPECT_GT(regrafts, 10);
}

// The regraft move re-evaluates only the terms of the four rows whose branch or parent it
// changed: the matrix, its term magnitude and the log-likelihood must be exactly those of a
// full evaluation, whatever subtree moves where and whatever the new parent's alleles.
TEST(ExploreMoves, TermsOfTheRegraftedRowsGiveTheFullEvaluation) {
  StartedChains started(six_chromosomes());
  RunContext& ctx = *started.run.ctx;
  const Chain& chain = ctx.chain(0);
  const GenealogyMatrix& m = chain.state.treemat;
  const std::vector<double>& pos = ctx.pset().mapdist;
  const int L = ctx.pset().nloci;
  int checked = 0;
  for (int v = 0; v < m.rows(); ++v) {
    const int p = m.parent(v);
    if (p < 0) continue;
    const int s = m.first_child(p) == v ? m.second_child(p) : m.first_child(p);
    for (const RegraftBranch& to : regraft_branches(m, v, chain.state.age)) {
      GenealogyMatrix few = m;
      regraft_subtree(few, v, to.node, 0.5 * (to.low + to.high), chain.state.age);
      const int l = checked % L;  // one of p's alleles changed, as the re-draw may
      few.allele(p, l) = allele_of(few.allele(p, l)) == 1 ? 2 : 1;
      GenealogyMatrix all = few;
      double by_rows = 0;
      double full = 0;
      evaluate_rows(few, chain.state.location, pos, chain.state.frequencies, chain.state.root_haplotype,
                    {v, p, s, to.node}, by_rows, kNoAlleleError, kNoMarks);
      tprob(all, chain.state.location, pos, full, chain.state.frequencies, chain.state.root_haplotype, kNoAlleleError, kNoMarks);
      ASSERT_EQ(few.cells(), all.cells()) << "node " << v << " joined above " << to.node;
      EXPECT_EQ(few.term_magnitude(), all.term_magnitude());
      EXPECT_EQ(by_rows, full);
      ++checked;
    }
  }
  EXPECT_GT(checked, 10);
}

TEST(ExploreMoves, MarkersSharedCountOutwardsFromTheMutation) {
  // Two rows of five markers that differ at markers 1 and 5 only.
  GenealogyMatrix m(MatrixShape{2, 5, 7, 5});
  const int a[] = {1, 2, 2, 1, 1};
  const int b[] = {2, 2, 2, 1, 2};
  for (int l = 0; l < 5; ++l) {
    m.allele(0, l) = a[l];
    m.allele(1, l) = -b[l];  // an imputed allele counts as the allele
  }
  EXPECT_EQ(markers_shared(m, 0, 1, 3, 5), 3);  // markers 3, 4 to the right, 2 to the left
  EXPECT_EQ(markers_shared(m, 0, 1, 2, 5), 3);  // markers 2, 3, 4 to the right
  EXPECT_EQ(markers_shared(m, 0, 1, 1, 5), 0);  // marker 1 differs, nothing to its left
  EXPECT_EQ(markers_shared(m, 0, 1, 6, 5), 0);  // beyond marker 5, which differs
  EXPECT_EQ(markers_shared(m, 0, 0, 3, 5), 5);
}

TEST(ExploreMoves, RegraftMoveKeepsTheChainConsistentAndRegroups) {
  StartedChains started(six_chromosomes());
  RunContext& ctx = *started.run.ctx;
  std::vector<ChainStreams>& streams = started.streams;
  std::vector<std::vector<double>> parents(ctx.pset().nchains);
  const auto parent_column = [&](int c) {
    std::vector<double> column;
    for (int r = 0; r < ctx.chain(c).state.treemat.rows(); ++r)
      column.push_back(ctx.chain(c).state.treemat.at(r, kParent));
    return column;
  };
  for (int c = 0; c < ctx.pset().nchains; ++c) parents[c] = parent_column(c);
  for (int i = 0; i < 300; ++i) {
    for (int c = 0; c < ctx.pset().nchains; ++c) {
      make_move(regraft_move, ctx, c, streams[c]);
      ASSERT_EQ(audit_chain(ctx, c), "") << "iteration " << i << ", after the regraft";
    }
  }
  for (int c = 0; c < ctx.pset().nchains; ++c) {
    EXPECT_GT(ctx.chain(c).record.tallies[MoveId::kRegraft].accepted, 0);
    EXPECT_NE(parent_column(c), parents[c]) << "chain " << c << " kept its topology";
  }
}

// With sequence weights, a jump into a segment of weight 0 is never accepted: here only the
// exon and intron between 0.002 and 0.006 have weight.
TEST(ExploreMoves, JumpsNeverLandWhereTheSegmentWeightIsZero) {
  TestRun run(testing_support::edited(
      testing_support::fixture_text("sequence_rows"),
      {{"non-genes\n2 1 0.5", "non-genes\n2 1 0"},
       {"Starting value for the mutation location\n-99", "Starting value for the mutation location\n0.003"}}));
  RunContext& ctx = *run.ctx;
  std::vector<ChainStreams> streams = recorded_chain_streams(explore_seed(ctx), ctx.pset().nchains);
  for (int i = 0; i < 2000; ++i) {
    for (int c = 0; c < ctx.pset().nchains; ++c) {
      make_move(location_jump_move, ctx, c, streams[c]);
      const double x = ctx.chain(c).state.location;
      ASSERT_TRUE(x >= 0.002 && x <= 0.006) << "iteration " << i << ": " << x;
      ASSERT_EQ(audit_chain(ctx, c), "") << "iteration " << i;
    }
  }
  std::int64_t accepted = 0;
  for (const Chain& chain : ctx.state.chains) accepted += chain.record.tallies[MoveId::kLocationJump].accepted;
  EXPECT_GT(accepted, 0);
}

// Nor does a rebuild take a chain there, though it tries a location in every marker interval.
TEST(ExploreMoves, RebuildsNeverLandWhereTheSegmentWeightIsZero) {
  StartedChains started(testing_support::edited(testing_support::fixture_text("sequence_rows"),
                                                {{"non-genes\n2 1 0.5", "non-genes\n2 1 0"},
                                                 {"Starting value for the mutation location\n-99",
                                                  "Starting value for the mutation location\n0.003"}}));
  RunContext& ctx = *started.run.ctx;
  for (int round = 0; round < 20; ++round) {
    for (int c = 0; c < ctx.pset().nchains; ++c) {
      ChainContext chain = ctx.chain_context(c, started.streams[c].rng, started.streams[c].shuffle);
      try_rebuilt_genealogy(chain);
      const double x = ctx.chain(c).state.location;
      ASSERT_TRUE(x >= 0.002 && x <= 0.006) << "round " << round << ": " << x;
      ASSERT_EQ(audit_chain(ctx, c), "") << "round " << round;
    }
  }
}

// A block in which every chain accepted the genealogy move in half its iterations, the age
// move in all and the location move in none: each step moves as adapted_step says, within
// its bounds; steps of moves that do not run are not tuned.
TEST(ExploreMoves, TunesEachStepFromTheAcceptancesOfABlock) {
  TestRun run(six_chromosomes());
  const ParameterSet& p = run.ctx->pset();
  RunState& state = run.state;
  StepSizes& steps = run.steps;
  const double tree = p.adjlevel[0];
  const double location = p.adjlevel[1];
  StepAdaptation adaptation(p, explore_moves_on(*run.ctx, ExploreMoves{}));
  ASSERT_EQ(adaptation.tuned.size(), 3u);
  EXPECT_EQ(steps[MoveId::kAge], tree);
  adaptation.start_block(state);
  // A block of 100 iterations: each move proposed 100 times in every chain.
  for (Chain& chain : state.chains) {
    MoveTallies& tallies = chain.record.tallies;
    for (MoveId move : {MoveId::kGenealogy, MoveId::kAge, MoveId::kLocation}) tallies[move].proposed += 100;
    tallies[MoveId::kGenealogy].accepted += 50;
    tallies[MoveId::kAge].accepted += 100;
  }
  adaptation.end_block(state, steps);
  const double ages = std::max(tree, p.agehigh - p.agelow);
  EXPECT_DOUBLE_EQ(steps[MoveId::kGenealogy], adapted_step(tree, 0.5, kGenealogyTarget, tree * 1e-4, ages));
  EXPECT_DOUBLE_EQ(steps[MoveId::kAge], adapted_step(tree, 1.0, kAgeTarget, tree * 1e-4, ages));
  EXPECT_DOUBLE_EQ(steps[MoveId::kLocation], adapted_step(location, 0.0, kLocationTarget, 0.01 * 1e-6, 0.01));
  EXPECT_EQ(p.adjlevel[0], tree) << "the input keeps its adjustment levels";

  for (const auto& [edit, tuned] : std::vector<std::pair<std::pair<std::string, std::string>, std::size_t>>{
           {{"allele freq\n1 1 1 1", "allele freq\n1 0 1 1"}, 2},  // the age fixed
           {{"allele freq\n1 1 1 1", "allele freq\n1 1 0 1"}, 2},  // the location fixed
       }) {
    TestRun other(testing_support::edited(six_chromosomes(), {edit}));
    const MovesOn on = explore_moves_on(*other.ctx, ExploreMoves{});
    EXPECT_EQ(StepAdaptation(other.ctx->pset(), on).tuned.size(), tuned) << edit.second;
  }
  ExploreMoves age_with_the_times;
  age_with_the_times.separate_age = false;
  EXPECT_EQ(StepAdaptation(p, explore_moves_on(*run.ctx, age_with_the_times)).tuned.size(), 2u);
}

TEST(ExploreMoves, RebuildsComeInTheFirstHalfOfTheBurnIn) {
  EXPECT_FALSE(rebuild_due(0, 10000));
  EXPECT_TRUE(rebuild_due(1000, 10000));
  EXPECT_TRUE(rebuild_due(4000, 10000));
  EXPECT_FALSE(rebuild_due(5000, 10000));
  EXPECT_FALSE(rebuild_due(1500, 10000));
  EXPECT_TRUE(rebuild_due(10000, 100000));
  EXPECT_FALSE(rebuild_due(1000, 100000));  // every tenth of a long burn-in
  EXPECT_FALSE(rebuild_due(500, 1000));     // a short burn-in has none
}

// A rebuild tries the chain's own location, then one in each piece into which the markers
// inside the search interval cut it; none more when the location does not move.
TEST(ExploreMoves, RebuildsTryOneLocationInEveryMarkerInterval) {
  TestRun run(six_chromosomes());  // markers at 0 and 0.01
  RunContext& ctx = *run.ctx;
  ParameterSet& p = run.input.pset;
  struct Case {
    double low, high;
    int iterloc;
    std::vector<std::pair<double, double>> pieces;
  };
  for (const Case& k : std::vector<Case>{
           {0, 0.01, 1, {{0, 0.01}}},                                // both markers at the ends
           {0, 0.02, 1, {{0, 0.01}, {0.01, 0.02}}},                  // one marker inside
           {-0.01, 0.02, 1, {{-0.01, 0}, {0, 0.01}, {0.01, 0.02}}},  // both inside
           {0.002, 0.004, 1, {{0.002, 0.004}}},                      // no marker inside
           {0.005, 0.005, 1, {}},                                    // nowhere to go
           {0, 0.02, 0, {}},                                         // the location fixed
       }) {
    p.lowbound = k.low;
    p.highbound = k.high;
    p.iterloc = k.iterloc;
    run.conditions = run_conditions(run.input);
    ChainContext chain = ctx.chain_context(0);
    const std::vector<double> locations = rebuild_locations(chain, 0.005);
    ASSERT_EQ(locations.size(), k.pieces.size() + 1) << k.low << " " << k.high;
    EXPECT_EQ(locations[0], 0.005);
    for (std::size_t j = 0; j < k.pieces.size(); ++j) {
      EXPECT_GE(locations[j + 1], k.pieces[j].first) << k.low << " " << k.high << ", piece " << j;
      EXPECT_LE(locations[j + 1], k.pieces[j].second) << k.low << " " << k.high << ", piece " << j;
    }
  }
}

// Twelve chromosomes on four markers at 0, 0.01, 0.02 and 0.03 that all carry allele 2 at
// the last two, rare among the controls, and differ at the first two: the data point to
// the right of marker 2. Every chain starts at 0.002, left of it.
std::string shared_right_end() {
  return testing_support::haplotype_example(
      {{"# chromosomes\n4", "# chromosomes\n12"},
       {"#loci per chromosome\n2", "#loci per chromosome\n4"},
       {"10 1 1\n5 1 2\n5 2 1\n", "20 1 1 1 1\n10 2 1 1 1\n10 1 2 1 1\n10 2 2 1 1\n5 1 1 2 1\n5 1 1 1 2\n"},
       {"Map distance\n0 0.01", "Map distance\n0 0.01 0.02 0.03"},
       {"boundary\n0 0.01", "boundary\n0 0.03"},
       {"Starting value for the mutation location\n-99", "Starting value for the mutation location\n0.002"},
       {"# simulation runs\n1", "# simulation runs\n3"},
       {"Loci for the root\n1 1", "Loci for the root\n1 1 2 2"},
       {"3 1 1\n1 2 1\n", "3 1 1 2 2\n3 2 1 2 2\n3 1 2 2 2\n3 2 2 2 2\n"}});
}

TEST(ExploreMoves, ARebuildTakesAChainToWhereTheDataPoint) {
  StartedChains started(shared_right_end());
  RunContext& ctx = *started.run.ctx;
  std::vector<ChainStreams>& streams = started.streams;
  for (int c = 0; c < ctx.pset().nchains; ++c) {
    Chain& chain = ctx.chain(c);
    ASSERT_EQ(chain.state.location, 0.002);
    const double before = chain_log_posterior(chain.state);
    ChainContext moves = ctx.chain_context(c, streams[c].rng, streams[c].shuffle);
    EXPECT_TRUE(try_rebuilt_genealogy(moves)) << "chain " << c;
    EXPECT_GT(chain.state.location, 0.01) << "chain " << c;
    EXPECT_LT(chain.state.location, 0.03) << "chain " << c;
    EXPECT_GT(chain_log_posterior(chain.state), before) << "chain " << c;
    ASSERT_EQ(audit_chain(ctx, c), "") << "chain " << c;
    // Another rebuild keeps the chain or improves it, never makes it worse.
    const double settled = chain_log_posterior(chain.state);
    try_rebuilt_genealogy(moves);
    EXPECT_GE(chain_log_posterior(chain.state), settled) << "chain " << c;
    ASSERT_EQ(audit_chain(ctx, c), "") << "chain " << c;
  }
}

}  // namespace
}  // namespace hapfine
