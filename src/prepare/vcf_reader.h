// Reading the calls of the cases and controls from a VCF or BCF file through htslib: one
// Site per SNP of the region (multi-allelic ones when asked), with the control allele
// counts and the case alleles.
#pragma once

#include <string>
#include <vector>

#include "base/status.h"
#include "prepare/sample_lists.h"
#include "prepare/sites.h"

namespace hapfine::prepare {

// A region "chr7:116900000-117400000" (1-based, both ends included), "chr7:116900000-" or
// "chr7". An empty text means the whole file, which must then hold one chromosome.
struct Region {
  std::string chrom;
  long long start = 1;
  long long end = 0;  // 0: to the end of the chromosome
};

Status parse_region(const std::string& text, Region& region);

struct VcfRequest {
  std::string path;
  bool has_region = false;
  Region region;
  bool multiallelic = false;  // also sites with more than two alleles
  bool force_samples = false;  // samples not in the file are left out with a note, not refused
};

struct VcfData {
  std::vector<Site> sites;         // in position order; case alleles 2 per case
  std::string chrom;               // as the file names it
  int cases = 0;                   // case samples read (fewer than asked when some are left out)
  std::vector<std::string> notes;  // for standard error: skipped records, reading without an index
};

Status read_vcf(const VcfRequest& request, const SampleLists& samples, VcfData& data);

// The name that the note on an unindexed file gives its bgzipped copy: "calls.vcf.gz" for
// "calls.vcf", "calls.bgz.vcf.gz" for a gzip "calls.vcf.gz"; never the file's own name.
std::string bgzipped_name(const std::string& path);

}  // namespace hapfine::prepare
