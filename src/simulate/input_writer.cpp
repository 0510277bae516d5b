// Writing a simulated data set as an input file and its truth as JSON.
#include "simulate/input_writer.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "base/flanking_markers.h"
#include "input/parameters.h"

namespace hapfine::simulate {

namespace {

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
  out << "Data as genotypes (0 = haplotypes, 1 = genotypes)\n0\nGenetic model\n0\nRead old file\n0\n";
  out << "Use fixed random seed (0 = from the clock)\n" << -run.run_seed << '\n';
  out << "# chromosomes\n" << model.chromosomes << "\n#loci per chromosome\n" << L << '\n';
  out << "Numbers of haplotypes in the normal pop (count, then one allele per marker)\n";
  write_haplotype_rows(out, d.controls);
  out << "Map distance (Morgans)\n";
  for (int j = 0; j < L; ++j) out << (j > 0 ? " " : "") << exact(d.positions[j]);
  out << "\nRun simulation\n0\nMutation location for simulated data\n0\n";
  out << "Mutation's low and high boundary (the whole map)\n0 " << exact(d.positions.back()) << '\n';
  out << "# simulation runs (number of chains)\n" << run.chains << '\n';
  out << "Starting value for the mutation location (-99 = drawn)\n-99\n";
  out << "Population growth rate\n" << exact(model.growth_rate) << '\n';
  out << "Proportion of population sampled\n" << exact(model.proportion_sampled) << '\n';
  out << "Iterate ancestral state, mutation age, mutation location, allele freq\n1 1 1 1\nFlip all loci\n0\n";
  out << "Adjustment level for tree, recdist, ancestral, and internal states, alleles\n";
  for (int k = 0; k < 5; ++k) out << (k > 0 ? " " : "") << exact(steps[k]);
  out << "\nBurn-in iteration\n" << run.burnin << "\nIterations\n" << run.iterations << '\n';
  out << "Screen and file updates, save acceptance props, save haplotypes, save individual haplotypes\n";
  out << run.screen_update << ' ' << run.file_update << " 1 1 0\n";
  out << "Number of histogram bars\n" << run.histogram_bars << "\nAlpha level for histogram\n" << exact(run.alpha);
  out << "\nMutation age (-99 = drawn)\n-99\nMutation age boundaries\n"
      << exact(run.age_low) << ' ' << exact(run.age_high) << "\nStar genealogy\n0\nLoci for the root\n";
  for (int j = 0; j < L; ++j) out << (j > 0 ? " " : "") << 1;
  out << "\nPatient haplo- or genotypes:\n";
  write_haplotype_rows(out, d.cases);
  out << "Use sequence weights\n0\n";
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
