// The command line of hapfine-prepare.
#pragma once

#include <string>

#include "prepare/input_writer.h"
#include "prepare/vcf_reader.h"

namespace hapfine::prepare {

inline constexpr int kExitUsage = 2;

enum class Carriers { kBoth, kOne };

// The interval searched for the mutation, as --search gives it: in base pairs, written as a
// region is ("chr7:117200000-117350000"), or in Morgans or centimorgans from the first marker
// with the unit after it ("0.001-0.004M", "0.1-0.4cM").
struct SearchRequest {
  enum class Unit { kWholeMap, kBasePairs, kMorgans };
  Unit unit = Unit::kWholeMap;
  std::string text;  // as given, for messages
  Region region;     // kBasePairs; end 0: to the last marker
  double low = 0;    // kMorgans
  double high = 0;
};

// Why `text` is not a search interval, or empty when `search` holds it.
std::string parse_search(const std::string& text, SearchRequest& search);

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
  SearchRequest search;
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
