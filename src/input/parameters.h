// The run configuration read from the input file, the starting values of every chain
// (mutation location and age, ancestral haplotype, allele frequencies: each chain takes its
// own copy and updates that), and the tables derived from the input.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace hapfine {

// Allele frequencies of one chain: rows are allele labels 0 .. maxallele, columns loci.
// Stored row-major so one allele's frequencies over the loci are contiguous.
struct FrequencyTable {
  int nalleles = 0;  // maxallele + 1
  int nloci = 0;
  std::vector<double> values;

  FrequencyTable() = default;
  FrequencyTable(int alleles, int loci)
      : nalleles(alleles), nloci(loci), values(static_cast<std::size_t>(alleles) * loci, 0.0) {}
  double& operator()(int allele, int locus) { return values[static_cast<std::size_t>(allele) * nloci + locus]; }
  double operator()(int allele, int locus) const {
    return values[static_cast<std::size_t>(allele) * nloci + locus];
  }
};

struct ParameterSet {
  int genotypes = 0;
  int geneticmodel = 0;
  int readold = 0;
  std::array<double, 5> adjlevel{};  // tree, recdist, ancestral, internal, allele frequencies
  int iterations = 0;
  int burnin = 0;
  int nchrom = 0;
  std::vector<double> startloc;  // per chain, starting values
  std::vector<double> mutage;    // per chain, starting values
  double agelow = 0;
  double agehigh = 0;
  double growthrate = 0;
  double propsampled = 0;
  int fileupdate = 0;
  int screenupdate = 0;
  int storeprops = 0;
  int storehaps = 0;
  int storeindhaps = 0;
  double alpha = 0;
  int histbars = 0;
  int nchains = 0;
  int nloci = 0;
  std::vector<FrequencyTable> freqs;  // per chain, starting values
  std::vector<double> mapdist;        // L + 1 entries; element 0 is not a marker
  int iterancestral = 0;
  int iterage = 0;
  int iterloc = 0;
  int iterfreq = 0;
  int star = 0;
  std::vector<std::vector<int>> roothap;  // per chain, L alleles, starting values
  int flipall = 0;
  double simloc = 0;
  int simulate = 0;
  int fixedseed = 0;
  int useseq = 0;
  std::vector<double> segstarts;
  std::vector<double> segwts;
  double lowbound = 0;
  double highbound = 0;
};

// Capacities of the input tables.
inline constexpr int kCaseRows = 1000;
inline constexpr int kCaseColumns = 100;
inline constexpr int kLargestAlleleLabel = 498;  // the count table's row 499 holds the totals
// Bounds that keep every size derived from the input inside a 32-bit int.
inline constexpr int kMaxChromosomes = 1 << 20;
inline constexpr int kMaxChains = 100000;

// The disease chromosomes as read: 1000 rows of 100 ints, all 0 beforehand.
struct CaseTable {
  std::vector<int> cells = std::vector<int>(static_cast<std::size_t>(kCaseRows) * kCaseColumns, 0);
  int& operator()(int row, int column) { return cells[static_cast<std::size_t>(row) * kCaseColumns + column]; }
  int operator()(int row, int column) const {
    return cells[static_cast<std::size_t>(row) * kCaseColumns + column];
  }
};

// A table of ints with one row per allele label 0 .. maxallele and one column per locus.
struct AlleleCountTable {
  int nalleles = 0;
  int nloci = 0;
  std::vector<int> values;
  int& operator()(int allele, int locus) { return values[static_cast<std::size_t>(allele) * nloci + locus]; }
  int operator()(int allele, int locus) const { return values[static_cast<std::size_t>(allele) * nloci + locus]; }
};

// Everything the reader produces for the rest of the run.
struct RunInput {
  ParameterSet pset;
  std::vector<int> maxall;    // largest allele label of each locus
  AlleleCountTable normmat;   // normal-population counts
  CaseTable casetable;
  std::array<double, 3> segweights{};  // exon, intron, non-gene
  int numsegs = 0;
  std::vector<char> segletters;  // type letter of each segment entry, for the log
  int maxallele = 0;  // largest allele label over all loci
  // The seed the model's stream started from: the fixed seed, or the one drawn from the
  // clock when the seed item is 0 (then only here and in the warning).
  std::int32_t run_seed = 0;
  // Lines for standard error about an input that runs but looks wrong; the run goes on.
  std::vector<std::string> warnings;
};

}  // namespace hapfine
