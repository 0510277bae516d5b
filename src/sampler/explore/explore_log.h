// What the exploring sampler chose during the run, for the end of the run log: the steps it
// settled on in the burn-in, how often each chain's own exploring moves were accepted (the
// founder-lineage flips with founder lineages), and, with companions, each chain's ladder of
// allele error rates and how often its exchanges were accepted.
#pragma once

#include "base/text_output.h"
#include "sampler/context.h"
#include "sampler/explore/explore_sampler.h"

namespace hapfine {

void write_explore_log(const RunContext& ctx, const ExploreOutcome& outcome, TextOut& log);

}  // namespace hapfine
