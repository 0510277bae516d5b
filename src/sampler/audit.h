// The auditor: recomputes every cached quantity of a chain from scratch and compares it with
// what the chain holds. Tests call it after every move; it is cheap enough for a debug run.
#pragma once

#include <string>

#include "sampler/context.h"

namespace hapfine {

// "" when the chain is consistent, otherwise a description of the first discrepancy.
std::string audit_chain(RunContext& ctx, int c);

}  // namespace hapfine
