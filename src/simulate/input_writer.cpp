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
  char buf[40];
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    if (std::strtod(buf, nullptr) == v) break;
  }
  return buf;
}

void write_haplotype_rows(std::ostringstream& out, const std::vector<std::vector<int>>& rows) {
  for (const auto& h : rows) {
    out << 1;
    for (int a : h) out << ' ' << a;
    out << '\n';
  }
}

}  // namespace

Status check_run_settings(const SimulatedInputSettings& run, double map_length) {
  const auto fail = [](const std::string& what) { return Status::error(kExitFailure, what); };
  if (run.chains < 1 || run.chains > kMaxChains) {
    return fail("--chains should be between 1 and " + std::to_string(kMaxChains) + ".");
  }
  if (run.burnin < 1 || run.iterations < 1 || run.iterations > INT_MAX - run.burnin) {
    return fail("--burnin and --iterations should be positive, and below 2147483648 together.");
  }
  if (run.screen_update < 1 || run.file_update < 1)
    return fail("--screen-update and --file-update should be positive.");
  if (run.histogram_bars < 1) return fail("--bars should be positive.");
  if (!(run.alpha > 0 && run.alpha <= 1)) return fail("--alpha should lie in (0, 1].");
  if (!(run.age_low >= 0 && run.age_low < run.age_high && std::isfinite(run.age_high))) {
    return fail("--age-low and --age-high should be ages with 0 <= --age-low < --age-high.");
  }
  for (double step : run.steps) {
    if (!(step >= 0 && std::isfinite(step))) return fail("--steps should be five numbers of at least 0.");
  }
  if (run.location_step_from_map && map_length / 25 > 0.5) {
    return fail(
        "--map-length beyond 12.5 Morgans makes the location step (map length / 25) larger than 0.5; "
        "give one of at most 0.5 with --steps.");
  }
  if (run.steps[1] > 0.5) return fail("--steps: the location step (the second) should be at most 0.5.");
  if (run.run_seed < 1 || run.run_seed > 2147483646) return fail("--run-seed should be between 1 and 2147483646.");
  return Status::ok();
}

std::string input_text(const SimulatedData& d, const ModelSettings& model, const SimulatedInputSettings& run) {
  const int L = model.markers;
  std::array<double, 5> steps = run.steps;
  if (run.location_step_from_map) steps[1] = model.map_length / 25;
  std::ostringstream out;
  const auto label = [&out](InputItem item, std::string_view note = {}) { out << written_label(item, note) << '\n'; };
  label(I::kGenotypes, "0 = haplotypes, 1 = genotypes");
  out << "0\n";
  label(I::kGeneticModel);
  out << "0\n";
  label(I::kReadOld);
  out << "0\n";
  label(I::kSeed, "0 = from the clock");
  out << -run.run_seed << '\n';
  label(I::kChromosomes);
  out << model.chromosomes << '\n';
  label(I::kLoci);
  out << L << '\n';
  label(I::kNormalPop, "count, then one allele per marker");
  write_haplotype_rows(out, d.controls);
  label(I::kMapDistance, "Morgans");
  for (int j = 0; j < L; ++j) out << (j > 0 ? " " : "") << exact(d.positions[j]);
  out << '\n';
  label(I::kRunSimulation);
  out << "0\n";
  label(I::kSimulatedLocation);
  out << "0\n";
  label(I::kBoundaries, "the whole map");
  out << "0 " << exact(d.positions.back()) << '\n';
  label(I::kChains, "number of chains");
  out << run.chains << '\n';
  label(I::kStartLocation, "-99 = drawn");
  out << "-99\n";
  label(I::kGrowthRate);
  out << exact(model.growth_rate) << '\n';
  label(I::kProportionSampled);
  out << exact(model.proportion_sampled) << '\n';
  label(I::kIterate);
  out << "1 1 1 1\n";
  label(I::kFlipAll);
  out << "0\n";
  label(I::kAdjustment);
  for (int k = 0; k < 5; ++k) out << (k > 0 ? " " : "") << exact(steps[k]);
  out << '\n';
  label(I::kBurnin);
  out << run.burnin << '\n';
  label(I::kIterations);
  out << run.iterations << '\n';
  label(I::kUpdates);
  out << run.screen_update << ' ' << run.file_update << " 1 1 0\n";
  label(I::kHistogramBars);
  out << run.histogram_bars << '\n';
  label(I::kAlpha);
  out << exact(run.alpha) << '\n';
  label(I::kMutationAge, "-99 = drawn");
  out << "-99\n";
  label(I::kAgeBoundaries);
  out << exact(run.age_low) << ' ' << exact(run.age_high) << '\n';
  label(I::kStar);
  out << "0\n";
  label(I::kRootLoci);
  for (int j = 0; j < L; ++j) out << (j > 0 ? " " : "") << 1;
  out << '\n';
  label(I::kPatients);
  write_haplotype_rows(out, d.cases);
  label(I::kUseSequence);
  out << "0\n";
  return out.str();
}

std::string truth_json(const SimulatedData& d, const ModelSettings& model) {
  // A marker at the location is its left flank: the truth names the interval that holds it.
  const Flanks f = flanking_markers(d.positions, d.location, MarkerAtPosition::kLeft);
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
  out << "]\n}\n";
  return out.str();
}

}  // namespace hapfine::simulate
