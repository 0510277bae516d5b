// Which samples are cases and which are controls: two files of names, one per line, or one
// phenotype file in PLINK's convention (2 = case, 1 = control, 0 or -9 = missing).
#pragma once

#include <string>
#include <vector>

#include "base/status.h"

namespace hapfine::prepare {

struct SampleName {
  std::string name;         // as the data should name it
  std::string alternative;  // another acceptable name (PLINK's FID_IID), or empty
  std::string where;        // "FILE line N", for messages
};

struct SampleLists {
  std::vector<SampleName> cases;
  std::vector<SampleName> controls;
};

// One sample name per line; blank lines and lines that start with '#' are skipped.
Status parse_name_list(const std::string& name, const std::string& text, std::vector<SampleName>& names);

// PLINK phenotypes: lines "NAME PHENO", "FID IID PHENO" (the IID is the name, FID_IID an
// alternative, as plink2 --export vcf writes it unless every FID is 0) or a .fam file's six
// columns.
// A header line beginning "#FID", "#IID", "FID" or "IID" (plink2's .psam and phenotype files)
// names the columns instead: IID, FID if present, and PHENO1 (or PHENO, else the last column).
// Samples with phenotype 0, -9 or NA are left out.
Status parse_pheno(const std::string& name, const std::string& text, SampleLists& lists);

// A sample named twice, or both a case and a control, is an error.
Status check_distinct(const SampleLists& lists);

}  // namespace hapfine::prepare
