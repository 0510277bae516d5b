// The markers on their way from the source data to the input file: one Site per candidate
// marker with its alleles, the control allele counts and the case alleles, and the
// selection steps (allele relabelling, frequency and missingness filters, thinning).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace hapfine::prepare {

inline constexpr int kMissing = -1;

struct Site {
  std::string id;
  std::string chrom;
  long long pos_bp = 0;
  // Allele names; label k + 1 stands for alleles[k]. Before relabel_observed the index is
  // the source's own allele index.
  std::vector<std::string> alleles;
  std::vector<long long> control_counts;  // per allele, over the control chromosomes
  long long control_missing = 0;          // control chromosomes without a call
  // Case alleles, `ploidy` per case in case order: allele index (labels after relabelling)
  // or kMissing.
  std::vector<int> case_alleles;
  bool cases_phased = true;  // every heterozygous case call is phased
  double morgans = 0;        // map position, absolute, set once the map is applied
};

// Keeps only the alleles seen in the controls or the cases and numbers them 1..k in their
// source order, so that every label of the input occurs in the data.
void relabel_observed(Site& site);

// Minor allele frequency among the controls' called chromosomes: 1 - largest share; 0 when
// no control has a call.
double control_maf(const Site& site);

// Missing chromosome calls over all chromosomes, cases and controls together.
double missing_fraction(const Site& site);

// Indices (ascending) of `count` positions spread evenly from the first to the last: the
// k-th pick is the unpicked position nearest to first + k (last - first) / (count - 1) that
// leaves enough positions after it. All of them when there are no more than `count`.
std::vector<std::size_t> spread_evenly(const std::vector<long long>& positions, std::size_t count);

}  // namespace hapfine::prepare
