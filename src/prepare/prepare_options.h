// The command line of hapfine-prepare.
#pragma once

#include <string>

#include "prepare/input_writer.h"

namespace hapfine::prepare {

inline constexpr int kExitUsage = 2;

enum class Carriers { kBoth, kOne };

struct Options {
  // Data: a VCF/BCF with sample lists, or a haplotype table with its marker table.
  std::string vcf;
  std::string cases;
  std::string controls;
  std::string pheno;
  std::string haplotypes;
  std::string markers;
  std::string region;
  bool multiallelic = false;
  bool force_samples = false;  // leave out samples that are not in the VCF, with a warning
  Carriers carriers = Carriers::kBoth;
  // Map.
  std::string map;
  bool has_cm_per_mb = false;
  double cm_per_mb = 0;
  // Markers.
  double min_maf = 0.05;
  double max_missing = 0.1;
  int max_markers = 0;  // 0: as many as the program takes
  // Output.
  std::string output;
  PreparedInputSettings run;
};

enum class CommandKind { kPrepare, kHelp, kVersion, kUsageError };

struct Command {
  CommandKind kind = CommandKind::kUsageError;
  Options options;
  std::string problem;  // for kUsageError
};

Command parse_command_line(int argc, const char* const* argv);

std::string usage_text();
std::string version_text();

}  // namespace hapfine::prepare
