// The location jump of the exploring sampler: a new location drawn uniformly over the
// search interval; at the markers that bound the old and the new marker interval and every
// marker between them, each ancestor's allele re-drawn (youngest ancestors first) from those
// of its two children, and the ancestral haplotype's from the root's; accepted by the change
// of the likelihood, the ancestral haplotype's probability and the location prior, and the
// exact ratio of the reverse re-draw to the forward one.
//
// The default location move takes small steps, and every step onto a marker at which some
// ancestor differs from its parent meets a likelihood of zero: a chain whose ancestors were
// fitted to one marker interval rarely leaves it. The jump lands with ancestors that fit the
// new place.
#pragma once

#include <vector>

#include "sampler/move.h"

namespace hapfine {

void location_jump_move(ChainContext& ctx);

// The share of the re-drawn alleles that the jump draws uniformly rather than from a child:
// it keeps every allele reachable, and the move reversible.
inline constexpr double kJumpUniformShare = 0.1;

// The probability that the re-draw gives `allele` at a locus with `alleles` alleles, from
// children carrying `first` and `second` (for the ancestral haplotype both are the root's
// allele).
double redraw_probability(int allele, int first, int second, int alleles);

// The markers (from 1) the jump re-draws between locations x and y: from the left bound of
// the leftmost of their two intervals to the right bound of the rightmost, within 1 .. L.
struct MarkerSpan {
  int first = 1;
  int last = 0;
};
MarkerSpan jump_span(double x, double y, const std::vector<double>& mapdist, int L);

}  // namespace hapfine
