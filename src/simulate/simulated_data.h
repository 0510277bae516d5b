// Data sets generated under the model that hapfine fits: a genealogy of the disease
// chromosomes under the growth model, below the mutation's age; alleles inherited from the
// ancestral haplotype around the mutation and redrawn from the background frequencies beyond
// the nearest crossover on each branch; a control sample drawn from the same frequencies.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/status.h"

namespace hapfine::simulate {

struct ModelSettings {
  int chromosomes = 40;  // disease chromosomes
  int markers = 14;
  double map_length = 0.02;        // Morgans from the first marker to the last
  std::optional<double> location;  // Morgans; none: drawn uniformly over the map
  double age = 60;                 // generations
  // Instead of `age`: an age drawn from the model's prior over [age_low, age_high], the
  // bounds the run is given, so that replicates are drawn from the model the run fits.
  bool age_from_prior = false;
  double age_low = 10;
  double age_high = 500;
  double growth_rate = 0.05;
  double proportion_sampled = 0.01;
  int controls = 150;           // control haplotypes
  int alleles = 2;              // labels per marker
  double min_frequency = 0.05;  // of every allele of a marker
  std::int32_t seed = 1;        // 1 .. 2^31 - 2
  // Disease chromosomes that do not descend from the founder: shares of `chromosomes`,
  // rounded to whole chromosomes. Sporadic ones (phenocopies, private mutations) are drawn
  // from the background frequencies; those of a second founder descend, by the same model,
  // from a founder haplotype of their own drawn from the background, at `second_age`
  // generations and `second_location` (the first founder's when not given).
  double sporadic_share = 0;
  double second_founder_share = 0;
  std::optional<double> second_age;
  std::optional<double> second_location;
};

// Where a disease chromosome comes from.
enum class Origin { kFounder, kSporadic, kSecondFounder };

// How many of the chromosomes come from each origin.
struct OriginCounts {
  int founder = 0;
  int sporadic = 0;
  int second_founder = 0;
};
OriginCounts origin_counts(const ModelSettings& s);

struct SimulatedData {
  std::vector<double> positions;                 // the markers' map positions, first 0
  std::vector<std::vector<double>> frequencies;  // per marker, allele 1 first
  std::vector<std::vector<int>> controls;        // one haplotype per row
  std::vector<std::vector<int>> cases;           // the disease chromosomes, in leaf order
  std::vector<int> ancestral;                    // the haplotype the mutation arose on
  double location = 0;
  double age = 0;
  // Per case, in the order of `cases`; every case descends from the founder when the
  // settings ask for no other origin.
  std::vector<Origin> origins;
  // The second founder's, when it has chromosomes.
  std::vector<int> second_ancestral;
  double second_location = 0;
  double second_age = 0;
};

// Refuses settings that the generator or the program can't work with.
Status check_model_settings(const ModelSettings& s);
// The part of it about the chromosomes of other origins than the founder.
Status check_origin_settings(const ModelSettings& s);

// Generates one data set. The same settings (seed included) give the same data everywhere.
SimulatedData simulate_data(const ModelSettings& s);

// The age below which the model's prior of the age, restricted to [age_low, age_high],
// puts the share u (0 <= u <= 1): the inverse of its distribution function, computed by the
// trapezoid rule on a fine grid and interpolated linearly within a grid step.
double prior_age_quantile(const ModelSettings& s, double u);

}  // namespace hapfine::simulate
