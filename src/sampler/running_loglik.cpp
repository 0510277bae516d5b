// The log-likelihood through a sequence of single-node proposals.
#include "sampler/running_loglik.h"

#include <limits>

namespace hapfine {

void RunningLoglik::propose(double x, const std::vector<double>& mapdist, const FrequencyTable& freqs,
                            const std::vector<int>& roothap, int node, NodeTerms which) {
  // A full evaluation leaves no record of the terms before it: the current sum must be
  // exact by then.
  if (which == NodeTerms::kWithChildren && m_.is_leaf(node)) exact();
  changed_ = evaluate_node_terms(m_, x, mapdist, freqs, roothap, node, which, allele_error_, marks_);
  if (changed_.all) {
    proposed_bound_ = std::numeric_limits<double>::infinity();
    return;
  }
  double difference = 0;
  for (int k = 0; k < changed_.count; ++k) difference += m_.at(changed_.row[k], kLogTerm) - changed_.before[k];
  proposed_ = value_ + difference;
  proposed_bound_ = bound_ + pending_sum_bound(m_.rows(), changed_.count, m_.term_magnitude(), value_, changed_.touched);
  if (!std::isfinite(proposed_) || !std::isfinite(proposed_bound_)) {
    proposed_bound_ = std::numeric_limits<double>::infinity();
  }
}

void RunningLoglik::make_exact() {
  if (bound_ != 0) {
    value_ = changed_.all ? value_ : sum_of_terms_before(m_, changed_);
    bound_ = 0;
  }
  proposed_ = sum_of_terms(m_);
  proposed_bound_ = 0;
}

void RunningLoglik::restore() {
  for (int k = 0; k < changed_.count; ++k) m_.at(changed_.row[k], kLogTerm) = changed_.before[k];
}

double RunningLoglik::exact() {
  if (bound_ != 0) {
    value_ = sum_of_terms(m_);
    bound_ = 0;
  }
  return value_;
}

}  // namespace hapfine
