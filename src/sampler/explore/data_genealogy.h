// The exploring sampler's genealogies built from the data, where its chains start, where
// its restarts and its companions go. A drawn genealogy carries ancestors whose alleles have
// nothing to do with the leaves below them, and a chain started from it spends hundreds of
// thousands of iterations climbing before it samples the posterior; one built from the
// leaves starts near where the posterior lives.
#pragma once

#include "sampler/move.h"

namespace hapfine {

// Replaces the chain's genealogy by one built from its leaves: clusters of haplotypes
// merged in order of the length of the stretch they share around the chain's location, the
// merges given node times drawn from the prior (youngest first), each ancestor carrying the
// majority allele of the leaves below it, and, when the ancestral haplotype is sampled, the
// root's haplotype as the ancestral one; with founder lineages, no node marked. Every cached
// term of the chain is recomputed, at the chain's allele error rate. Draws only from the
// chain's own streams.
void build_data_genealogy(ChainContext& ctx);

}  // namespace hapfine
