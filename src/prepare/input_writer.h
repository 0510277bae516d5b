// Writing the prepared data and the run settings as an input file of hapfine, every label
// line followed by a short explanation (the reader skips the rest of a label line).
#pragma once

#include <string>
#include <vector>

#include "base/status.h"
#include "prepare/sites.h"

namespace hapfine::prepare {

// How the cases are written: phased chromosomes as haplotypes, or unphased individuals as
// genotypes under genetic model 0 (one chromosome carries the mutation) or 1 (both do).
enum class CaseForm { kHaplotypes, kGenotypesModel0, kGenotypesModel1 };

inline constexpr int kMaxHaplotypeMarkers = 99;
inline constexpr int kMaxGenotypeMarkers = 50;
inline constexpr int kMaxCaseRows = 1000;
inline constexpr int kMaxAlleleLabel = 498;

int max_markers(CaseForm form);

// The settings of the run that the prepared input file asks for, as the command line gives
// them (each can be edited in the file later).
struct PreparedInputSettings {
  int seed = 0;  // 0: from the clock; N > 0 is written as -N
  int chains = 4;
  int burnin = 20000;
  int iterations = 40000;
  int bars = 20;
  double alpha = 0.05;
  double growth_rate = 0.05;
  double sampled = 0.01;
  double age_low = 10;
  double age_high = 500;
  bool has_search = false;  // else the whole region
  double search_low = 0;
  double search_high = 0;
  double tree_step = -1;      // < 0: (age_high - age_low) / 50
  double location_step = -1;  // < 0: search interval / 25, at most 0.5
  int sample_every = 0;       // 0: iterations / 400, at least 1
};

struct PreparedData {
  CaseForm form = CaseForm::kHaplotypes;
  int ploidy = 2;             // case alleles per case in each site: 2 (individuals) or 1 (chromosomes)
  int cases = 0;              // individuals (ploidy 2) or chromosomes (ploidy 1)
  std::vector<Site> markers;  // labelled, morgans measured from the first marker
  std::string why_form;       // one phrase for the first label line
};

// The two step sizes and the search interval actually written.
struct DerivedSettings {
  double search_low = 0;
  double search_high = 0;
  double tree_step = 0;
  double location_step = 0;
  int screen_every = 1;
  int sample_every = 1;
};

DerivedSettings derive_settings(const PreparedData& data, const PreparedInputSettings& settings);

// The whole input file; fails when the cases do not fit the program's tables.
Status input_text(const PreparedData& data, const PreparedInputSettings& settings, std::string& text);

// Case chromosomes in the genealogy and rows of the case table.
long long chromosome_count(const PreparedData& data);

}  // namespace hapfine::prepare
