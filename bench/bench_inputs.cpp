// Synthetic runs for the benchmarks.
#include "bench_inputs.h"

#include <cstdio>
#include <sstream>

#include "sampler/loop.h"

namespace hapfine::bench {

// Composes the text of an input file in memory, with a fixed seed and values worked out from the
// sizes asked for, and turns it into a run that can be stepped one iteration at a time. The
// constructor hands the text to build_run and goes through the warm-up with step itself. The
// iteration count therefore carries on from the warm-up into the timed steps.
std::string simulated_input(int n, int loci, int chains, int burnin, int iterations) {
  std::ostringstream s;
  s << "Data as genotypes\n0\nGenetic model\n0\nRead old file\n0\nUse fixed random seed\n-5\n";
  s << "# chromosomes\n" << n << "\n#loci per chromosome\n" << loci << "\n";
  s << "Numbers of haplotypes in the normal pop\n";
  for (int h = 0; h < 12; ++h) {
    s << 5 + h;
    // The remainder keeps alleles within 1 to 4, and the h * l term varies the pattern between
    // rows: h = 1, l = 2 gives 15 % 4 = 3, so allele 4.
    for (int l = 0; l < loci; ++l) s << ' ' << 1 + (h * 7 + l * 3 + h * l) % 4;
    s << '\n';
  }
  s << "Map distance\n";
  for (int l = 0; l < loci; ++l) s << l * 0.002 << ' ';
  // With 10 loci the last marker lies at 0.018 and the mutation at 0.0072, between markers 4 and
  // 5.
  const double end = (loci - 1) * 0.002;
  s << "\nRun simulation\n1\nMutation location for simulated data\n" << end * 0.4 << "\n";
  s << "Mutation's low and high boundary\n0 " << end << "\n# simulation runs\n" << chains << "\n";
  s << "Starting value for the mutation location\n-99\nPopulation growth rate\n0.05\n";
  s << "Proportion of population sampled\n0.01\n";
  s << "Iterate ancestral state, mutation age, mutation location, allele freq\n1 1 1 1\nFlip all loci\n0\n";
  s << "Adjustment level for tree, recdist, ancestral, and internal states, alleles\n5 0.001 0.3 0.3 0.05\n";
  s << "Burn-in iteration\n" << burnin << "\nIterations\n" << iterations << "\n";
  s << "Screen and file updates, save acceptance props, save haplotypes, save individual haplotypes\n";
  s << "1000 100 1 1 1\nNumber of histogram bars\n20\nAlpha level for histogram\n0.05\n";
  s << "Mutation age\n60\nMutation age boundaries\n10 300\nStar genealogy\n0\nLoci for the root\n";
  for (int l = 0; l < loci; ++l) s << "1 ";
  s << "\nPatient haplo- or genotypes:\n" << n;
  for (int l = 0; l < loci; ++l) s << " 1";
  s << "\nUse sequence weights\n0\n";
  return s.str();
}

BenchRun::BenchRun(int n, int loci, int warmup) {
  // The 1000000 iterations requested here match the modulus in step, so change the two together.
  const Status status = build_run(simulated_input(n, loci, 1, 1, 1000000), log, screen, sampler);
  if (!status.is_ok()) {
    std::fprintf(stderr, "benchmark input refused: %s", status.text().c_str());
    std::abort();
  }
  for (int i = 0; i < warmup; ++i) step();
}

void BenchRun::step() {
  // The sample traces hold a million entries; wrap so long benchmarks stay inside them.
  run_moves(*sampler.ctx, 0, iteration % 1000000);
  ++iteration;
}

}  // namespace hapfine::bench
