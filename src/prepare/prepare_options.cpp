// Parsing the command line: every flag takes "--flag VALUE" or "--flag=VALUE"; the checks
// that need no file are made here, so that a wrong command line is told apart (status 2).
#include "prepare/prepare_options.h"

#include <cmath>
#include <functional>
#include <map>
#include <string_view>

#include "prepare/text_table.h"

namespace hapfine::prepare {

namespace {

// Takes whole numbers from lo to hi, both ends included. The range is checked on the long long
// before the cast, so a value too large for an int is refused instead of being cut down. On
// failure `out` keeps its old value, here the default in Options.
bool to_int(const std::string& s, int lo, int hi, int& out) {
  long long v = 0;
  if (!parse_int64(s, v) || v < lo || v > hi) return false;
  out = static_cast<int>(v);
  return true;
}

// The same contract as to_int for a real number: both bounds are allowed and `out` is written only
// on success. Because the bounds are inclusive, the callers express "above 0" with a small lower
// bound such as 1e-12.
bool to_double(const std::string& s, double lo, double hi, double& out) {
  double v = 0;
  if (!parse_number(s, v) || v < lo || v > hi) return false;
  out = v;
  return true;
}

// Splits at the first comma and parses each side, so "10,500" gives a = 10 and b = 500. A failure
// on the right side can leave `a` already changed, which is why the --age setter parses into
// locals first.
bool to_pair(const std::string& s, double& a, double& b) {
  const std::size_t comma = s.find(',');
  if (comma == std::string::npos) return false;
  return parse_number(s.substr(0, comma), a) && parse_number(s.substr(comma + 1), b);
}

// Why a value is wrong, or empty when it was taken.
using Setter = std::function<std::string(const std::string&, Options&)>;

// Makes a setter for a plain string option. Every string is taken, an empty one too, and
// check_combination later reads an empty field as an option that was not given.
Setter text(std::string Options::*field) {
  return [field](const std::string& v, Options& o) {
    o.*field = v;
    return std::string();
  };
}

// Makes a setter for an integer run setting and builds the refusal text from the same bounds it
// checks. The lambda captures by value because it is stored in the table and runs long after this
// function has returned.
Setter integer(int PreparedInputSettings::*field, int lo, int hi) {
  return [=](const std::string& v, Options& o) {
    return to_int(v, lo, hi, o.run.*field) ? std::string()
                                           : "an integer from " + std::to_string(lo) + " to " + std::to_string(hi);
  };
}

// Like integer(), but the caller supplies the wording of the refusal. Only the pointer `what` is
// captured, so it has to outlive the table; the string literals passed below do.
Setter real(double PreparedInputSettings::*field, double lo, double hi, const char* what) {
  return [=](const std::string& v, Options& o) { return to_double(v, lo, hi, o.run.*field) ? std::string() : what; };
}

// Maps each flag that takes a value to the function that checks and stores it. The table is built
// on the first call and then shared. A new option with a value needs an entry here and a line in
// usage_text; switches without a value are handled in parse_command_line before the lookup.
const std::map<std::string, Setter, std::less<>>& setters() {
  static const std::map<std::string, Setter, std::less<>> table = {
      {"--vcf", text(&Options::vcf)},
      {"--cases", text(&Options::cases)},
      {"--controls", text(&Options::controls)},
      {"--pheno", text(&Options::pheno)},
      {"--haplotypes", text(&Options::haplotypes)},
      {"--markers", text(&Options::markers)},
      {"--region", text(&Options::region)},
      {"--map", text(&Options::map)},
      {"-o", text(&Options::output)},
      {"--output", text(&Options::output)},
      {"--carriers",
       [](const std::string& v, Options& o) {
         if (v == "both")
           o.carriers = Carriers::kBoth;
         else if (v == "one")
           o.carriers = Carriers::kOne;
         else
           return std::string("both or one");
         return std::string();
       }},
      {"--cm-per-mb",
       [](const std::string& v, Options& o) {
         // Recorded apart from the rate because check_combination only asks whether one was given.
         // Setting it before the value is checked does no harm: a refused value ends the parse.
         o.has_cm_per_mb = true;
         return to_double(v, 1e-9, 1e6, o.cm_per_mb) ? std::string() : "a positive rate";
       }},
      {"--min-maf",
       [](const std::string& v, Options& o) {
         return to_double(v, 0, 0.5, o.min_maf) ? std::string() : "a frequency from 0 to 0.5";
       }},
      {"--max-missing",
       [](const std::string& v, Options& o) {
         return to_double(v, 0, 1, o.max_missing) ? std::string() : "a fraction from 0 to 1";
       }},
      {"--max-markers",
       [](const std::string& v, Options& o) {
         // The lower bound of 2 keeps a typed value distinct from the default 0, which means as
         // many markers as the program takes.
         return to_int(v, 2, kMaxHaplotypeMarkers, o.max_markers) ? std::string() : "an integer from 2 to 99";
       }},
      {"--seed", integer(&PreparedInputSettings::seed, 1, 2147483646)},
      {"--chains", integer(&PreparedInputSettings::chains, 1, 100000)},
      {"--burnin", integer(&PreparedInputSettings::burnin, 1, 1000000000)},
      {"--iterations", integer(&PreparedInputSettings::iterations, 1, 1000000000)},
      {"--bars", integer(&PreparedInputSettings::bars, 1, 100000)},
      {"--sample-every", integer(&PreparedInputSettings::sample_every, 1, 1000000000)},
      {"--alpha", real(&PreparedInputSettings::alpha, 1e-12, 1, "a level above 0 and at most 1")},
      {"--growth-rate", real(&PreparedInputSettings::growth_rate, 1e-12, 1e6, "a positive rate")},
      {"--sampled", real(&PreparedInputSettings::sampled, 1e-12, 1, "a proportion above 0 and at most 1")},
      {"--tree-step", real(&PreparedInputSettings::tree_step, 0, 1e9, "a non-negative step")},
      {"--location-step", real(&PreparedInputSettings::location_step, 0, 0.5, "a step from 0 to 0.5 Morgans")},
      {"--age",
       [](const std::string& v, Options& o) {
         double a = 0;
         double b = 0;
         // Both ends go into locals, so the run settings change only when the whole pair is good.
         // "0,500" is accepted, while "500,500" and "500,10" are refused.
         if (!to_pair(v, a, b) || a < 0 || b <= a) return std::string("LOW,HIGH with 0 <= LOW < HIGH (generations)");
         o.run.age_low = a;
         o.run.age_high = b;
         return std::string();
       }},
      {"--search", [](const std::string& v, Options& o) { return parse_search(v, o.search); }},
  };
  return table;
}

// Checks the rules between options once all of them are read, so their order on the command line
// does not matter. Returns the first problem found, or an empty string when the combination can be
// run.
std::string check_combination(const Options& o) {
  if (o.output.empty()) return "no output file given (-o FILE)";
  const bool vcf = !o.vcf.empty();
  const bool tsv = !o.haplotypes.empty() || !o.markers.empty();
  // Equal flags mean that both sources were given or neither was; either way there is not exactly
  // one. Past the next check, `vcf` false means that the haplotype table is complete.
  if (vcf == tsv) return "give either --vcf or --haplotypes with --markers";
  if (tsv && (o.haplotypes.empty() || o.markers.empty())) return "--haplotypes and --markers go together";
  if (vcf) {
    const bool lists = !o.cases.empty() || !o.controls.empty();
    // The same comparison as above: equal means both ways of naming the samples, or none. A single
    // one of --cases and --controls already counts as lists, and the next line asks for the other.
    if (lists == !o.pheno.empty()) return "give either --cases and --controls, or --pheno";
    if (lists && (o.cases.empty() || o.controls.empty())) return "--cases and --controls go together";
    // Required only with --vcf. A haplotype table may do without, since its marker file can carry
    // a CM column of its own.
    if (o.map.empty() && !o.has_cm_per_mb) return "give a genetic map (--map FILE) or a constant rate (--cm-per-mb R)";
  } else if (o.force_samples) {
    // From here on the branches concern the haplotype table, and each refuses an option that would
    // have nothing to act on there.
    return "--force-samples goes with --vcf";
  } else if (!o.cases.empty() || !o.controls.empty() || !o.pheno.empty()) {
    return "--cases, --controls and --pheno go with --vcf; the haplotype table gives each row's status";
  } else if (o.carriers == Carriers::kOne) {
    return "--carriers one goes with --vcf; each case row of the haplotype table is a disease chromosome";
  }
  if (!o.map.empty() && o.has_cm_per_mb) return "give --map or --cm-per-mb, not both";
  return "";
}

// The text must be longer than the ending, so a bare unit does not match itself: "M" alone is not
// taken as an interval in Morgans.
bool ends_with(const std::string& s, std::string_view end) {
  return s.size() > end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// "LOW-HIGH" as two numbers; the dash of an exponent (1e-3) is not the one between them.
bool to_interval(const std::string& s, double& low, double& high) {
  // The search starts at index 1, so a leading minus sign stays part of the first number. In
  // "1e-3-4e-3" the dash at index 2 follows an 'e' and is skipped; the one at index 4 splits the
  // text into 1e-3 and 4e-3.
  for (std::size_t dash = s.find('-', 1); dash != std::string::npos; dash = s.find('-', dash + 1)) {
    if (s[dash - 1] == 'e' || s[dash - 1] == 'E') continue;
    return parse_number(s.substr(0, dash), low) && parse_number(s.substr(dash + 1), high);
  }
  return false;
}

}  // namespace

// Tries the units first and then a base-pair region. `unit` is set last on each path, so a refused
// text leaves it at kWholeMap, though other fields may be partly filled. Whether the interval lies
// within the markers cannot be told here, as no file has been read; resolve_search decides that.
std::string parse_search(const std::string& text, SearchRequest& search) {
  // Clears what an earlier --search left, so that a repeated flag replaces the whole request.
  search = SearchRequest{};
  search.text = text;
  const std::string wanted =
      "CHROM:START-END in base pairs (as --region), or LOW-HIGHM or LOW-HIGHcM from the first marker, 0 <= LOW < HIGH";
  // "cM" has to be tested before "M", because a text in centimorgans ends in both. Otherwise
  // "0.1-0.4cM" would lose only its M and leave "0.4c" as the upper end.
  const bool centimorgans = ends_with(text, "cM");
  if (centimorgans || ends_with(text, "M")) {
    const double scale = centimorgans ? 0.01 : 1;
    // Strips the unit, two characters or one, before parsing. The negated comparison refuses equal
    // ends and also a NaN, for which high > low is false.
    if (!to_interval(text.substr(0, text.size() - (centimorgans ? 2 : 1)), search.low, search.high) ||
        search.low < 0 || !(search.high > search.low)) {
      return wanted;
    }
    // From here on the interval is in Morgans whichever unit was typed: "0.1-0.4cM" becomes about
    // 0.001 to 0.004.
    search.low *= scale;
    search.high *= scale;
    search.unit = SearchRequest::Unit::kMorgans;
    return "";
  }
  // A colon makes it a region: "117200000,117350000" is neither, not a chromosome named so.
  if (text.find(':') == std::string::npos || !parse_region(text, search.region).is_ok()) return wanted;
  search.unit = SearchRequest::Unit::kBasePairs;
  return "";
}

// Reads the arguments from left to right, lets the setters fill the options and checks the
// combination at the end. `kind` starts as kUsageError, so every early return that only sets
// `problem` is already a usage error. When a flag is repeated, the later value replaces the
// earlier one.
Command parse_command_line(int argc, const char* const* argv) {
  Command cmd;
  if (argc < 2) {
    cmd.problem = "no arguments";
    return cmd;
  }
  const std::string_view first = argv[1];
  if (argc == 2 && (first == "--help" || first == "-h")) {
    cmd.kind = CommandKind::kHelp;
    return cmd;
  }
  if (argc == 2 && first == "--version") {
    cmd.kind = CommandKind::kVersion;
    return cmd;
  }
  Options& o = cmd.options;
  for (int i = 1; i < argc; ++i) {
    std::string flag = argv[i];
    // Switches are matched whole, before any '=' is split off, so "--multiallelic=yes" falls
    // through to the table and is reported as an unknown option.
    if (flag == "--multiallelic") {
      o.multiallelic = true;
      continue;
    }
    if (flag == "--force-samples") {
      o.force_samples = true;
      continue;
    }
    // Reached only when other arguments are present, since the lone forms returned above.
    if (flag == "--help" || flag == "-h" || flag == "--version") {
      cmd.problem = flag + " stands alone";
      return cmd;
    }
    std::string value;
    bool has_value = false;
    const std::size_t eq = flag.find('=');
    // Only long flags are split, and at the first '=', so "--vcf=a=b.vcf" gives the value
    // "a=b.vcf". A short "-o=x" stays whole and is not found in the table.
    if (flag.compare(0, 2, "--") == 0 && eq != std::string::npos) {
      value = flag.substr(eq + 1);
      flag = flag.substr(0, eq);
      has_value = true;
    }
    const auto it = setters().find(flag);
    if (it == setters().end()) {
      cmd.problem = flag.empty() || flag[0] != '-' ? "unexpected argument " + flag : "unknown option " + flag;
      return cmd;
    }
    if (!has_value) {
      if (i + 1 >= argc) {
        cmd.problem = flag + " needs a value";
        return cmd;
      }
      // The next argument is taken as it stands, even if it begins with a dash; this lets values
      // such as negative numbers reach the setter, which then judges them.
      value = argv[++i];
    }
    const std::string wanted = it->second(value, o);
    if (!wanted.empty()) {
      cmd.problem = flag + " " + value + ": expected " + wanted;
      return cmd;
    }
  }
  cmd.problem = check_combination(o);
  // The only place where the kind becomes kPrepare, so main runs the job only after every check
  // here has passed.
  if (cmd.problem.empty()) cmd.kind = CommandKind::kPrepare;
  return cmd;
}

// Ranges and defaults are typed out in the text and not taken from the code. A change to a
// setter's bounds or to a default in Options, such as min_maf = 0.05, has to be repeated here.
std::string usage_text() {
  return "Usage: hapfine-prepare --vcf FILE (--cases FILE --controls FILE | --pheno FILE)\n"
         "                      [--region CHROM:START-END] (--map FILE | --cm-per-mb R) -o INPUTFILE [options]\n"
         "       hapfine-prepare --haplotypes FILE --markers FILE [--map FILE | --cm-per-mb R] -o INPUTFILE [options]\n"
         "       hapfine-prepare --help | --version\n"
         "\n"
         "Writes INPUTFILE, ready for `hapfine INPUTFILE`, and INPUTFILE.markers.tsv, the table of its markers\n"
         "(marker id chrom pos_bp map_morgans alleles); kept beside the input, it says which marker is which.\n"
         "\n"
         "Data:\n"
         "  --vcf FILE           calls of cases and controls, VCF or BCF, plain or bgzipped (an index speeds up "
         "--region)\n"
         "  --cases FILE         case sample names, one per line\n"
         "  --controls FILE      control sample names, one per line\n"
         "  --pheno FILE         PLINK phenotypes instead: NAME PHENO, FID IID PHENO, .fam or .psam\n"
         "                       (2 case, 1 control, 0/-9 missing)\n"
         "  --region R           CHROM, CHROM:START-END or CHROM:START- ; chr7 and 7 name the same chromosome\n"
         "  --carriers both|one  both: both chromosomes of a case carry the mutation (recessive; default)\n"
         "                       one: one chromosome of each case does, which one is unknown (genotypes, model 0)\n"
         "  --multiallelic       also take SNPs with more than two alleles\n"
         "  --force-samples      leave out the samples of the lists that the VCF lacks, with a warning\n"
         "                       naming them (without it they are named and refused, as in bcftools)\n"
         "  --haplotypes FILE    instead of a VCF: a TSV, one row per chromosome: NAME STATUS ALLELE...\n"
         "                       (STATUS case/control or 2/1; missing allele . -1 N NA)\n"
         "  --markers FILE       its markers: NAME POS_BP [CM], tab-separated, in map order\n"
         "Map (positions are written in Morgans from the first marker):\n"
         "  --map FILE           PLINK .map, or a HapMap / 1000 Genomes / Eagle recombination map (bp and cM columns)\n"
         "                       or a HapMap map of rates only (bp and cM/Mb; each rate holds up to the next row)\n"
         "  --cm-per-mb R        a constant rate instead\n"
         "Markers:\n"
         "  --min-maf X          least minor allele frequency among the controls (default 0.05)\n"
         "  --max-missing X      largest fraction of missing chromosome calls (default 0.1)\n"
         "  --max-markers N      markers kept, spread over the region (default and most: 99 for haplotypes,\n"
         "                       50 for genotypes)\n"
         "Run settings (written into INPUTFILE, each can be edited there later):\n"
         "  --seed N             fixed random seed N >= 1 (default: from the clock)\n"
         "  --chains N           independent chains (default 4)\n"
         "  --burnin N           burn-in iterations (default 20000)\n"
         "  --iterations N       sampling iterations (default 40000)\n"
         "  --sample-every N     iterations between samples in the result files (default iterations / 400)\n"
         "  --bars N             histogram bars (default 20)\n"
         "  --alpha X            level of the location interval (default 0.05)\n"
         "  --age LOW,HIGH       mutation age interval in generations (default 10,500)\n"
         "  --search R           search interval (default: the whole map of the markers): CHROM:START-END\n"
         "                       in base pairs like --region, or LOW-HIGHM / LOW-HIGHcM in Morgans /\n"
         "                       centimorgans from the first marker; it must lie within the markers\n"
         "  --tree-step X        age and node-time step (default: age interval / 50)\n"
         "  --location-step X    mutation location step in Morgans (default: search interval / 25)\n"
         "  --growth-rate X      population growth rate per generation (default 0.05)\n"
         "  --sampled X          proportion of the population sampled (default 0.01)\n"
         "  -o, --output FILE    the input file to write (never left half-written)\n"
         "\n"
         "Exit status: 0 when both files are written, 1 for unreadable or unusable data, 2 for a wrong command line.\n";
}

std::string version_text() {
  return std::string("hapfine-prepare ") + HAPFINE_VERSION + "\n";
}

}  // namespace hapfine::prepare
