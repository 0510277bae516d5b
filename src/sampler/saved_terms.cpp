// Saving and restoring the branch terms.
#include "sampler/saved_terms.h"

namespace hapfine {

// Copies the branch terms by row and the term magnitude through the last slot, so saved needs at
// least rows() + 1 elements.
void save_terms(const GenealogyMatrix& m, std::vector<double>& saved) {
  for (int r = 0; r < m.rows(); ++r) saved[r] = m.at(r, kLogTerm);
  saved.back() = m.term_magnitude();
}

void restore_terms(GenealogyMatrix& m, const std::vector<double>& saved) {
  for (int r = 0; r < m.rows(); ++r) m.at(r, kLogTerm) = saved[r];
  m.set_term_magnitude(saved.back());
}

}  // namespace hapfine
