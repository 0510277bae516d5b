// The mutation location prior: the weight of the segment a location falls in.
#include "input/location_prior.h"

#include <gtest/gtest.h>

#include <cmath>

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

}  // namespace
}  // namespace hapfine
