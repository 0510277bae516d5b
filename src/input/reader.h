// The input file reader: the whole grammar of the parameter and data file, its checks
// with their messages and exit statuses, the tables derived from it, the reader's random
// draws and the run log header.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/random.h"
#include "base/scanner.h"
#include "base/status.h"
#include "base/text_output.h"
#include "input/parameters.h"

namespace hapfine {

// What the command line changes in the reading of an input.
struct ReadOptions {
  // Positive: the run's seed is -seed whatever the input's seed item says (still checked),
  // so that several jobs can share one input file. The log shows the seed used.
  std::int32_t seed = 0;
  // The input file as the command line names it, which begins every diagnostic.
  std::string source_name;
};

// Reads and validates the whole input, fills `run`, sets the run's seed in `rng` and makes
// the reader's draws from it, writes the run log header to `log`, and reports allele labels
// that occur nowhere on `screen` (a warning, which does not stop the run).
Status readdata3(Scanner& in, TextOut& log, TextOut& screen, RandomStream& rng, RunInput& run,
                 const ReadOptions& options = {});

// Label texts as the messages name them.
namespace labels {
inline constexpr std::string_view kGenotypes = "Data as genotypes";
inline constexpr std::string_view kGeneticModel = "Genetic model";
inline constexpr std::string_view kReadOld = "Read old file";
inline constexpr std::string_view kSeed = "Use fixed random seed";
inline constexpr std::string_view kChromosomes = "# chromosomes";
inline constexpr std::string_view kLoci = "#loci per chromosome";
inline constexpr std::string_view kNormalPop = "Numbers of haplotypes in the normal pop";
inline constexpr std::string_view kMapDistance = "Map distance";
inline constexpr std::string_view kRunSimulation = "Run simulation";
inline constexpr std::string_view kSimulatedLocation = "Mutation location for simulated data";
inline constexpr std::string_view kBoundaries = "Mutation's low and high boundary";
inline constexpr std::string_view kChains = "Simulation runs";
inline constexpr std::string_view kStartLocation = "Starting value for the mutation location";
inline constexpr std::string_view kGrowthRate = "Population growth rate ";
inline constexpr std::string_view kProportionSampled = "Proportion of population sampled ";
inline constexpr std::string_view kIterate = "Iterate ancestral state, mutation age, mutatin location, allele freq";
inline constexpr std::string_view kFlipAll = "Flip all Loci";
inline constexpr std::string_view kAdjustment =
    "Adjustment level for tree, recdist, ancestral, and internal states, alleles";
inline constexpr std::string_view kBurnin = "Burn-in iteration";
inline constexpr std::string_view kIterations = "Iterations";
inline constexpr std::string_view kUpdates =
    "Screen and file updates, save acceptance props, save haplotypes, save individual haplotypes...";
inline constexpr std::string_view kHistogramBars = "Number of histogram bars";
inline constexpr std::string_view kAlpha = "Alpha level for recdist";
inline constexpr std::string_view kMutationAge = "Mutation age";
inline constexpr std::string_view kAgeBoundaries = "Mutation age boundaries";
inline constexpr std::string_view kStar = "Star genealogy";
inline constexpr std::string_view kRootLoci = "Loci for the root";
inline constexpr std::string_view kPatients = "Patient haplo- or genotypes:";
inline constexpr std::string_view kUseSequence = "Use sequence weights";
inline constexpr std::string_view kWeights = "Weights for exons, introns, non-genes";
inline constexpr std::string_view kMarkerPositions = "The positions of markers in the contig";

// Every label, in the order of the items in the file.
inline constexpr std::array<std::string_view, 31> kInFileOrder = {
    kGenotypes,         kGeneticModel,  kReadOld,           kSeed,          kChromosomes, kLoci,          kNormalPop,
    kMapDistance,       kRunSimulation, kSimulatedLocation, kBoundaries,    kChains,      kStartLocation, kGrowthRate,
    kProportionSampled, kIterate,       kFlipAll,           kAdjustment,    kBurnin,      kIterations,    kUpdates,
    kHistogramBars,     kAlpha,         kMutationAge,       kAgeBoundaries, kStar,        kRootLoci,      kPatients,
    kUseSequence,       kWeights,       kMarkerPositions};
}  // namespace labels

}  // namespace hapfine
