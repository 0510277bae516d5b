// A simulated data set as a hapfine input file, with the run settings that go with it, and
// the truth beside it as JSON.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "base/status.h"
#include "simulate/simulated_data.h"

namespace hapfine::simulate {

// The settings of the run that the simulated data set's input file asks for.
struct SimulatedInputSettings {
  int chains = 4;
  int burnin = 10000;
  int iterations = 100000;
  int screen_update = 10000;
  int file_update = 100;
  int histogram_bars = 40;
  double alpha = 0.05;
  std::int32_t run_seed = 1;  // the run's fixed seed, 1 .. 2^31 - 2
  double age_low = 10;
  double age_high = 500;
  // Step sizes of the genealogy, the location, the ancestral and internal haplotypes and the
  // allele frequencies; unless --steps gives them, the location's is map length / 25.
  std::array<double, 5> steps = {5, 0, 0.2, 0.2, 0.02};
  bool location_step_from_map = true;
};

// Refuses settings that would give an input the program refuses: the bounds its reader and
// its set-up put on each item (the location step, map length / 25 unless given, at most 0.5).
Status check_run_settings(const SimulatedInputSettings& run, double map_length);

// The input file: the data as haplotypes, the whole map as search interval, each chain
// starting from a drawn location and a drawn age.
std::string input_text(const SimulatedData& d, const ModelSettings& model, const SimulatedInputSettings& run);

// {"location": ..., "age": ..., "left_marker": ..., ...}: what the data were simulated with.
std::string truth_json(const SimulatedData& d, const ModelSettings& model);

}  // namespace hapfine::simulate
