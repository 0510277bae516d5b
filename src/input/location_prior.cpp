// The mutation location prior.
#include "input/location_prior.h"

#include <cmath>

namespace hapfine {

double sequenceprob(double x, const RunInput& input) {
  const ParameterSet& p = input.pset;
  const int count = input.numsegs;
  double w = input.segweights[2];
  // A location in (segstarts[i - 1], segstarts[i]] takes the weight of the segment that
  // begins at segstarts[i - 1]; at or before the first boundary, and beyond the last, the
  // non-gene weight applies.
  if (count > 0 && x > p.segstarts[0] && x <= p.segstarts[count - 1]) {
    int i = 1;
    while (!(x <= p.segstarts[i])) ++i;
    w = p.segwts[i - 1];
  }
  return w == 0 ? kZeroWeightMark : std::log(w);
}

}  // namespace hapfine
