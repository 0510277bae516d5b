// A genealogy as text: the rows of a matrix, one line each, then the ancestral haplotype.
// The ".mat" result file is written in this layout and "inmat.txt" is read in it, so a run
// can start from where an earlier one ended.
#pragma once

#include <string>
#include <vector>

#include "base/status.h"
#include "base/text_output.h"
#include "genealogy/matrix.h"
#include "input/parameters.h"

namespace hapfine {

void storemat(const GenealogyMatrix& m, const std::vector<int>& roothap, TextOut& out);

// Reads a stored genealogy from `text` into `m` and `roothap`, to start a chain of `run`
// whose starting mutation age is `age`. Refuses anything that is not a complete, valid
// genealogy of m's shape, whose root is not younger than `age`, or whose leaves do not carry
// the run's disease data; `m` and `roothap` are unchanged then. The first fault found is
// named, with its line of the file on standard error. Node times that the file's 6 digits
// round onto their parent's time are moved just below it, within that rounding.
Status parse_stored_genealogy(const std::string& text, const RunInput& run, double age, GenealogyMatrix& m,
                              std::vector<int>& roothap);

// Reads "inmat.txt" from the working directory.
Status readmat(GenealogyMatrix& m, std::vector<int>& roothap, const RunInput& run, double age);

// For a genealogy whose leaves carry the input's disease data (one read by readmat): per
// label, the chromosome (haplotypes) or individual (genotypes) of the input, from 0, that
// the leaf stands for, -1 for an ancestor. Partners under genetic model 1 stand for the same
// individual.
std::vector<int> leaf_units_of_data(const GenealogyMatrix& m, const RunInput& run);

// Why `m` is not a valid complete genealogy of its shape, or "" when it is.
std::string genealogy_fault(const GenealogyMatrix& m, const std::vector<int>& maxall);

}  // namespace hapfine
