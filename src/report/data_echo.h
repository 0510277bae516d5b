// What the run log's echo of the disease data says about each individual of the tallies:
// which of its alleles were missing in the input (and so were imputed by the sampler).
#pragma once

#include <vector>

#include "report/result_files.h"

namespace hapfine::report {

// One entry per individual of the ".hin" tallies (individual 1 first), each with one flag per
// allele of its tally keys: true where the input had a missing allele (-1). For haplotype
// data an individual is one disease chromosome: a data row with count n stands for n of them.
// For genotype data an individual is one row (its two haplotypes), and a marker with a missing
// allele is flagged in both halves of the key, as the phase decides which half gets it.
// Empty when the log holds no echo it can read.
std::vector<std::vector<bool>> missing_alleles(const RunLog& log);

}  // namespace hapfine::report
