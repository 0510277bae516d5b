// The input file reader: the whole grammar of the parameter and data file, its checks
// with their messages and exit statuses, the tables derived from it, the reader's random
// draws and the run log header.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/input_items.h"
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

// The items' texts as the messages name them, from the table of input items.
namespace labels {
inline constexpr std::string_view kGenotypes = input_item(InputItem::kGenotypes).message;
inline constexpr std::string_view kGeneticModel = input_item(InputItem::kGeneticModel).message;
inline constexpr std::string_view kReadOld = input_item(InputItem::kReadOld).message;
inline constexpr std::string_view kSeed = input_item(InputItem::kSeed).message;
inline constexpr std::string_view kChromosomes = input_item(InputItem::kChromosomes).message;
inline constexpr std::string_view kLoci = input_item(InputItem::kLoci).message;
inline constexpr std::string_view kNormalPop = input_item(InputItem::kNormalPop).message;
inline constexpr std::string_view kMapDistance = input_item(InputItem::kMapDistance).message;
inline constexpr std::string_view kRunSimulation = input_item(InputItem::kRunSimulation).message;
inline constexpr std::string_view kSimulatedLocation = input_item(InputItem::kSimulatedLocation).message;
inline constexpr std::string_view kBoundaries = input_item(InputItem::kBoundaries).message;
inline constexpr std::string_view kChains = input_item(InputItem::kChains).message;
inline constexpr std::string_view kStartLocation = input_item(InputItem::kStartLocation).message;
inline constexpr std::string_view kGrowthRate = input_item(InputItem::kGrowthRate).message;
inline constexpr std::string_view kProportionSampled = input_item(InputItem::kProportionSampled).message;
inline constexpr std::string_view kIterate = input_item(InputItem::kIterate).message;
inline constexpr std::string_view kFlipAll = input_item(InputItem::kFlipAll).message;
inline constexpr std::string_view kAdjustment = input_item(InputItem::kAdjustment).message;
inline constexpr std::string_view kBurnin = input_item(InputItem::kBurnin).message;
inline constexpr std::string_view kIterations = input_item(InputItem::kIterations).message;
inline constexpr std::string_view kUpdates = input_item(InputItem::kUpdates).message;
inline constexpr std::string_view kHistogramBars = input_item(InputItem::kHistogramBars).message;
inline constexpr std::string_view kAlpha = input_item(InputItem::kAlpha).message;
inline constexpr std::string_view kMutationAge = input_item(InputItem::kMutationAge).message;
inline constexpr std::string_view kAgeBoundaries = input_item(InputItem::kAgeBoundaries).message;
inline constexpr std::string_view kStar = input_item(InputItem::kStar).message;
inline constexpr std::string_view kRootLoci = input_item(InputItem::kRootLoci).message;
inline constexpr std::string_view kPatients = input_item(InputItem::kPatients).message;
inline constexpr std::string_view kUseSequence = input_item(InputItem::kUseSequence).message;
inline constexpr std::string_view kWeights = input_item(InputItem::kWeights).message;
inline constexpr std::string_view kMarkerPositions = input_item(InputItem::kMarkerPositions).message;
}  // namespace labels

}  // namespace hapfine
