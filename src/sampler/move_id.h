// The names of the sampler's moves and what each chain counts of them. A move is known by
// its identifier everywhere outside its own file: in the schedules, the acceptance columns,
// the tuning of steps and the run log.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace hapfine {

enum class MoveId {
  kFrequencies,
  kMissingAlleles,
  kGenealogy,
  kAge,
  kRegraft,
  kLocationJump,
  kLocation,
  kAncestral,
  kInternalNodes,
  kPhase,
  kFounderLineages,
  kCount,  // not a move: the number of moves
};
inline constexpr std::size_t kMoveCount = static_cast<std::size_t>(MoveId::kCount);

// What the auditing tests hear after each move, and what the documents call it, in the
// order of the identifiers.
// clang-format off
inline constexpr const char* kMoveNames[] = {
    "allele frequencies",
    "missing alleles",
    "genealogy",
    "age",
    "regraft",
    "location jump",
    "location",
    "ancestral haplotype",
    "internal nodes",
    "phase",
    "founder lineages",
};
// clang-format on
static_assert(std::size(kMoveNames) == kMoveCount, "every move has a name");

inline const char* move_name(MoveId move) {
  return kMoveNames[static_cast<std::size_t>(move)];
}

// Proposals a move made and how many of them were accepted. A proposal that changes nothing
// (a re-draw that drew the value it had) counts, as it did in the acceptance proportions of
// the sample file. 64 bits: the internal-node move proposes n - 1 times an iteration.
struct MoveTally {
  std::int64_t proposed = 0;
  std::int64_t accepted = 0;
};

struct MoveTallies {
  std::array<MoveTally, kMoveCount> of{};

  MoveTally& operator[](MoveId move) { return of[static_cast<std::size_t>(move)]; }
  const MoveTally& operator[](MoveId move) const { return of[static_cast<std::size_t>(move)]; }
};

}  // namespace hapfine
