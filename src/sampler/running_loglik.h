// The log-likelihood of a chain through a sequence of single-node proposals (the internal-
// node, ancestral, missing-allele and phase moves), without summing column 6 in row order
// after every one. Each proposal's new sum is known to within a rounding bound from the
// current value and the changed terms; the acceptance test is decided from that whenever
// the bound leaves no doubt, and from exact sums otherwise. The exact sum is taken once,
// at the end of the move. Every decision, and the final log-likelihood, are those that
// summing after every proposal gives.
#pragma once

#include <cmath>

#include "likelihood/haplotype_likelihood.h"
#include "sampler/acceptance.h"

namespace hapfine {

class RunningLoglik {
 public:
  // `loglik` is the sum of column 6 of `m` in row order, whose terms are those of the
  // likelihood at `allele_error` with the founder-lineage marks `marks`, which are read as
  // they stand at each proposal.
  RunningLoglik(GenealogyMatrix& m, double loglik, double allele_error, LineageMarks marks)
      : m_(m), allele_error_(allele_error), marks_(marks), value_(loglik) {}

  // Recomputes the terms of a single-node evaluation for a proposal.
  void propose(double x, const std::vector<double>& mapdist, const FrequencyTable& freqs,
               const std::vector<int>& roothap, int node, NodeTerms which);

  // The common acceptance rule with delta = delta_of(S, L), S the proposal's log-likelihood
  // and L the current one, delta of the form (S + c1) - (L + c2) with |c1| + |c2| <= scale.
  // One value is drawn. A rejected proposal's terms are put back.
  template <typename DeltaOf>
  bool decide(DeltaOf delta_of, double scale, RandomStream& rng) {
    const double u = ran1(rng);
    QuickDecision quick = QuickDecision::kUnsure;
    if (std::isfinite(proposed_bound_) && std::isfinite(bound_)) {
      constexpr double kEps = 0x1p-53;
      const double slack = proposed_bound_ + bound_ +
                           16 * kEps * (std::fabs(proposed_) + std::fabs(value_) + scale + proposed_bound_ + bound_);
      quick = quick_decision(delta_of(proposed_, value_), slack, u);
    }
    bool accepted = quick == QuickDecision::kAccept;
    if (quick == QuickDecision::kUnsure) {
      make_exact();
      accepted = u < acceptance_probability(delta_of(proposed_, value_));
    }
    if (accepted) {
      value_ = proposed_;
      bound_ = proposed_bound_;
    } else {
      restore();
    }
    return accepted;
  }

  // The sum of column 6 in row order as it stands.
  double exact();

 private:
  // Exact values of the current and the proposed sums.
  void make_exact();
  void restore();

  GenealogyMatrix& m_;
  double allele_error_;
  LineageMarks marks_;
  double value_;      // the current sum lies within value_ +- bound_
  double bound_ = 0;
  ChangedRows changed_;
  double proposed_ = 0;  // the proposal's sum lies within proposed_ +- proposed_bound_
  double proposed_bound_ = 0;
};

}  // namespace hapfine
