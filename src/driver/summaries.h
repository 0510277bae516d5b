// What the run writes after its last iteration: the location and age histograms of every
// chain, the final haplotype tallies of the first chain and its last genealogy.
#pragma once

#include "driver/run_files.h"
#include "sampler/context.h"

namespace hapfine {

// `recorded` is the number of sampling iterations whose samples the traces hold (all of
// them, unless the run was interrupted).
void write_summaries(RunContext& ctx, RunFiles& files, int recorded);

}  // namespace hapfine
