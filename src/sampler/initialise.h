// Chain initialisation: every chain's first genealogy with the data on its leaves, a value
// for every missing allele, the starting log-likelihood, priors and background terms, the
// missing-data records, and the "Rootstate" lines of the run log.
#pragma once

#include "base/status.h"
#include "base/text_output.h"
#include "sampler/context.h"

namespace hapfine {

// `input` is the run's, which the context reads: a genealogy the user stored gives the first
// chain's starting ancestral haplotype, which the initialisation writes there.
Status initialise_chains(RunContext& ctx, RunInput& input, TextOut& log);

// The steps after the data are on the leaves, exposed for tests that place data by hand:
// imputation of missing alleles, likelihoods, node times, priors and missing-data records.
void impute_missing_alleles(RunContext& ctx);
// Every chain takes its starting location, age, ancestral haplotype and allele frequencies
// from the parameter set (compute_starting_terms begins with it).
void take_starting_values(RunContext& ctx);
void compute_starting_terms(RunContext& ctx);
void build_missing_records(RunContext& ctx);

}  // namespace hapfine
