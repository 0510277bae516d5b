// Background haplotype probabilities.
#include "likelihood/background.h"

#include <cmath>

namespace hapfine {

// Scores alleles by summing log background frequencies, looked up by allele label and then by
// locus from 0, so loci count as independent. An observed allele of frequency 0 makes a sum minus
// infinity.
double probhap(const FrequencyTable& freqs, const std::vector<int>& haplotype, int L) {
  double result = 0;
  for (int j = 0; j < L; ++j) result = result + std::log(freqs(haplotype[j], j));
  return result;
}

double getalllik(const GenealogyMatrix& m, int maxallele, const FrequencyTable& freqs, const AlleleCountTable& normmat,
                 bool second_haplotypes) {
  const int L = freqs.nloci;
  double sum = 0;
  for (int a = 1; a <= maxallele; ++a) {
    for (int j = 0; j < L; ++j) {
      // Skipping zero counts keeps an absent allele of frequency 0 from adding 0 times minus
      // infinity, which would turn the sum into NaN.
      if (normmat(a, j) != 0) sum = sum + normmat(a, j) * std::log(freqs(a, j));
    }
  }
  if (second_haplotypes) {
    for (int r = 0; r < m.rows(); ++r) {
      if (!m.is_leaf(r)) continue;
      // With L = 3, column 4 is scored at locus 1.
      for (int j = L; j < 2 * L; ++j) sum = sum + std::log(freqs(allele_of(m.allele(r, j)), j - L));
    }
  }
  return sum;
}

// The row is not checked to be a leaf, unlike in the overload over all rows.
double second_haplotype_logprob(const GenealogyMatrix& m, int row, const FrequencyTable& freqs) {
  const int L = freqs.nloci;
  double sum = 0;
  for (int l = 0; l < L; ++l) sum += std::log(freqs(allele_of(m.allele(row, L + l)), l));
  return sum;
}

double second_haplotype_logprob(const GenealogyMatrix& m, const FrequencyTable& freqs) {
  const int L = freqs.nloci;
  double sum = 0;
  for (int r = 0; r < m.rows(); ++r) {
    if (!m.is_leaf(r)) continue;
    for (int l = 0; l < L; ++l) sum += std::log(freqs(allele_of(m.allele(r, L + l)), l));
  }
  return sum;
}

}  // namespace hapfine
