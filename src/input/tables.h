// The three data tables of the input file (normal-population allele counts, marker map,
// disease chromosomes) and what is derived from them: the allele ranges, the normal counts,
// the starting allele frequencies of every chain, and the check for labels seen nowhere.
#pragma once

#include <string>
#include <vector>

#include "base/status.h"
#include "base/text_output.h"
#include "input/item_reader.h"
#include "input/parameters.h"

namespace hapfine {

// The reader's working count table: labels 0 .. 499 by locus; row 499 holds the totals.
struct AlleleCounts {
  static constexpr int kRows = 500;
  static constexpr int kTotalRow = 499;
  int nloci = 0;
  std::vector<double> cells;
  int largest_label = 0;  // largest positive label read in the normal table, whatever its count
  std::size_t table_start = 0;  // where the table's first value stands, for diagnostics

  explicit AlleleCounts(int loci) : nloci(loci), cells(static_cast<std::size_t>(kRows) * loci, 0.0) {}
  double& operator()(int label, int locus) { return cells[static_cast<std::size_t>(label) * nloci + locus]; }
  double operator()(int label, int locus) const { return cells[static_cast<std::size_t>(label) * nloci + locus]; }
};

// After the "Numbers of haplotypes in the normal pop" label line: reads the table up to the
// "Map distance" label, whose initial it consumes. Sets maxall and the totals row.
Status read_normal_table(ItemReader& reader, int nloci, AlleleCounts& counts, std::vector<int>& maxall);

// With the allele frequencies fixed they are the normal population's: refuses a table that
// counts no allele of some marker (their frequencies would not be numbers).
Status check_fixed_frequencies(const ItemReader& reader, const AlleleCounts& counts, const ParameterSet& pset);

// After the "Map distance" initial: the rest of the label line and the list of L positions,
// which ends at the "Run simulation" initial. A map that looks like centimorgans or base
// pairs (a span above 0.5 Morgans or a value above 1) adds a line to `warnings`.
Status read_map(ItemReader& reader, int nloci, std::vector<double>& mapdist, std::vector<std::string>& warnings);

// After the "Patient haplo- or genotypes:" initial: the rest of the label line and the
// disease table up to the "Use sequence weights" initial. Fills the case table and raises
// maxall to the labels it holds.
Status read_disease_table(ItemReader& reader, const ParameterSet& pset, CaseTable& casetable,
                          std::vector<int>& maxall);

// Derives maxallele, normmat and the starting frequencies of every chain; fails when the
// machine lacks the memory for the frequencies of so many chains.
Status derive_allele_tables(const AlleleCounts& counts, RunInput& run);

// Refuses starting allele frequencies that would take more than `available` bytes (a
// negative value: unknown, no check): one table of `alleles` rows by the loci for every
// chain. They are made while the input is read, before the run's own memory check can look
// at the rest of the run.
Status check_frequency_memory(const ParameterSet& pset, int alleles, double available);

// Reports every label 1 .. maxall[l] that neither table holds at locus l; returns false
// when there was one.
bool check_missing_alleles(const RunInput& run, TextOut& screen);

// How many labels check_missing_alleles reports, and the largest label of any marker.
struct MissingLabels {
  int count = 0;
  int largest = 0;
};
MissingLabels count_missing_alleles(const RunInput& run);

}  // namespace hapfine
