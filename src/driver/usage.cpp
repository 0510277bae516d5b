// The usage text of the program.
#include "driver/usage.h"

namespace hapfine {

// Supplies the texts for the two informational options: a fixed usage text and a version line. The
// usage text is a single literal, since the compiler joins adjacent pieces with nothing between
// them; each output line therefore needs its own line break escape, and inner quotes need a
// backslash. The ranges, defaults, file names and exit statuses in it are plain words, tied to no
// constant: a change to a limit such as 256 threads or 16 companions must be repeated here by
// hand. The two functions share no state.
std::string usage_text() {
  return "Usage: hapfine [--seed N] [--explore [--threads N] [--companions K]] INPUTFILE\n"
         "       hapfine --help | --version\n"
         "\n"
         "  --seed N     run as if the input's \"Use fixed random seed\" were -N (N from 1 to\n"
         "               2147483646), so that several jobs can share one input file\n"
         "  --explore    the exploring sampler: chains start from genealogies built from the data,\n"
         "               the location jumps between marker intervals, the age moves apart from\n"
         "               the node times, steps are tuned in the burn-in; every chain draws from\n"
         "               random streams of its own, derived from the seed\n"
         "  --threads N  with --explore: advance the chains on N threads (1 to 256, default 1);\n"
         "               the result files are the same for every N\n"
         "  --companions K  with --explore: K companion chains per chain (0 to 16, default 8),\n"
         "               at a likelihood that allows allele errors, exchanging states with it so\n"
         "               that it crosses between modes; only the chains are recorded\n"
         "\n"
         "Maps a disease mutation by Markov chain Monte Carlo over the genealogy of the disease\n"
         "chromosomes. INPUTFILE holds, label line then values, in this order:\n"
         "  the data type and genetic model, \"Read old file\" (start from inmat.txt), the seed;\n"
         "  the numbers of chromosomes and loci;\n"
         "  the normal-population haplotype counts (count, then one allele per locus);\n"
         "  the map distances of the markers (the first is 0);\n"
         "  simulation, the mutation's boundaries, the number of chains, its starting location;\n"
         "  growth rate, proportion sampled, what to iterate, step sizes, burn-in, iterations;\n"
         "  screen and file updates and what to store, histogram bars, alpha;\n"
         "  the mutation age and its boundaries, star genealogy, the ancestral haplotype;\n"
         "  the disease haplotypes (count, then alleles) or genotypes (two alleles per locus);\n"
         "  \"Use sequence weights\", then optionally the weights and segments or an annotation file.\n"
         "The input format, item by item: docs/input-format.md in the source tree.\n"
         "\n"
         "Writes, named after INPUTFILE as given:\n"
         "  INPUTFILE.log  parameters and data as read, the starting ancestral haplotype\n"
         "  INPUTFILE.dat  sample trace of every chain and the convergence statistic\n"
         "  INPUTFILE.sig  histogram and highest-density summary of the mutation location\n"
         "  INPUTFILE.tre  the same for the mutation age\n"
         "  INPUTFILE.hpf  haplotype tally over the sampling iterations\n"
         "  INPUTFILE.hap  haplotypes of the final genealogy\n"
         "  INPUTFILE.hin  haplotype tallies per individual\n"
         "  INPUTFILE.mat  the last genealogy (copy it to inmat.txt to start a run from it)\n"
         "\n"
         "Exit status: 0 after a finished run, 1 for invalid input or a file that can't be read\n"
         "or written, 2 for a command line it can't use, 255 for the wrong number of step sizes or\n"
         "an unwritable exons.txt, 130 when interrupted (the summaries then cover the iterations\n"
         "sampled).\n"
         "Then run hapfine-report INPUTFILE for a page with the answer.\n";
}

// The first piece is made a std::string so that + joins text; two plain C strings can't be added.
// If HAPFINE_VERSION were "1.2", the result would be "hapfine 1.2" and a line break. The text
// brings its own final line break, as the usage text does, so a caller can print either one
// without adding anything.
std::string version_text() { return std::string("hapfine ") + HAPFINE_VERSION + "\n"; }

}  // namespace hapfine
