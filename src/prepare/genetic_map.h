// A genetic map of one chromosome: positions in base pairs with their cumulative
// centimorgans, read from a PLINK .map file or a recombination-map table (HapMap,
// 1000 Genomes / SHAPEIT, Eagle), or a constant rate; positions between entries are
// interpolated linearly.
#pragma once

#include <string>
#include <vector>

#include "base/status.h"

namespace hapfine::prepare {

struct GeneticMap {
  std::vector<long long> bp;  // strictly increasing
  std::vector<double> cm;     // non-decreasing, same length
  double cm_per_mb = 0;       // used instead of the table when the table is empty
};

// Parses a map file's text for chromosome `chrom` (rows of other chromosomes are skipped;
// "chr7" matches "7"; an empty `chrom` takes a map of one chromosome). Accepted layouts, told apart by the header line or the column count:
//   PLINK .map             chrom id cM bp             (no header)
//   HapMap                 chrom pos rate cM          (header "Chromosome Position(bp) Rate(cM/Mb) Map(cM)")
//   1000 Genomes/SHAPEIT   pos rate cM                (header "position COMBINED_rate(cM/Mb) Genetic_Map(cM)")
//   Eagle                  chr pos rate cM            (header "chr position COMBINED_rate(cM/Mb) Genetic_Map(cM)")
//   two columns            pos cM
//   HapMap, rates only     chrom pos rate             (header "Chromosome Position(bp) Rate(cM/Mb)")
// A header names the columns: one that names the chromosome ("chr..."), a position in bp
// ("pos...", "bp") and a cumulative cM ("...cM..." other than a rate). Without a cumulative
// column the rate column ("...rate...", cM/Mb) is summed: each row's rate holds up to the
// next row, as in HapMap's files, and the first row of the chromosome is at 0 cM.
Status parse_genetic_map(const std::string& name, const std::string& text, const std::string& chrom, GeneticMap& map);

Status read_genetic_map(const std::string& path, const std::string& chrom, GeneticMap& map);

GeneticMap constant_rate_map(double cm_per_mb);

// The map position of `bp` in cM; false when it lies outside the table's range.
bool map_position_cm(const GeneticMap& map, long long bp, double& cm);

}  // namespace hapfine::prepare
