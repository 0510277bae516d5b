// Memory needs of a run.
#include "sampler/run_memory.h"

#include <string>

#include "base/memory.h"
#include "genealogy/matrix.h"

namespace hapfine {

MemoryNeeds memory_needs(const ParameterSet& pset, int companions) {
  const MatrixShape shape = matrix_shape(pset);
  // Companions are counted as the chains are, sample traces included, though they record
  // none: the need stays an upper bound, and the runs refused and their messages stay.
  const double members = static_cast<double>(pset.nchains) * (companions + 1);
  MemoryNeeds needs;
  needs.traces = 2.0 * pset.iterations * members * sizeof(double);
  needs.genealogies = 2.0 * members * shape.rows() * shape.width() * sizeof(double);
  // Each bar has a centre, a count and a flag.
  needs.histograms = static_cast<double>(pset.histbars) * (sizeof(double) + 2 * sizeof(int));
  return needs;
}

namespace {

// The input items behind the largest of the needs, for the message.
std::string largest_need(const ParameterSet& pset, const MemoryNeeds& needs, int companions) {
  std::string chains = std::to_string(pset.nchains) + (pset.nchains == 1 ? " chain" : " chains");
  if (companions > 0) chains += " and their " + std::to_string(companions * pset.nchains) + " companions";
  if (needs.histograms > needs.traces && needs.histograms > needs.genealogies) {
    return "its histograms (\"Number of histogram bars\" " + std::to_string(pset.histbars) + ")";
  }
  return needs.traces >= needs.genealogies
             ? "its sample traces (\"Iterations\" " + std::to_string(pset.iterations) + " for each of " + chains + ")"
             : "its genealogies (\"# chromosomes\" " + std::to_string(pset.nchrom) + " for each of " + chains + ")";
}

}  // namespace

Status check_memory(const ParameterSet& pset, double available, int companions) {
  if (available < 0) return Status::ok();
  const MemoryNeeds needs = memory_needs(pset, companions);
  const double total = needs.traces + needs.genealogies + needs.histograms;
  if (total <= available) return Status::ok();
  return Status::error(kExitFailure, "The run needs " + megabytes(total) + " of memory for " +
                                         largest_need(pset, needs, companions) + ", more than the " + megabytes(available) +
                                         " available.");
}

}  // namespace hapfine
