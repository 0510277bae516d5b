// The command line of hapfine-simulate and the job behind it: simulate one data set and write
// it as an input file, with its truth as JSON beside it.
#pragma once

#include <string>

#include "base/status.h"
#include "simulate/input_writer.h"
#include "simulate/simulated_data.h"

namespace hapfine::simulate {

inline constexpr int kExitUsage = 2;

struct Command {
  enum Kind { kSimulate, kHelp, kVersion, kUsageError } kind = kUsageError;
  std::string output;   // the input file to write; the truth goes to OUTPUT.truth.json
  std::string problem;  // for kUsageError
  ModelSettings model;
  SimulatedInputSettings run;
};

Command parse_command_line(int argc, const char* const* argv);
std::string usage_text();

// Simulates and writes both files; neither is left half-written.
Status run_simulation(const Command& cmd);

}  // namespace hapfine::simulate
