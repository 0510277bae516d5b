// The run log header.
#include "input/log_header.h"

namespace hapfine {

namespace {

// A value line of a list: every value followed by one blank.
template <typename Range>
void write_list(TextOut& log, const Range& values) {
  for (const auto& v : values) log << v << ' ';
  // An empty list still gets its line, with nothing on it.
  log << '\n';
}

// Haplotype rows hold a count in column 0 and the L alleles after it; genotype rows hold two
// columns per locus, one row per individual.
void write_disease_echo(const RunInput& run, TextOut& log) {
  const ParameterSet& p = run.pset;
  const int L = p.nloci;
  if (p.genotypes == 0) {
    int total = 0;
    // The rows end where their counts add up to nchrom: with nchrom 100 and counts 60, 30 and 10
    // the loop stops after three rows. The kCaseRows bound keeps the index inside the table if the
    // sum falls short.
    for (int r = 0; r < kCaseRows && total < p.nchrom; ++r) {
      total += run.casetable(r, 0);
      for (int k = 0; k <= L; ++k) log << run.casetable(r, k) << ' ';
      log << '\n';
    }
    return;
  }
  // Under model 0 the reader has already halved nchrom, so it equals the number of individuals;
  // under model 1 it still counts chromosomes. 200 typed chromosomes give 100 rows either way.
  const int individuals = p.geneticmodel == 0 ? p.nchrom : p.nchrom / 2;
  for (int i = 0; i < individuals; ++i) {
    // A locus has its two alleles in neighbouring columns, but the first alleles are printed
    // before the second ones: three loci give columns 0 2 4, then 1 3 5.
    for (int k = 0; k < 2 * L; k += 2) log << run.casetable(i, k) << ' ';
    for (int k = 1; k < 2 * L; k += 2) log << run.casetable(i, k) << ' ';
    log << '\n';
  }
}

const char* data_caption(const ParameterSet& p) {
  if (p.genotypes == 0) return p.simulate ? "Haplotype frequencies were simulated" : "Haplotype frequencies";
  return p.simulate ? "Genotype frequencies were simulated" : "Genotype frequencies";
}

}  // namespace

void write_log_header(const RunInput& run, bool random_start, TextOut& log) {
  const ParameterSet& p = run.pset;
  const int L = p.nloci;
  log << "Using genotypes?\n" << p.genotypes << '\n';
  log << "Genetic model\n" << p.geneticmodel << '\n';
  log << "Read old?\n" << p.readold << '\n';
  // Shows the negated override when the command line gave a seed, and 0 when the clock supplied
  // it.
  log << "Fixed random seed?\n" << p.fixedseed << '\n';
  // For genotypes under model 0 this is half the number typed in the input.
  log << "#Chrom\n" << p.nchrom << '\n';
  log << "#Loci\n" << L << '\n';
  log << "Frequencies\n";
  for (int l = 0; l < L; ++l) log << p.freqs[0](0, l) << ' ';
  log << '\n';
  log << "Map distances\n";
  // Starts at 1 because element 0 is not a marker.
  for (int l = 1; l <= L; ++l) log << p.mapdist[l] << ' ';
  log << '\n';
  log << "Run simulation?\n" << p.simulate << '\n';
  if (p.simulate == 1) {
    log << "Mutation location\n" << p.simloc << '\n';
  } else {
    log << "No simulation running, so mut. location not set\n";
  }
  log << "Low and high mutation boundaries\n" << p.lowbound << ' ' << p.highbound << '\n';
  log << "Number of chains\n" << p.nchains << '\n';
  log << "Starting value(s) for mutation\n";
  // The drawn locations have already replaced the -99 in startloc, so the flag is what lets the
  // log show the input's value.
  if (random_start) {
    log << "-99 \n";
  } else {
    write_list(log, p.startloc);
  }
  log << "Population growth rate\n" << p.growthrate << '\n';
  log << "Proportion sampled\n" << p.propsampled << '\n';
  log << "Iterate ancestral haplotypes, mutation age, mutation location, allele freq?\n"
      << p.iterancestral << ' ' << p.iterage << ' ' << p.iterloc << ' ' << p.iterfreq << '\n';
  log << "Flip all loci?\n" << p.flipall << '\n';
  log << "Adjustment level for tree, recdist, ancestral states, internal states, and allele freq.\n"
      << p.adjlevel[0] << ' ' << p.adjlevel[1] << ' ' << p.adjlevel[2] << ' ' << p.adjlevel[3] << ' '
      << p.adjlevel[4] << '\n';
  log << "Burn-in iterations\n" << p.burnin << '\n';
  log << "\"Real\" iterations\n" << p.iterations << '\n';
  log << "Screen, file updates, store acceptance props, store pop.haplotypes, ind. haplotypes?\n"
      << p.screenupdate << ' ' << p.fileupdate << ' ' << p.storeprops << ' ' << p.storehaps << ' '
      << p.storeindhaps << '\n';
  log << "Histogram bars\n" << p.histbars << '\n';
  log << "Alpha level for histogram\n" << p.alpha << '\n';
  log << "Mutation age\n";
  // Unlike the locations, random ages appear here as drawn, not as -99.
  write_list(log, p.mutage);
  if (p.iterage == 1) log << "Mutation age boundaries\n" << p.agelow << ' ' << p.agehigh << '\n';
  log << "Use star phylogeny?\n" << p.star << '\n';
  log << data_caption(p) << '\n';
  if (p.simulate == 0) write_disease_echo(run, log);
  log << "Use sequence data?\n" << p.useseq << '\n';
  if (p.useseq == 1) {
    log << "Seg. weights\n";
    write_list(log, run.segweights);
    // segstarts and segletters are parallel, with numsegs entries used from each.
    for (int k = 0; k < run.numsegs; ++k) log << p.segstarts[k] << ' ' << run.segletters[k] << '\n';
  } else {
    log << "Sequence data not used\n";
  }
}

}  // namespace hapfine
