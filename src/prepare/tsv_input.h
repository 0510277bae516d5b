// The input for users without a VCF: a tab-separated haplotype table, one row per
// chromosome (name, status, one allele per marker), and a marker table (name, position in
// bp and, optionally, the map position in cM).
#pragma once

#include <string>
#include <vector>

#include "base/status.h"
#include "prepare/sites.h"

namespace hapfine::prepare {

struct MapEntry {
  std::string name;
  long long pos_bp = 0;
  bool has_cm = false;
  double cm = 0;
};

// Marker rows "NAME<TAB>POS_BP[<TAB>CM]" in map order, an optional header line first.
Status parse_marker_positions(const std::string& name, const std::string& text, std::vector<MapEntry>& entries);

// Haplotype rows "NAME<TAB>STATUS<TAB>ALLELE..." with one allele per marker; STATUS is case,
// control, 2 or 1 (PLINK's codes). Alleles are any text; ".", "-1", "N" and "NA" are
// missing (0 is an allele: many phasing programs write 0 and 1). An optional header line first. Produces one site per
// marker (case alleles one per case chromosome, labels numbered in sorted order of the allele texts) and the number of
// case chromosomes.
Status parse_haplotype_table(const std::string& name, const std::string& text, const std::vector<MapEntry>& markers,
                             std::vector<Site>& sites, int& case_chromosomes);

}  // namespace hapfine::prepare
