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
  return check_origin_settings(s);
}

Status check_origin_settings(const ModelSettings& s) {
  const auto fail = [](const std::string& what) { return Status::error(kExitFailure, what); };
  const auto share = [](double v) { return v >= 0 && v <= 1; };
  if (!share(s.sporadic_share)) return fail("--sporadic should be a share from 0 to 1.");
  if (!share(s.second_founder_share)) return fail("--second-founder should be a share from 0 to 1.");
  const OriginCounts counts = origin_counts(s);
  if (counts.founder < 2) {
    return fail("--sporadic and --second-founder should leave at least 2 chromosomes to the founder.");
  }
  if (counts.second_founder == 1) {
    return fail("--second-founder should give the second founder 0 or at least 2 chromosomes (it gives 1).");
  }
  if (s.second_age && (!(*s.second_age > 0) || !std::isfinite(*s.second_age))) {
    return fail("--second-age should be a positive number of generations.");
  }
  if (s.second_location && !(*s.second_location >= 0 && *s.second_location <= s.map_length)) {
    return fail("--second-location should lie on the map, from 0 to --map-length (" + shortest(s.map_length) +
                ") Morgans.");
  }
  return Status::ok();
}

OriginCounts origin_counts(const ModelSettings& s) {
  OriginCounts counts;
  counts.sporadic = static_cast<int>(std::lround(s.sporadic_share * s.chromosomes));
  counts.second_founder = static_cast<int>(std::lround(s.second_founder_share * s.chromosomes));
  counts.founder = s.chromosomes - counts.sporadic - counts.second_founder;
  return counts;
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

ParameterSet generation_parameters(const ModelSettings& s, const SimulatedData& d, int chromosomes, double age,
                                   double location) {
  ParameterSet p;
  p.nchrom = chromosomes;
  p.nloci = s.markers;
  p.nchains = 1;
  p.growthrate = s.growth_rate;
  p.propsampled = s.proportion_sampled;
  p.mutage = {age};
  p.startloc = {location};
  p.simulate = 1;
  p.simloc = location;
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

// The leaves of a genealogy drawn under the model for `chromosomes` chromosomes descending
// from a founder at `age` and `location`; the founder's haplotype into `ancestral`.
std::vector<std::vector<int>> descendants(const ModelSettings& s, const SimulatedData& d, int chromosomes, double age,
                                          double location, RandomStream& rng, ShuffleStream& shuffle,
                                          std::vector<int>& ancestral) {
  ParameterSet p = generation_parameters(s, d, chromosomes, age, location);
  const std::vector<int> maxall(s.markers, s.alleles);
  GenealogyMatrix m(matrix_shape(p));
  generatetree(rng, shuffle, m, 0, p, maxall);
  ancestral = p.roothap[0];
  std::vector<std::vector<int>> leaves;
  for (int r = 0; r < m.rows(); ++r) {
    if (!m.is_leaf(r)) continue;
    std::vector<int> h(s.markers);
    for (int j = 0; j < s.markers; ++j) h[j] = allele_of(m.allele(r, j));
    leaves.push_back(h);
  }
  return leaves;
}

// Adds the chromosomes of the other origins and puts all cases in an order drawn from the
// stream, so that a chromosome's place in the file says nothing of its origin.
void add_other_origins(const ModelSettings& s, const OriginCounts& counts, const ParameterSet& background,
                       RandomStream& rng, ShuffleStream& shuffle, SimulatedData& d) {
  const std::vector<int> maxall(s.markers, s.alleles);
  d.origins.assign(d.cases.size(), Origin::kFounder);
  if (counts.second_founder > 0) {
    d.second_age = s.second_age ? *s.second_age : d.age;
    d.second_location = s.second_location ? *s.second_location + 0.0 : d.location;
    for (auto& h : descendants(s, d, counts.second_founder, d.second_age, d.second_location, rng, shuffle,
                               d.second_ancestral)) {
      d.cases.push_back(std::move(h));
      d.origins.push_back(Origin::kSecondFounder);
    }
  }
  for (int k = 0; k < counts.sporadic; ++k) {
    d.cases.push_back(draw_background_haplotype(background, maxall, rng));
    d.origins.push_back(Origin::kSporadic);
  }
  // Fisher-Yates from the last place down, one draw a place.
  for (int i = static_cast<int>(d.cases.size()) - 1; i > 0; --i) {
    const int j = random2(i + 1, rng);
    std::swap(d.cases[i], d.cases[j]);
    std::swap(d.origins[i], d.origins[j]);
  }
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

  const OriginCounts counts = origin_counts(s);
  d.cases = descendants(s, d, counts.founder, d.age, d.location, rng, shuffle, d.ancestral);
  const ParameterSet background = generation_parameters(s, d, s.chromosomes, d.age, d.location);
  if (counts.founder < s.chromosomes) {
    add_other_origins(s, counts, background, rng, shuffle, d);
  } else {
    d.origins.assign(d.cases.size(), Origin::kFounder);
  }
  const std::vector<int> maxall(s.markers, s.alleles);
  for (int k = 0; k < s.controls; ++k) d.controls.push_back(draw_background_haplotype(background, maxall, rng));
  return d;
}

double prior_age_quantile(const ModelSettings& s, double u) {
  const AgePriorTable prior(s.chromosomes, s.growth_rate, s.proportion_sampled, s.age_low, s.age_high, 20000);
  return prior.quantile(u);
}

}  // namespace hapfine::simulate
