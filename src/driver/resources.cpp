// Memory needs of a run.
#include "driver/resources.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "genealogy/matrix.h"

namespace hapfine {

MemoryNeeds memory_needs(const ParameterSet& pset) {
  const MatrixShape shape = matrix_shape(pset);
  MemoryNeeds needs;
  // The leading 2.0 makes the whole product a double, so large counts can't overflow an int. 25000
  // iterations on 3 chains give 2 * 25000 * 3 * 8 = 1,200,000 bytes.
  needs.traces = 2.0 * pset.iterations * pset.nchains * sizeof(double);
  needs.genealogies = 2.0 * pset.nchains * shape.rows() * shape.width() * sizeof(double);
  // Each bar has a centre, a count and a flag.
  needs.histograms = static_cast<double>(pset.histbars) * (sizeof(double) + 2 * sizeof(int));
  return needs;
}

namespace {

// Negative means no cap. Zero is a real cap, under which a run that needs any memory is refused.
double memory_ceiling = -1;

// Available memory plus free swap as the system reports them, or -1.
double machine_memory() {
  std::ifstream meminfo("/proc/meminfo");
  // Only a missing MemAvailable makes the result unknown; missing swap counts as none. If the file
  // can't be opened the loop never runs and -1 comes back, which turns the memory checks off.
  double available_kb = -1, swap_kb = 0;
  for (std::string line; std::getline(meminfo, line);) {
    std::istringstream fields(line);
    std::string key;
    double value = 0;
    fields >> key >> value;
    if (key == "MemAvailable:") available_kb = value;
    if (key == "SwapFree:") swap_kb = value;
  }
  return available_kb < 0 ? -1 : (available_kb + swap_kb) * 1024;
}

// Rounds up to whole units of 2^20 bytes, so a small need never reads as 0 MB: 1,200,000 bytes
// becomes "2 MB".
std::string megabytes(double bytes) { return std::to_string(static_cast<long long>(std::ceil(bytes / (1 << 20)))) + " MB"; }

// The input items behind the largest of the needs, for the message.
std::string largest_need(const ParameterSet& pset, const MemoryNeeds& needs) {
  const std::string chains = std::to_string(pset.nchains) + (pset.nchains == 1 ? " chain" : " chains");
  // Histograms are named only when they exceed both other needs; a tie between traces and
  // genealogies goes to the traces.
  if (needs.histograms > needs.traces && needs.histograms > needs.genealogies) {
    return "its histograms (\"Number of histogram bars\" " + std::to_string(pset.histbars) + ")";
  }
  return needs.traces >= needs.genealogies
             ? "its sample traces (\"Iterations\" " + std::to_string(pset.iterations) + " for each of " + chains + ")"
             : "its genealogies (\"# chromosomes\" " + std::to_string(pset.nchrom) + " for each of " + chains + ")";
}

}  // namespace

Status check_memory(const ParameterSet& pset, double available) {
  if (available < 0) return Status::ok();
  const MemoryNeeds needs = memory_needs(pset);
  const double total = needs.traces + needs.genealogies + needs.histograms;
  // The three needs are summed as if all were held at once, and a total exactly equal to what is
  // available passes.
  if (total <= available) return Status::ok();
  return Status::error(kExitFailure, "The run needs " + megabytes(total) + " of memory for " +
                                         largest_need(pset, needs) + ", more than the " + megabytes(available) +
                                         " available.");
}

Status check_frequency_memory(const ParameterSet& pset, int alleles, double available) {
  if (available < 0) return Status::ok();
  // The cast comes first so that the product is formed in double: 3 chains, 20 alleles and 100
  // loci take 3 * 20 * 100 * 8 = 48,000 bytes.
  const double bytes = static_cast<double>(pset.nchains) * alleles * pset.nloci * sizeof(double);
  if (bytes <= available) return Status::ok();
  return Status::error(kExitFailure,
                       "The run needs " + megabytes(bytes) + " of memory for the allele frequencies of its " +
                           std::to_string(pset.nchains) + " chains (\"Simulation runs\"), more than the " +
                           megabytes(available) + " available.");
}

void set_memory_ceiling(double bytes) { memory_ceiling = bytes; }

double available_memory() {
  const double machine = machine_memory();
  if (memory_ceiling < 0) return machine;
  // A ceiling also stands in for an unknown machine figure, so the checks still work where the
  // system reports nothing.
  return machine < 0 ? memory_ceiling : std::min(machine, memory_ceiling);
}

}  // namespace hapfine
