// A genealogy as text: the rows of a matrix, one line each, then the ancestral haplotype.
// The ".mat" result file is written in this layout and "inmat.txt" is read in it, so a run
// can start from where an earlier one ended.
#pragma once

#include <string>
#include <vector>

#include "base/status.h"
#include "base/text_output.h"
#include "genealogy/matrix.h"

namespace hapfine {

void storemat(const GenealogyMatrix& m, const std::vector<int>& roothap, TextOut& out);

// Reads a stored genealogy from `text` into `m` and `roothap`. Refuses anything that is not a
// complete, valid genealogy of m's shape; `m` and `roothap` are unchanged then.
Status parse_stored_genealogy(const std::string& text, const std::vector<int>& maxall, GenealogyMatrix& m,
                              std::vector<int>& roothap);

// Reads "inmat.txt" from the working directory.
Status readmat(GenealogyMatrix& m, std::vector<int>& roothap, const std::vector<int>& maxall);

// Why `m` is not a valid complete genealogy of its shape, or "" when it is.
std::string genealogy_fault(const GenealogyMatrix& m, const std::vector<int>& maxall);

}  // namespace hapfine
