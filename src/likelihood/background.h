// Log probabilities under the background allele frequencies alone: of one haplotype (the
// prior of the ancestral haplotype), and of the data that do not descend from the mutation
// (the normal population and, for genotypes under genetic model 0, every individual's
// second haplotype), which scores the frequencies themselves.
#pragma once

#include <vector>

#include "genealogy/matrix.h"
#include "input/parameters.h"

namespace hapfine {

double probhap(const FrequencyTable& freqs, const std::vector<int>& haplotype, int L);

// `maxallele` is the largest allele label over all loci.
double getalllik(const GenealogyMatrix& m, int maxallele, const FrequencyTable& freqs, const AlleleCountTable& normmat,
                 bool second_haplotypes);

// Sum over the leaves' second haplotypes (allele columns L .. 2L - 1) of the log background
// frequencies: the log probability of the chromosomes that do not carry the mutation.
double second_haplotype_logprob(const GenealogyMatrix& m, const FrequencyTable& freqs);
// The same for one leaf row.
double second_haplotype_logprob(const GenealogyMatrix& m, int row, const FrequencyTable& freqs);

}  // namespace hapfine
