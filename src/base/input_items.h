// The items of hapfine's input file in file order: the one table that its reader and the two
// programs that write input files (hapfine-prepare, hapfine-simulate) share. The reader looks
// at one character of a label line only, its initial, and discards the rest of the line; so
// the writers may follow each label with a note of their own in brackets.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace hapfine {

enum class InputItem {
  kGenotypes,
  kGeneticModel,
  kReadOld,
  kSeed,
  kChromosomes,
  kLoci,
  kNormalPop,
  kMapDistance,
  kRunSimulation,
  kSimulatedLocation,
  kBoundaries,
  kChains,
  kStartLocation,
  kGrowthRate,
  kProportionSampled,
  kIterate,
  kFlipAll,
  kAdjustment,
  kBurnin,
  kIterations,
  kUpdates,
  kHistogramBars,
  kAlpha,
  kMutationAge,
  kAgeBoundaries,
  kStar,
  kRootLoci,
  kPatients,
  kUseSequence,
  kWeights,
  kMarkerPositions,  // the last: kInputItems holds one row per item
};

struct InputItemText {
  InputItem item;
  // The character the reader finds the label by, in either case: the first occurrence after
  // the previous value, or the first character after a list that the label ends. The first
  // item has none: line 1 is its label, whatever it says. The markers' positions follow the
  // name of an annotation file, which a line beginning with I announces.
  char initial;
  // The item as the reader's messages quote it. These texts are part of the messages that
  // users and scripts know, so they keep their spelling, slips included ("mutatin", "Loci",
  // "recdist", the blank after "Population growth rate ").
  std::string_view message;
  // The label as hapfine-prepare and hapfine-simulate write it (each may add a note in
  // brackets), and as the examples show it.
  std::string_view written;
};

inline constexpr std::array<InputItemText, static_cast<std::size_t>(InputItem::kMarkerPositions) + 1> kInputItems = {{
    {InputItem::kGenotypes, '\0', "Data as genotypes", "Data as genotypes"},
    {InputItem::kGeneticModel, 'G', "Genetic model", "Genetic model"},
    {InputItem::kReadOld, 'R', "Read old file", "Read old file"},
    {InputItem::kSeed, 'U', "Use fixed random seed", "Use fixed random seed"},
    {InputItem::kChromosomes, '#', "# chromosomes", "# chromosomes"},
    {InputItem::kLoci, '#', "#loci per chromosome", "#loci per chromosome"},
    {InputItem::kNormalPop, 'N', "Numbers of haplotypes in the normal pop", "Numbers of haplotypes in the normal pop"},
    {InputItem::kMapDistance, 'M', "Map distance", "Map distance"},
    {InputItem::kRunSimulation, 'R', "Run simulation", "Run simulation"},
    {InputItem::kSimulatedLocation, 'M', "Mutation location for simulated data",
     "Mutation location for simulated data"},
    {InputItem::kBoundaries, 'M', "Mutation's low and high boundary", "Mutation's low and high boundary"},
    {InputItem::kChains, '#', "Simulation runs", "# simulation runs"},
    {InputItem::kStartLocation, 'S', "Starting value for the mutation location",
     "Starting value for the mutation location"},
    {InputItem::kGrowthRate, 'P', "Population growth rate ", "Population growth rate"},
    {InputItem::kProportionSampled, 'P', "Proportion of population sampled ", "Proportion of population sampled"},
    {InputItem::kIterate, 'I', "Iterate ancestral state, mutation age, mutatin location, allele freq",
     "Iterate ancestral state, mutation age, mutation location, allele freq"},
    {InputItem::kFlipAll, 'F', "Flip all Loci", "Flip all loci"},
    {InputItem::kAdjustment, 'A', "Adjustment level for tree, recdist, ancestral, and internal states, alleles",
     "Adjustment level for tree, recdist, ancestral, and internal states, alleles"},
    {InputItem::kBurnin, 'B', "Burn-in iteration", "Burn-in iteration"},
    {InputItem::kIterations, 'I', "Iterations", "Iterations"},
    {InputItem::kUpdates, 'S',
     "Screen and file updates, save acceptance props, save haplotypes, save individual haplotypes...",
     "Screen and file updates, save acceptance props, save haplotypes, save individual haplotypes"},
    {InputItem::kHistogramBars, 'N', "Number of histogram bars", "Number of histogram bars"},
    {InputItem::kAlpha, 'A', "Alpha level for recdist", "Alpha level for histogram"},
    {InputItem::kMutationAge, 'M', "Mutation age", "Mutation age"},
    {InputItem::kAgeBoundaries, 'M', "Mutation age boundaries", "Mutation age boundaries"},
    {InputItem::kStar, 'S', "Star genealogy", "Star genealogy"},
    {InputItem::kRootLoci, 'L', "Loci for the root", "Loci for the root"},
    {InputItem::kPatients, 'P', "Patient haplo- or genotypes:", "Patient haplo- or genotypes:"},
    {InputItem::kUseSequence, 'U', "Use sequence weights", "Use sequence weights"},
    {InputItem::kWeights, 'W', "Weights for exons, introns, non-genes", "Weights for exons, introns, non-genes"},
    {InputItem::kMarkerPositions, 'I', "The positions of markers in the contig", "Input sequence file"},
}};

constexpr const InputItemText& input_item(InputItem item) {
  return kInputItems[static_cast<std::size_t>(item)];
}

// The initial as a one-character text, for the lists that end where a label begins.
constexpr std::string_view initial_of(InputItem item) {
  return {&input_item(item).initial, 1};
}

// A label line as a writer writes it: the label, then the note in brackets when there is one.
std::string written_label(InputItem item, std::string_view note = {});

}  // namespace hapfine
