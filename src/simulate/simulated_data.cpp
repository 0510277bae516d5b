// Generation of a data set with the program's own genealogy and allele generation.
#include "simulate/simulated_data.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "base/random.h"
#include "genealogy/generate.h"
#include "genealogy/matrix.h"
#include "input/parameters.h"
#include "likelihood/priors.h"

namespace hapfine::simulate {

namespace {

std::string shortest(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

}  // namespace

Status check_model_settings(const ModelSettings& s) {
  const auto fail = [](const std::string& what) { return Status::error(kExitFailure, what); };
  if (s.chromosomes < 2 || s.chromosomes > 1000) return fail("--chromosomes should be between 2 and 1000.");
  if (s.markers < 2 || s.markers > 99) return fail("--markers should be between 2 and 99.");
  if (!(s.map_length > 0) || !std::isfinite(s.map_length)) return fail("--map-length should be a positive number.");
  // Checked as given, so that no value (-0.1 or nan, say) turns into a drawn location.
  if (s.location && !(*s.location >= 0 && *s.location <= s.map_length)) {
    return fail("--location should lie on the map, from 0 to --map-length (" + shortest(s.map_length) + ") Morgans.");
  }
  if (!s.age_from_prior && (!(s.age > 0) || !std::isfinite(s.age))) {
    return fail("--age should be a positive number of generations, or prior.");
  }
  if (s.age_from_prior && !(s.age_low > 0 && s.age_low < s.age_high && std::isfinite(s.age_high))) {
    return fail("--age prior needs 0 < --age-low < --age-high.");
  }
  if (!(s.growth_rate > 0) || !std::isfinite(s.growth_rate)) return fail("--growth should be positive.");
  if (!(s.proportion_sampled > 0 && s.proportion_sampled <= 1)) return fail("--sampled should lie in (0, 1].");
  if (s.controls < 1 || s.controls > 100000) return fail("--controls should be between 1 and 100000.");
  if (s.alleles < 2 || s.alleles > 50) return fail("--alleles should be between 2 and 50.");
  if (!(s.min_frequency >= 0 && s.min_frequency * s.alleles < 1)) {
    return fail("--min-frequency times --alleles should be below 1.");
  }
  if (s.seed < 1 || s.seed > 2147483646) return fail("--seed should be between 1 and 2147483646.");
  return Status::ok();
}

namespace {

// The first and last markers at the ends of the map, the others uniform between them.
std::vector<double> draw_positions(const ModelSettings& s, RandomStream& rng) {
  std::vector<double> positions(s.markers);
  positions.front() = 0;
  positions.back() = s.map_length;
  for (int j = 1; j + 1 < s.markers; ++j) positions[j] = ran1(rng) * s.map_length;
  std::sort(positions.begin(), positions.end());
  return positions;
}

// Uniform over the frequency vectors whose every entry is at least min_frequency: a flat
// Dirichlet draw scaled into what is left after each allele got its minimum.
std::vector<double> draw_frequencies(const ModelSettings& s, RandomStream& rng) {
  std::vector<double> f(s.alleles);
  double total = 0;
  for (double& v : f) total += v = -std::log(ran1(rng));
  const double free_share = 1 - s.alleles * s.min_frequency;
  for (double& v : f) v = s.min_frequency + free_share * v / total;
  return f;
}

ParameterSet generation_parameters(const ModelSettings& s, const SimulatedData& d) {
  ParameterSet p;
  p.nchrom = s.chromosomes;
  p.nloci = s.markers;
  p.nchains = 1;
  p.growthrate = s.growth_rate;
  p.propsampled = s.proportion_sampled;
  p.mutage = {d.age};
  p.startloc = {d.location};
  p.simulate = 1;
  p.simloc = d.location;
  p.iterancestral = 1;
  p.mapdist.assign(1, 0.0);
  p.mapdist.insert(p.mapdist.end(), d.positions.begin(), d.positions.end());
  p.lowbound = 0;
  p.highbound = s.map_length;
  p.roothap = {std::vector<int>(s.markers, 1)};
  FrequencyTable table(s.alleles + 1, s.markers);
  for (int j = 0; j < s.markers; ++j) {
    for (int a = 1; a <= s.alleles; ++a) table(a, j) = d.frequencies[j][a - 1];
  }
  p.freqs = {table};
  return p;
}

std::vector<int> draw_background_haplotype(const ParameterSet& p, const std::vector<int>& maxall, RandomStream& rng) {
  std::vector<int> h(p.nloci);
  for (int j = 0; j < p.nloci; ++j) h[j] = allele_from_frequencies(ran1(rng), p.freqs[0], j, maxall[j], maxall[j]);
  return h;
}

}  // namespace

SimulatedData simulate_data(const ModelSettings& s) {
  // The model's generator draws everything; the list shuffles that build the topology get a
  // stream of their own started from the seed too, so that replicates differ in topology.
  RandomStream rng;
  rng.seed = -s.seed;
  ShuffleStream shuffle;
  shuffle.state = static_cast<std::uint64_t>(s.seed) * 0x5DEECE66DULL & ((1ULL << 48) - 1);

  SimulatedData d;
  d.positions = draw_positions(s, rng);
  for (int j = 0; j < s.markers; ++j) d.frequencies.push_back(draw_frequencies(s, rng));
  d.location = s.location ? *s.location + 0.0 : ran1(rng) * s.map_length;  // + 0.0: -0 is written as 0
  d.age = s.age_from_prior ? prior_age_quantile(s, ran1(rng)) : s.age;

  ParameterSet p = generation_parameters(s, d);
  const std::vector<int> maxall(s.markers, s.alleles);
  GenealogyMatrix m(matrix_shape(p));
  generatetree(rng, shuffle, m, 0, p, maxall);
  d.ancestral = p.roothap[0];
  for (int r = 0; r < m.rows(); ++r) {
    if (!m.is_leaf(r)) continue;
    std::vector<int> h(s.markers);
    for (int j = 0; j < s.markers; ++j) h[j] = allele_of(m.allele(r, j));
    d.cases.push_back(h);
  }
  for (int k = 0; k < s.controls; ++k) d.controls.push_back(draw_background_haplotype(p, maxall, rng));
  return d;
}

double prior_age_quantile(const ModelSettings& s, double u) {
  const AgePriorTable prior(s.chromosomes, s.growth_rate, s.proportion_sampled, s.age_low, s.age_high, 20000);
  return prior.quantile(u);
}

}  // namespace hapfine::simulate
