// The auditor: recomputes every cached quantity of a chain from scratch and compares it with
// what the chain holds. Tests call it after every move; it is cheap enough for a debug run.
#pragma once

#include <string>

#include "sampler/context.h"

namespace hapfine {

// A chain to audit: its state, the allele error rate of the likelihood it targets, the
// chain whose starting values it began from, and whether it is that chain's companion.
struct AuditedChain {
  const ChainState& state;
  int chain = 0;
  double allele_error = 0;
  bool companion = false;
};

// "" when the chain is consistent, otherwise a description of the first discrepancy.
std::string audit_chain(const RunContext& ctx, const AuditedChain& audited);
// Chain c of the run, which targets the model's likelihood.
std::string audit_chain(const RunContext& ctx, int c);

}  // namespace hapfine
