// The machine's memory as the system reports it.
#include "base/memory.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace hapfine {

namespace {

double memory_ceiling = -1;

// Available memory plus free swap as the system reports them, or -1.
double machine_memory() {
  std::ifstream meminfo("/proc/meminfo");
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

}  // namespace

std::string megabytes(double bytes) { return std::to_string(static_cast<long long>(std::ceil(bytes / (1 << 20)))) + " MB"; }

void set_memory_ceiling(double bytes) { memory_ceiling = bytes; }

double available_memory() {
  const double machine = machine_memory();
  if (memory_ceiling < 0) return machine;
  return machine < 0 ? memory_ceiling : std::min(machine, memory_ceiling);
}

}  // namespace hapfine
