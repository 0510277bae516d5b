// Re-drawing alleles of a haplotype.
#include "sampler/allele_redraw.h"

namespace hapfine {

// With all_loci false the one locus picked must still pass the probability test, so a call can
// leave h as it was and changed at 0.
void redraw_alleles(std::vector<int>& h, ChainContext& ctx, int& changed, bool all_loci, double probability) {
  const int L = ctx.pset().nloci;
  changed = 0;
  const auto redraw = [&](int l) {
    if (ran1(ctx.rng) < probability) {
      h[l] = random2(ctx.input.maxall[l], ctx.rng) + 1;
      // Set even when the draw repeats the allele already there.
      changed = 1;
    }
  };
  if (!all_loci) {
    redraw(random2(L, ctx.rng));
  } else {
    for (int l = 0; l < L; ++l) redraw(l);
  }
}

}  // namespace hapfine
