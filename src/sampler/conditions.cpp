// The conditions of a run.
#include "sampler/conditions.h"

#include <algorithm>

namespace hapfine {

// Derives the run's flags from combinations of input switches and bounds; founders keeps its
// default, since it does not come from the input.
RunConditions run_conditions(const RunInput& input) {
  const ParameterSet& p = input.pset;
  RunConditions run;
  run.second_haplotypes = p.genotypes == 1 && p.geneticmodel == 0;
  run.weighted_location_prior = p.useseq == 1 && p.iterloc != 0;
  run.age_sampled = p.iterage != 0 && p.star == 0;
  run.location_has_room = p.iterloc != 0 && p.highbound > p.lowbound;
  // The result of max_element is dereferenced, so maxall must not be empty.
  run.maxallele = *std::max_element(input.maxall.begin(), input.maxall.end());
  return run;
}

}  // namespace hapfine
