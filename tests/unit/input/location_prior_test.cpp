// The mutation location prior and its use by the location move.
#include "input/location_prior.h"

#include <gtest/gtest.h>

#include <cmath>

#include "../sampler/chain_test_support.h"
#include "../test_inputs.h"
#include "sampler/moves.h"

namespace hapfine {
namespace {

RunInput segments(double exon_weight) {
  RunInput run;
  run.segweights = {exon_weight, 1, 0.5};
  run.numsegs = 4;
  run.pset.segstarts = {0, 0.1, 0.2, 0.3};
  run.pset.segwts = {0.5, exon_weight, 1, 0.5};
  return run;
}

TEST(LocationPrior, WeightOfTheSegmentALocationFallsIn) {
  const RunInput run = segments(2);
  struct Case {
    double x, weight;
  };
  for (const Case& c : {Case{0.05, 0.5}, Case{0.15, 2}, Case{0.25, 1}, Case{0.1, 0.5}, Case{-0.01, 0.5},
                        Case{0.35, 0.5}, Case{0.0, 0.5}, Case{0.3, 1}}) {
    EXPECT_EQ(sequenceprob(c.x, run), std::log(c.weight)) << c.x;
  }
  EXPECT_EQ(sequenceprob(0.15, segments(0)), kZeroWeightMark);
}

TEST(LocationPrior, TheMoveNeverAcceptsAZeroWeightSegment) {
  // Segments of weight 0 everywhere but [0.004, 0.006]; the chain starts inside.
  testing_support::TestRun run(testing_support::haplotype_example(
      {{"location\n-99", "location\n0.005"},
       {"weights\n0\n", "weights\n1\nWeights for exons, introns, non-genes\n1 0 0\n0 n\n0.004 e\n0.006 n\n1 n\n"}}));
  RunContext& ctx = *run.ctx;
  ASSERT_EQ(run.input.numsegs, 3);
  ASSERT_EQ(run.state.chains[0].locprior, 0.0);
  for (int i = 0; i < 2000; ++i) {
    RandomStream before = run.rng;
    location_move(ctx, 0, i);
    const double x = ctx.pset().startloc[0];
    ASSERT_TRUE(x > 0.004 && x <= 0.006) << x;
    // Step and acceptance value are drawn whatever the location.
    ran1(before), ran1(before);
    ASSERT_EQ(ran1(before), ran1(run.rng));
  }
}

}  // namespace
}  // namespace hapfine
