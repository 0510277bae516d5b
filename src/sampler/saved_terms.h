// Column 6 of every row (the branch terms) and the term magnitude, saved before a proposal
// and restored on rejection.
#pragma once

#include <vector>

#include "genealogy/matrix.h"

namespace hapfine {

void save_terms(const GenealogyMatrix& m, std::vector<double>& saved);
void restore_terms(GenealogyMatrix& m, const std::vector<double>& saved);

}  // namespace hapfine
