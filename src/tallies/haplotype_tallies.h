// Tallies of the haplotypes that the sampler assigns to the disease chromosomes, counted on
// the first chain's genealogy: over the whole sampling phase (".hpf"), for the final
// genealogy alone (".hap"), and per sampled individual (".hin"). A haplotype is a leaf's
// allele columns as absolute values, imputed alleles included.
#pragma once

#include <cstdint>
#include <vector>

#include "base/text_output.h"
#include "genealogy/matrix.h"

namespace hapfine {

inline constexpr int sizething = 1000;     // distinct haplotypes a population tally holds
inline constexpr int sizeindthing = 100;  // distinct haplotypes tallied per individual

// Rows of a tally: entry 0 the count, then the key's alleles. Rows are stored as they are
// used, up to `capacity`; an individual's table holds only the haplotypes it was given.
struct TallyTable {
  int width = 0;  // 1 + key length
  int capacity = 0;
  int used = 0;
  std::vector<std::int64_t> cells;

  TallyTable() = default;
  TallyTable(int key_length, int rows) : width(key_length + 1), capacity(rows) {}
  std::int64_t* row(int r) { return cells.data() + static_cast<std::size_t>(r) * width; }
  const std::int64_t* row(int r) const { return cells.data() + static_cast<std::size_t>(r) * width; }
};

struct HaplotypeTallies {
  MatrixShape shape;
  bool population = false;  // storehaps
  bool individual = false;  // storeindhaps
  TallyTable hapstate;
  std::vector<TallyTable> hapindstate;  // one per individual index
  // Leaves left out because their table was full; reported at the end, never counted.
  std::int64_t population_uncounted = 0;
  std::int64_t individual_uncounted = 0;

  HaplotypeTallies() = default;
  HaplotypeTallies(const MatrixShape& shape, bool population, bool individual);
};

// Counting, which the sampler does at its file intervals, is kept apart from writing, which
// happens once at the end of the run.

// Tallies the leaves of `m` into the population table.
void tally_population(HaplotypeTallies& t, const GenealogyMatrix& m);

// Sorts the population table and writes it to ".hpf".
void write_population_tallies(HaplotypeTallies& t, TextOut& out);

// Tallies the leaves of `m` alone and writes them to ".hap".
void haplosave3(const GenealogyMatrix& m, TextOut& out);

// Tallies each individual's key into the individual's table.
void tally_individuals(HaplotypeTallies& t, const GenealogyMatrix& m);

// Sorts and writes every individual's table to ".hin".
void write_individual_tallies(HaplotypeTallies& t, TextOut& out);

// Adds one key to a table (a new row when no row matches). False when the table is full:
// the key is then not counted at all.
bool tally_key(TallyTable& table, const std::vector<int>& key);

// Sorts the rows in use into descending order of count, equal counts in first-seen order.
void sort_tally(TallyTable& table);

}  // namespace hapfine
