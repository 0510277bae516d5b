// Final summaries and result files.
#include "driver/summaries.h"

#include "base/exact_sort.h"
#include "driver/histogram.h"
#include "genealogy/matrix_files.h"

namespace hapfine {

namespace {

// Writes what a run leaves behind once sampling is over. The samples of every chain are sorted and
// passed together to one histogram for the locations and one for the ages; the tallies, the
// haplotypes and the matrix come from the first chain alone. Each result goes to its own sink in
// `files`, while notices go to the screen.
void write_histograms(RunContext& ctx, RunFiles& files, int recorded) {
  const ParameterSet& p = ctx.pset();
  std::vector<const double*> locations;
  std::vector<const double*> ages;
  for (Chain& chain : ctx.state.chains) {
    ChainRecord& record = chain.record;
    // Sorts the chain's own record in place, so the iteration order of its samples is lost from
    // here on. Entries past `recorded` are left out.
    exact_sort(record.locsamples.data(), recorded);
    exact_sort(record.agesamples.data(), recorded);
    locations.push_back(record.locsamples.data());
    ages.push_back(record.agesamples.data());
  }
  Histogram(locations, recorded, p.histbars, files[kSig], p.alpha, recorded);
  Histogram(ages, recorded, p.histbars, files[kTre], p.alpha, recorded);
}

void report_full_tallies(RunContext& ctx) {
  const HaplotypeTallies& t = ctx.state.tallies;
  if (t.population_uncounted > 0) {
    ctx.screen << "The population haplotype tally was full (" << sizething << " haplotypes): "
               << t.population_uncounted << " leaf haplotypes were not counted in the .hpf shares.\n";
  }
  if (t.individual_uncounted > 0) {
    ctx.screen << "An individual haplotype tally was full (" << sizeindthing << " haplotypes): "
               << t.individual_uncounted << " haplotypes were not counted in the .hin shares.\n";
  }
}

}  // namespace

void write_summaries(RunContext& ctx, RunFiles& files, int recorded) {
  const ParameterSet& p = ctx.pset();
  ctx.screen << "\nWriting files...\n\n";
  // With no samples there is nothing to sort or bin, but the final genealogy is still written
  // below.
  if (recorded > 0) write_histograms(ctx, files, recorded);
  const GenealogyMatrix& last = ctx.chain(0).state.treemat;
  // The final genealogy counts once more before the tallies are written.
  if (p.storehaps != 0) {
    tally_population(ctx.state.tallies, last);
    write_population_tallies(ctx.state.tallies, files[kHpf]);
  }
  haplosave3(last, files[kHap]);
  if (p.storeindhaps != 0) {
    tally_individuals(ctx.state.tallies, last);
    write_individual_tallies(ctx.state.tallies, files[kHin]);
  }
  storemat(last, ctx.chain(0).state.root_haplotype, files[kMat]);
  // Comes after the tally calls above so that the uncounted numbers can include the final
  // genealogy.
  report_full_tallies(ctx);
}

}  // namespace hapfine
