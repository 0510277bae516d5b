// Writing a simulated data set as an input file and its truth as JSON.
#include "simulate/input_writer.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "base/flanking_markers.h"
#include "base/input_items.h"
#include "input/parameters.h"

namespace hapfine::simulate {

namespace {

using I = InputItem;

// The fewest digits that read back as the very value simulated.
std::string exact(double v) {
  // The longest text %.17g makes of a double, such as -1.2345678901234567e-308, has 24 characters,
  // so 40 leave room.
  char buf[40];
  // 17 significant digits bring back every finite double, so the loop finds a match by then. For
  // 0.0125, one and two digits read back as other values and three stop the loop.
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    if (std::strtod(buf, nullptr) == v) break;
  }
  return buf;
}

// The leading 1 is the row's count: each haplotype gets a line of its own, even when two are
// equal.
void write_haplotype_rows(std::ostringstream& out, const std::vector<std::vector<int>>& rows) {
  for (const auto& h : rows) {
    out << 1;
    for (int a : h) out << ' ' << a;
    out << '\n';
  }
}

}  // namespace

// Returns the first failure it meets, in the order of the tests below.
Status check_run_settings(const SimulatedInputSettings& run, double map_length) {
  const auto fail = [](const std::string& what) { return Status::error(kExitFailure, what); };
  if (run.chains < 1 || run.chains > kMaxChains) {
    return fail("--chains should be between 1 and " + std::to_string(kMaxChains) + ".");
  }
  // The sum is tested by subtraction, as burnin + iterations could itself overflow an int. The
  // earlier test for burnin < 1 keeps INT_MAX - burnin in range.
  if (run.burnin < 1 || run.iterations < 1 || run.iterations > INT_MAX - run.burnin) {
    return fail("--burnin and --iterations should be positive, and below 2147483648 together.");
  }
  if (run.screen_update < 1 || run.file_update < 1)
    return fail("--screen-update and --file-update should be positive.");
  if (run.histogram_bars < 1) return fail("--bars should be positive.");
  if (!(run.alpha > 0 && run.alpha <= 1)) return fail("--alpha should lie in (0, 1].");
  // The test is written as the negation of what is wanted, so that a nan, which fails every
  // comparison, is refused too.
  if (!(run.age_low >= 0 && run.age_low < run.age_high && std::isfinite(run.age_high))) {
    return fail("--age-low and --age-high should be ages with 0 <= --age-low < --age-high.");
  }
  for (double step : run.steps) {
    if (!(step >= 0 && std::isfinite(step))) return fail("--steps should be five numbers of at least 0.");
  }
  // The derived step is tested here because run.steps[1] does not hold it: input_text works it out
  // only when writing. A map of 12.5 Morgans gives exactly 0.5 and passes.
  if (run.location_step_from_map && map_length / 25 > 0.5) {
    return fail(
        "--map-length beyond 12.5 Morgans makes the location step (map length / 25) larger than 0.5; "
        "give one of at most 0.5 with --steps.");
  }
  if (run.steps[1] > 0.5) return fail("--steps: the location step (the second) should be at most 0.5.");
  // The lower bound keeps the seed off 0, which in the input file means a seed from the clock.
  if (run.run_seed < 1 || run.run_seed > 2147483646) return fail("--run-seed should be between 1 and 2147483646.");
  return Status::ok();
}

// Builds the whole text in memory, each item as a label line followed by its value. Reads the last
// marker position, so d.positions must not be empty.
std::string input_text(const SimulatedData& d, const ModelSettings& model, const SimulatedInputSettings& run) {
  const int L = model.markers;
  std::array<double, 5> steps = run.steps;
  // Works on a copy, since run is const. With a map of 0.02 Morgans the location step becomes
  // 0.0008.
  if (run.location_step_from_map) steps[1] = model.map_length / 25;
  std::ostringstream out;
  const auto item = [&out](InputItem which, std::string_view note, const std::string& value) {
    out << written_label(which, note) << '\n' << value << '\n';
  };
  const auto exact_list = [](const auto& values) {
    std::string list;
    for (double v : values) list += (list.empty() ? "" : " ") + exact(v);
    return list;
  };
  item(I::kGenotypes, "0 = haplotypes, 1 = genotypes", "0");
  item(I::kGeneticModel, {}, "0");
  item(I::kReadOld, {}, "0");
  // The seed goes in negated: a run seed of 1 is written as -1.
  item(I::kSeed, "0 = from the clock", std::to_string(-run.run_seed));
  item(I::kChromosomes, {}, std::to_string(model.chromosomes));
  item(I::kLoci, {}, std::to_string(L));
  // The haplotypes take many lines, so the label is written here rather than through item(), which
  // puts a single value under it.
  out << written_label(I::kNormalPop, "count, then one allele per marker") << '\n';
  write_haplotype_rows(out, d.controls);
  item(I::kMapDistance, "Morgans", exact_list(d.positions));
  item(I::kRunSimulation, {}, "0");
  item(I::kSimulatedLocation, {}, "0");
  // The simulated markers start at 0 and are sorted, so 0 and the last position span them all.
  item(I::kBoundaries, "the whole map", "0 " + exact(d.positions.back()));
  item(I::kChains, "number of chains", std::to_string(run.chains));
  item(I::kStartLocation, "-99 = drawn", "-99");
  item(I::kGrowthRate, {}, exact(model.growth_rate));
  item(I::kProportionSampled, {}, exact(model.proportion_sampled));
  item(I::kIterate, {}, "1 1 1 1");
  item(I::kFlipAll, {}, "0");
  item(I::kAdjustment, {}, exact_list(steps));
  item(I::kBurnin, {}, std::to_string(run.burnin));
  item(I::kIterations, {}, std::to_string(run.iterations));
  item(I::kUpdates, {}, std::to_string(run.screen_update) + " " + std::to_string(run.file_update) + " 1 1 0");
  item(I::kHistogramBars, {}, std::to_string(run.histogram_bars));
  item(I::kAlpha, {}, exact(run.alpha));
  item(I::kMutationAge, "-99 = drawn", "-99");
  item(I::kAgeBoundaries, {}, exact(run.age_low) + " " + exact(run.age_high));
  item(I::kStar, {}, "0");
  // One 1 per marker, whatever the data: the simulated founder's haplotype goes to the truth file
  // alone.
  item(I::kRootLoci, {}, exact_list(std::vector<double>(L, 1)));
  out << written_label(I::kPatients) << '\n';
  // These rows keep the order of d.cases, which the origins in the truth file follow entry by
  // entry.
  write_haplotype_rows(out, d.cases);
  item(I::kUseSequence, {}, "0");
  return out.str();
}

namespace {

const char* origin_name(Origin origin) {
  switch (origin) {
    case Origin::kFounder:
      return "founder";
    case Origin::kSporadic:
      return "sporadic";
    case Origin::kSecondFounder:
      return "second_founder";
  }
  // Reached only by a value outside the three enumerators.
  return "";
}

// Each case's origin in the order of the input's disease lines, and the second founder's
// haplotype, age and location when it has chromosomes.
void write_origins(const SimulatedData& d, std::ostream& out) {
  // Starts with a comma because it continues the object truth_json has open, and leaves the
  // closing brace to it.
  out << ",\n  \"origins\": [";
  for (std::size_t k = 0; k < d.origins.size(); ++k) out << (k > 0 ? ", " : "") << '"' << origin_name(d.origins[k]) << '"';
  out << "]";
  // With sporadic cases but no second founder, the origins stand alone.
  if (d.second_ancestral.empty()) return;
  out << ",\n  \"second_founder\": {\"location\": " << exact(d.second_location) << ", \"age\": " << exact(d.second_age)
      << ", \"ancestral\": [";
  for (std::size_t j = 0; j < d.second_ancestral.size(); ++j) out << (j > 0 ? ", " : "") << d.second_ancestral[j];
  out << "]}";
}

}  // namespace

std::string truth_json(const SimulatedData& d, const ModelSettings& model) {
  // A marker at the location is its left flank: the truth names the interval that holds it.
  const Flanks f = flanking_markers(d.positions, d.location, MarkerAtPosition::kLeft);
  // Markers count from 1 here. A flank outside 1 to model.markers becomes a bare null, not a
  // number that names no marker.
  const auto marker_or_null = [&](int m) { return m >= 1 && m <= model.markers ? std::to_string(m) : "null"; };
  std::ostringstream out;
  out << "{\n  \"location\": " << exact(d.location) << ",\n  \"age\": " << exact(d.age)
      << ",\n  \"left_marker\": " << marker_or_null(f.left) << ",\n  \"right_marker\": " << marker_or_null(f.right)
      << ",\n  \"chromosomes\": " << model.chromosomes << ",\n  \"markers\": " << model.markers
      << ",\n  \"map_length\": " << exact(model.map_length) << ",\n  \"controls\": " << model.controls
      << ",\n  \"growth_rate\": " << exact(model.growth_rate)
      << ",\n  \"proportion_sampled\": " << exact(model.proportion_sampled) << ",\n  \"seed\": " << model.seed
      << ",\n  \"ancestral\": [";
  for (std::size_t j = 0; j < d.ancestral.size(); ++j) out << (j > 0 ? ", " : "") << d.ancestral[j];
  out << "],\n  \"positions\": [";
  for (std::size_t j = 0; j < d.positions.size(); ++j) out << (j > 0 ? ", " : "") << exact(d.positions[j]);
  out << "]";
  // Decided by the rounded counts, not the shares: with 40 chromosomes, a sporadic share of 0.01
  // rounds 0.4 down to 0, all 40 stay with the founder and no origins are written.
  if (origin_counts(model).founder < model.chromosomes) write_origins(d, out);
  out << "\n}\n";
  return out.str();
}

}  // namespace hapfine::simulate
