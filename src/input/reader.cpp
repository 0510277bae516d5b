// The input file reader: items 1 to 30 in file order, with the derived values and
// overrides applied in the order in which the file is read.
#include "input/reader.h"

#include <chrono>
#include <climits>
#include <string>

#include "input/item_reader.h"
#include "input/log_header.h"
#include "input/sequence_weights.h"
#include "input/tables.h"

namespace hapfine {

namespace {

namespace L = labels;
using I = InputItem;

// The message argument is built before the call, whether or not the check holds, so it must be
// valid to evaluate on good input too.
Status must_be(bool ok, std::string_view message, int status = kExitFailure) {
  return ok ? Status::ok() : Status::error(status, message);
}

std::string q(std::string_view label, std::string_view after) { return quoted("", label, after); }

// The value is stored before it is checked, so `out` can hold a number other than 0 or 1 when an
// error comes back.
Status read_flag(ItemReader& r, std::string_view label, int& out) {
  HAPFINE_TRY(r.value(label, out));
  return must_be(out == 0 || out == 1, q(label, " should be 0 or 1."));
}

// A seed from the clock, for runs that do not fix one: minus a value in 1 .. 2^31 - 2.
std::int32_t clock_seed() {
  // The remainder lies in 0 .. 2147483645, so adding 1 gives 1 .. 2147483646. That fits an int32
  // with either sign, and the result is never 0, the value that stands for "no fixed seed".
  const auto ticks = std::chrono::system_clock::now().time_since_epoch().count();
  return -static_cast<std::int32_t>(static_cast<unsigned long long>(ticks) % 2147483646ULL + 1);
}

// "input.txt: warning: ..." for a warning about the whole file.
std::string warning_line(const std::string& source, const std::string& text) {
  // Without a source name the line starts directly at "warning: ", with no stray colon.
  return (source.empty() ? std::string() : source + ": ") + "warning: " + text;
}

// A list of the wrong length: the count found at the list's first line, and what it should be.
Status count_must_be(ItemReader& r, std::size_t count, std::size_t wanted, std::string_view message,
                     std::string_view what, int status = kExitFailure) {
  // Callers index the list right after this check, so it must come before the first use of an
  // element.
  if (count == wanted) return Status::ok();
  return r.wrong_count(Status::error(status, message), r.list_start(), count,
                       std::to_string(wanted) + ": " + std::string(what));
}

// Reads the items from the genotype flag to the number of loci. The seed is settled here because
// later steps draw from `rng`, and nchrom and nloci because the tables that follow are sized and
// checked by them.
Status read_header_items(ItemReader& r, RunInput& run, RandomStream& rng, std::int32_t seed_override) {
  ParameterSet& p = run.pset;
  HAPFINE_TRY(r.first_label_line(L::kGenotypes));
  HAPFINE_TRY(read_flag(r, L::kGenotypes, p.genotypes));

  HAPFINE_TRY(r.label(I::kGeneticModel));
  HAPFINE_TRY(read_flag(r, L::kGeneticModel, p.geneticmodel));
  // Haplotype data have no second model. Forcing 0 means later tests of geneticmodel need not look
  // at the genotype flag again, whatever the input said.
  if (p.genotypes == 0) p.geneticmodel = 0;

  HAPFINE_TRY(r.label(I::kReadOld));
  HAPFINE_TRY(read_flag(r, L::kReadOld, p.readold));

  HAPFINE_TRY(r.label(I::kSeed));
  HAPFINE_TRY(r.value(L::kSeed, p.fixedseed));
  HAPFINE_TRY(must_be(p.fixedseed <= 0, q(L::kSeed, " should be 0 or negative.")));
  // The generator's state stays below 2^31 - 1; that value itself would be a fixed point.
  HAPFINE_TRY(must_be(p.fixedseed >= -2147483646, q(L::kSeed, " should not be below -2147483646.")));
  // The override comes after the checks, so a bad seed item is refused even when it would not be
  // used. A positive option such as 7 becomes -7, which also keeps the run away from the clock
  // branch and its warning.
  if (seed_override > 0) p.fixedseed = -seed_override;
  rng.seed = p.fixedseed == 0 ? clock_seed() : p.fixedseed;
  run.run_seed = rng.seed;
  // A clock seed is reported because fixedseed itself stays 0; the warning and run_seed are where
  // the number can be found to repeat the run.
  if (p.fixedseed == 0) {
    run.warnings.push_back(warning_line(r.source(), "no fixed seed; this run used seed " + std::to_string(rng.seed) +
                                                        " (write it as \"" + std::string(L::kSeed) +
                                                        "\" to repeat the run)"));
  }

  HAPFINE_TRY(r.label(I::kChromosomes));
  HAPFINE_TRY(r.value(L::kChromosomes, p.nchrom));
  HAPFINE_TRY(must_be(p.nchrom >= 1, q(L::kChromosomes, " should be positive integer.")));
  // With genotypes under model 0, nchrom is changed from chromosomes to individuals: 200 in the
  // input becomes 100 here. Later code, including the disease echo in the log, relies on the
  // halved number.
  if (p.genotypes == 1 && p.geneticmodel == 0) {
    if (p.nchrom % 2 != 0) {
      return Status::error_raw(kExitFailure, "There must be an even number of chromosomes when using genotypes.");
    }
    p.nchrom /= 2;
  }
  // Model 1 keeps the full number of chromosomes but still pairs them into individuals, so an odd
  // number is refused here as well.
  HAPFINE_TRY(must_be(p.genotypes == 0 || p.geneticmodel == 0 || p.nchrom % 2 == 0,
                      "There must be an even number of chromosomes under genetic model 1."));
  // Tested after the halving, so the limit applies to the tips: genotypes under model 0 with 2
  // chromosomes leave 1 tip and are refused, while 4 leave 2 and pass.
  if (p.nchrom < 2) {
    return r.at_number(Status::error(kExitFailure, "The genealogy needs at least 2 chromosomes: " +
                                                       q(L::kChromosomes, " is too small.")),
                       "a number that gives the genealogy at least 2 tips");
  }
  // This also sees the halved number, so genotypes under model 0 may name up to twice
  // kMaxChromosomes in the input.
  HAPFINE_TRY(must_be(p.nchrom <= kMaxChromosomes,
                      q(L::kChromosomes, " should be at most " + std::to_string(kMaxChromosomes) + ".")));

  HAPFINE_TRY(r.label(I::kLoci));
  HAPFINE_TRY(r.value(L::kLoci, p.nloci));
  HAPFINE_TRY(must_be(p.nloci >= 1, q(L::kLoci, " should be positive integer.")));
  // A row of the case table has 100 columns. Genotypes take two per locus, which allows 50 loci;
  // haplotypes give column 0 to the count, which leaves 99.
  const int max_loci = p.genotypes ? kCaseColumns / 2 : kCaseColumns - 1;
  HAPFINE_TRY(must_be(p.nloci <= max_loci, q(L::kLoci, " should be at most 99 for haplotypes and 50 for genotypes.")));
  return Status::ok();
}

// A location given for the run: -99 (drawn) or inside the mutation's boundaries.
Status location_in_interval(const ItemReader& r, const ParameterSet& p, double location, std::size_t where,
                            std::string_view label) {
  // Both boundaries count as inside. The interval must already be stored in `p`, so callers check
  // a location after the boundaries have been read, even if it came earlier in the input.
  if (location == -99 || (location >= p.lowbound && location <= p.highbound)) return Status::ok();
  return r.found(Status::error(kExitFailure, q(label, " should be -99 or between the low and high boundary.")), where,
                 r.scanner().word_at(where),
                 "-99 or a location from " + format_general(p.lowbound, 6) + " to " + format_general(p.highbound, 6) +
                     quoted(" (", L::kBoundaries, ")"));
}

// A search interval must share a place with the markers' map, from 0 to the last marker: one
// wholly beside it (boundaries typed in base pairs, say) searches where the data have no
// marker. One that reaches past an end is allowed, since a mutation may lie beyond the
// outermost markers, and so is any interval beside a map of one marker, which has no span.
Status interval_meets_map(const ItemReader& r, int nloci, double last_marker, const std::vector<double>& bounds,
                          std::size_t low_at) {
  // Touching an end is enough. With the last marker at 0.5, the interval -1 to 0.2 passes, while 1
  // to 2 and -3 to -1 are refused.
  if (nloci < 2 || (bounds[0] <= last_marker && bounds[1] >= 0)) return Status::ok();
  const std::string map = format_general(last_marker, 6);
  const Status error = Status::error(
      kExitFailure, q(L::kBoundaries, " should overlap the markers' map, from 0 to " + map + " Morgans."));
  // Blames the boundary that is at fault: a low one past the last marker, or else a high one below
  // 0.
  if (bounds[0] > last_marker) {
    return r.found(error, low_at, r.scanner().word_at(low_at),
                   "a low boundary of at most " + map + quoted(", the last marker's position in ", L::kMapDistance, ""));
  }
  // The high boundary is found as the last number scanned, so this function has to run before
  // anything else is read after the list.
  const std::size_t high_at = r.scanner().last_number_start();
  return r.found(error, high_at, r.scanner().word_at(high_at), "a high boundary of at least 0, the first marker's position");
}

// Starts at the value of the simulation flag, since read_all_items has already consumed its label.
// The map must be read first, because the boundaries are compared with its last marker.
Status read_model_items(ItemReader& r, RunInput& run) {
  ParameterSet& p = run.pset;
  HAPFINE_TRY(r.value(L::kRunSimulation, p.simulate));
  HAPFINE_TRY(must_be(p.simulate == 0 || p.simulate == 1, q(L::kRunSimulation, " should be 0 or 1.")));

  HAPFINE_TRY(r.label(I::kSimulatedLocation));
  HAPFINE_TRY(r.value(L::kSimulatedLocation, p.simloc));
  // The position is saved now because the boundaries that the location is checked against come
  // later, and reading them moves the scanner's last number.
  const std::size_t simloc_at = r.scanner().last_number_start();

  HAPFINE_TRY(r.label(I::kBoundaries));
  std::vector<double> bounds;
  // The list has no stated length: the initial of the next label ends it. That label has then been
  // entered, so it is finished with rest_of_label_line below instead of label. The other lists in
  // this reader follow the same pattern.
  HAPFINE_TRY(r.list(L::kBoundaries, initial_of(I::kChains), bounds, [](double, std::size_t) { return Status::ok(); }));
  HAPFINE_TRY(count_must_be(r, bounds.size(), 2, quoted("You should have 2 numbers for ", L::kBoundaries, "."),
                            "the low and the high boundary"));
  // Equal boundaries are refused too, so the interval has a width above 0 when a start is drawn
  // from it.
  HAPFINE_TRY(must_be(bounds[1] > bounds[0], "Mutation's low boundary should less than high boundary."));
  HAPFINE_TRY(interval_meets_map(r, p.nloci, p.mapdist.back(), bounds, r.list_start()));
  p.lowbound = bounds[0];
  p.highbound = bounds[1];
  // Data simulated outside the interval could never be found by the sampler.
  if (p.simulate == 1) HAPFINE_TRY(location_in_interval(r, p, p.simloc, simloc_at, L::kSimulatedLocation));

  HAPFINE_TRY(r.rest_of_label_line(L::kChains));
  HAPFINE_TRY(r.value(L::kChains, p.nchains));
  HAPFINE_TRY(must_be(p.nchains >= 1, q(L::kChains, " should be positive.")));
  // The limit is checked before the per-chain vectors below are allocated.
  HAPFINE_TRY(must_be(p.nchains <= kMaxChains, q(L::kChains, " should be at most " + std::to_string(kMaxChains) + ".")));
  // Gives each chain a row of nloci zeros; store_root_loci fills them once the allele ranges are
  // known.
  p.roothap.assign(p.nchains, std::vector<int>(p.nloci, 0));

  HAPFINE_TRY(r.label(I::kStartLocation));
  double start = 0;
  HAPFINE_TRY(r.value(L::kStartLocation, start));
  // A chain started outside the interval stays outside: the location move only reflects
  // proposals at the boundaries. With simulated data the run starts where they were made.
  if (p.simulate == 0) {
    HAPFINE_TRY(location_in_interval(r, p, start, r.scanner().last_number_start(), L::kStartLocation));
  }
  // A -99 is kept as it is in each chain until readdata3 replaces it with draws, after the whole
  // input has been accepted.
  p.startloc.assign(p.nchains, start);

  HAPFINE_TRY(r.label(I::kGrowthRate));
  HAPFINE_TRY(r.value(L::kGrowthRate, p.growthrate));
  HAPFINE_TRY(must_be(p.growthrate > 0, q(L::kGrowthRate, " should be positive.")));

  HAPFINE_TRY(r.label(I::kProportionSampled));
  HAPFINE_TRY(r.value(L::kProportionSampled, p.propsampled));
  HAPFINE_TRY(must_be(p.propsampled > 0, q(L::kProportionSampled, " should be positive.")));

  HAPFINE_TRY(r.label(I::kIterate));
  std::vector<int> iterate;
  HAPFINE_TRY(r.list(L::kIterate, initial_of(I::kFlipAll), iterate, [](int v, std::size_t) {
    return must_be(v == 0 || v == 1, quoted("The number of ", L::kIterate, " should be 0 or 1."));
  }));
  HAPFINE_TRY(count_must_be(r, iterate.size(), 4, quoted("You should have 4 numbers for ", L::kIterate, "."),
                            "a 0 or 1 for each of the ancestral state, age, location and frequencies"));
  // The order of the four flags is fixed by the input. The age items depend on iterage, and the
  // check of the root alleles on iterancestral.
  p.iterancestral = iterate[0];
  p.iterage = iterate[1];
  p.iterloc = iterate[2];
  p.iterfreq = iterate[3];
  // For simulated data the starting location typed in the input is replaced, which is why it was
  // not checked above. If simloc is itself -99, readdata3 draws the starts as usual.
  if (p.simulate == 1) p.startloc.assign(p.nchains, p.simloc);

  HAPFINE_TRY(r.rest_of_label_line(L::kFlipAll));
  HAPFINE_TRY(read_flag(r, L::kFlipAll, p.flipall));
  return Status::ok();
}

// Reads the step sizes, run lengths, output switches and histogram settings. These items draw no
// random numbers.
Status read_run_items(ItemReader& r, RunInput& run) {
  ParameterSet& p = run.pset;
  HAPFINE_TRY(r.label(I::kAdjustment));
  std::vector<double> levels;
  HAPFINE_TRY(r.list(L::kAdjustment, initial_of(I::kBurnin), levels, [](double v, std::size_t) {
    return must_be(v >= 0, quoted("The number of ", L::kAdjustment, " should be non-negative."));
  }));
  HAPFINE_TRY(count_must_be(r, levels.size(), 5, quoted("You should have 5 numbers for ", L::kAdjustment, "."),
                            "the step sizes of the tree, recdist, ancestral and internal states, alleles",
                            kExitMinusOne));
  // The count check above guarantees exactly five levels, so the copy fills adjlevel without
  // running past it.
  std::copy(levels.begin(), levels.end(), p.adjlevel.begin());

  HAPFINE_TRY(r.rest_of_label_line(L::kBurnin));
  HAPFINE_TRY(r.value(L::kBurnin, p.burnin));
  HAPFINE_TRY(must_be(p.burnin >= 1, q(L::kBurnin, " should be positive integer.")));

  HAPFINE_TRY(r.label(I::kIterations));
  HAPFINE_TRY(r.value(L::kIterations, p.iterations));
  HAPFINE_TRY(must_be(p.iterations >= 1, q(L::kIterations, " should be positive integer.")));
  // Written as a subtraction so that the test itself cannot overflow; burnin is at least 1 by now.
  // With a burn-in of 1000, at most 2147482647 iterations are accepted, and the total still fits
  // an int.
  HAPFINE_TRY(must_be(p.iterations <= INT_MAX - p.burnin,
                      quoted("", L::kBurnin, quoted(" and ", L::kIterations, " together should be below 2147483648."))));

  HAPFINE_TRY(r.label(I::kUpdates));
  std::vector<int> updates;
  HAPFINE_TRY(r.list(L::kUpdates, initial_of(I::kHistogramBars), updates, [](int v, std::size_t) {
    return must_be(v >= 0, "The numbers for \"Screen update and file update ...\" should be non-negative integers.");
  }));
  HAPFINE_TRY(count_must_be(r, updates.size(), 5, quoted("You should have 5 numbers for ", L::kUpdates, "."),
                            "the screen and file updates and three flags"));
  p.screenupdate = updates[0];
  p.fileupdate = updates[1];
  p.storeprops = updates[2];
  p.storehaps = updates[3];
  p.storeindhaps = updates[4];
  // The list check lets 0 through because the three flags may be 0; the two update intervals need
  // this stricter test.
  HAPFINE_TRY(must_be(p.screenupdate > 0 && p.fileupdate > 0,
                      "The screen and file updates for \"Screen update and file update ...\" should be positive integers."));
  // storeindhaps is limited to 0 or 1, whereas storeprops and storehaps may be any non-negative
  // number.
  HAPFINE_TRY(must_be(p.storeindhaps <= 1,
                      "The individual haplotypes flag for \"Screen update and file update ...\" should be 0 or 1."));

  HAPFINE_TRY(r.rest_of_label_line(L::kHistogramBars));
  HAPFINE_TRY(r.value(L::kHistogramBars, p.histbars));
  HAPFINE_TRY(must_be(p.histbars >= 1, q(L::kHistogramBars, " should be positive integer.")));

  HAPFINE_TRY(r.label(I::kAlpha));
  HAPFINE_TRY(r.value(L::kAlpha, p.alpha));
  HAPFINE_TRY(must_be(p.alpha > 0 && p.alpha <= 1, q(L::kAlpha, " should be positive and less than 1.")));
  return Status::ok();
}

// Reads the age, its boundaries and the star flag. It needs iterage and nchains from
// read_model_items, and `rng` seeded by the header items, since random ages are drawn here.
Status read_age_items(ItemReader& r, RunInput& run, RandomStream& rng) {
  ParameterSet& p = run.pset;
  HAPFINE_TRY(r.label(I::kMutationAge));
  double age = 0;
  HAPFINE_TRY(r.value(L::kMutationAge, age));
  HAPFINE_TRY(must_be(age > 0 || age == -99, q(L::kMutationAge, " should be positive or -99(random).")));
  // A random age is drawn between the age boundaries, and those are used only when the age is
  // iterated, so -99 without iteration has no range to draw from.
  if (age == -99 && p.iterage != 1) {
    return r.at_number(
        Status::error(kExitFailure, q(L::kMutationAge, " of -99 (random) needs the mutation age to be iterated.")),
        "a positive age, since the age is not iterated (the second number of " + q(L::kIterate, ")"));
  }
  p.mutage.assign(p.nchains, age);

  HAPFINE_TRY(r.label(I::kAgeBoundaries));
  // The item's label is required in both cases, but its numbers are stored only when the age is
  // iterated.
  if (p.iterage == 1) {
    std::vector<double> bounds;
    HAPFINE_TRY(r.list(L::kAgeBoundaries, initial_of(I::kStar), bounds, [](double v, std::size_t) {
      return must_be(v >= 0, q(L::kAgeBoundaries, " should be a non-negative integer."));
    }));
    HAPFINE_TRY(count_must_be(r, bounds.size(), 2, quoted("You should have 2 numbers for ", L::kAgeBoundaries, "."),
                              "the low and the high age"));
    HAPFINE_TRY(must_be(bounds[0] < bounds[1], q(L::kAgeBoundaries, ": the first number should be less than the second one.")));
    p.agelow = bounds[0];
    p.agehigh = bounds[1];
  } else {
    // The search goes to the initial of the star label, which leaves the scanner where the list in
    // the other branch would, so both continue at the same rest_of_label_line. Failure means that
    // the input ended first.
    if (!r.scanner().eat_white(input_item(I::kStar).initial)) {
      return ItemReader::ended_while_reading(L::kAgeBoundaries)
          .with_diagnostic(r.at_end_of_file(quoted("the label ", L::kStar, "")));
    }
    // The age is positive here, because -99 was refused above when the age is not iterated. The
    // interval shrinks to that one value.
    p.agelow = p.agehigh = p.mutage[0];
  }
  // Looking at the first chain is enough, as each chain was given the same age.
  if (p.mutage[0] == -99) {
    // Takes one draw per chain, in chain order. These draws come before those of the starting
    // locations in readdata3, so moving them changes the results of a run with a fixed seed.
    for (int c = 0; c < p.nchains; ++c) {
      const double u = ran1(rng);
      const double width = p.agehigh - p.agelow;
      // Starting ages stay within 100 of the low boundary even when the interval is wider.
      // Boundaries 50 and 1000 with u = 0.5 give 100, not 525; boundaries 10 and 60 give 35.
      p.mutage[c] = width < 100 ? p.agelow + u * width : p.agelow + u * 100;
    }
  }

  HAPFINE_TRY(r.rest_of_label_line(L::kStar));
  HAPFINE_TRY(r.value(L::kStar, p.star));
  HAPFINE_TRY(must_be(p.star == 0 || p.star == 1, q(L::kStar, " should be 0(no) or 1(yes).")));
  return Status::ok();
}

// The values of "Loci for the root", kept as read until the allele ranges are known, and
// where each began, for the diagnostic of a value outside them.
Status read_root_loci(ItemReader& r, const ParameterSet& p, std::vector<double>& root,
                      std::vector<std::size_t>& where) {
  HAPFINE_TRY(r.label(I::kRootLoci));
  where.clear();
  // The disease table's label ends the list, and so does any line that begins with an F.
  constexpr char ends[] = {input_item(I::kPatients).initial, 'F'};
  // The callback runs as each value is read, so `where` gains one position per value and stays
  // parallel to `root`; store_root_loci uses the same index for both.
  HAPFINE_TRY(r.list(L::kRootLoci, std::string_view(ends, 2), root, [&](double v, std::size_t) {
    where.push_back(r.scanner().last_number_start());
    return must_be(v >= 0, q(L::kRootLoci, " should be positive integer."));
  }));
  // A match with nloci is what lets store_root_loci index both vectors by locus without a test of
  // its own.
  return count_must_be(r, root.size(), static_cast<std::size_t>(p.nloci),
                       quoted("You should have #loci for ", L::kRootLoci, "."), "one allele for each marker");
}

// The ancestral haplotype of the input is used as it stands unless generation draws one, so
// it must then name an allele of each locus; in any case it must lie inside the tables.
Status store_root_loci(ItemReader& r, const std::vector<double>& root, const std::vector<std::size_t>& where,
                       RunInput& run) {
  ParameterSet& p = run.pset;
  // An ancestral haplotype is drawn later only if it is iterated and no old state is read. In that
  // case a 0 in the input is accepted as a placeholder.
  const bool drawn = p.iterancestral != 0 && p.readold == 0;
  for (int l = 0; l < p.nloci; ++l) {
    const double v = root[l];
    // The values are doubles that are truncated when stored, so the bounds are set by the result.
    // With a largest label of 4, 4.7 passes and becomes 4, while 5 is refused; 0.5 would become 0,
    // so it is refused unless the haplotype is drawn.
    if (v >= run.maxall[l] + 1 || (!drawn && v < 1)) {
      const std::string range = "marker " + std::to_string(l + 1) + " (1 to " + std::to_string(run.maxall[l]) + ")";
      return r.found(Status::error(kExitFailure, q(L::kRootLoci, ": " + format_general(v, 6) + " is not an allele of " +
                                                                     range + ".")),
                     where[l], r.scanner().word_at(where[l]), "an allele of " + range);
    }
    p.roothap[0][l] = static_cast<int>(v);
  }
  // The first chain's haplotype is copied to the others, so each chain owns a row it can change.
  for (int c = 1; c < p.nchains; ++c) p.roothap[c] = p.roothap[0];
  return Status::ok();
}

// Runs the sections in the order of the file. Each step returns at the first error, and the
// scanner moves forward through them, so a section cannot be moved without moving it in the input
// format too.
Status read_all_items(ItemReader& r, RunInput& run, RandomStream& rng, std::int32_t seed_override) {
  ParameterSet& p = run.pset;
  HAPFINE_TRY(read_header_items(r, run, rng, seed_override));

  HAPFINE_TRY(r.label(I::kNormalPop));
  // Sized by nloci, which the header items have checked. The counts live until the end of this
  // function, where the frequency tables are derived from them.
  AlleleCounts counts(p.nloci);
  HAPFINE_TRY(read_normal_table(r, p.nloci, counts, run.maxall));
  HAPFINE_TRY(read_map(r, p.nloci, p.mapdist, run.warnings));
  // Consumes the label that ends the map, so read_model_items can begin with its value.
  HAPFINE_TRY(r.rest_of_label_line(L::kRunSimulation));

  HAPFINE_TRY(read_model_items(r, run));
  // Comes after the model items so that `p` already holds their iteration flags and chain count.
  HAPFINE_TRY(check_fixed_frequencies(r, counts, p));
  HAPFINE_TRY(read_run_items(r, run));
  HAPFINE_TRY(read_age_items(r, run, rng));

  std::vector<double> root;
  std::vector<std::size_t> root_where;
  // The root alleles precede the disease table in the input, but their check needs run.maxall,
  // which is also handed to the disease table's reader. They are therefore held as doubles and
  // stored two steps later.
  HAPFINE_TRY(read_root_loci(r, p, root, root_where));
  HAPFINE_TRY(read_disease_table(r, p, run.casetable, run.maxall));
  HAPFINE_TRY(store_root_loci(r, root, root_where, run));

  HAPFINE_TRY(r.rest_of_label_line(L::kUseSequence));
  HAPFINE_TRY(read_flag(r, L::kUseSequence, p.useseq));
  // The weights and segments are read only when the flag is 1; otherwise numsegs keeps its initial
  // value.
  if (p.useseq == 1) HAPFINE_TRY(read_sequence_weights(r, run));

  // Left to the end because it works from the normal counts together with what the whole input has
  // put in `run`. Its status is the result of the reading.
  return derive_allele_tables(counts, run);
}

}  // namespace

// Parses the input, draws random starting locations, writes the log header and then looks for
// missing alleles. A refused input returns before the draws and the header, though `run` may
// already be partly filled.
Status readdata3(Scanner& in, TextOut& log, TextOut& screen, RandomStream& rng, RunInput& run,
                 const ReadOptions& options) {
  ItemReader reader(in, options.source_name);
  // Wrapping the whole read in one call to located lets the sections return plain statuses without
  // dealing with the place in the input themselves.
  Status read = reader.located(read_all_items(reader, run, rng, options.seed));
  if (!read.is_ok()) {
    run.warnings.clear();  // a refused input gets its diagnostic only
    return read;
  }

  ParameterSet& p = run.pset;
  // Must be noted before the loop below overwrites the -99. The first chain stands for the rest,
  // as they share one starting value.
  const bool random_start = p.startloc[0] == -99;
  if (random_start) {
    // One uniform draw per chain, stretched over the interval: boundaries 0.2 and 0.6 with a draw
    // of 0.5 give 0.4.
    for (int c = 0; c < p.nchains; ++c) p.startloc[c] = p.lowbound + ran1(rng) * (p.highbound - p.lowbound);
  }
  // Written after the draws and the derived tables, since the header prints the frequencies and
  // drawn ages as they now stand.
  write_log_header(run, random_start, log);
  // A label that occurs nowhere is only a warning: the run goes on.
  check_missing_alleles(run, screen);
  // The gaps are counted separately from the screen report, so that run.warnings gets a single
  // summary line however many labels are missing.
  const MissingLabels missing = count_missing_alleles(run);
  if (missing.count > 0) {
    const bool one = missing.count == 1;
    run.warnings.push_back(warning_line(
        options.source_name, std::to_string(missing.count) + (one ? " allele label occurs" : " allele labels occur") +
                                 " nowhere (largest label " + std::to_string(missing.largest) +
                                 "); recode the alleles 1..k, e.g. with hapfine-prepare"));
  }
  return Status::ok();
}

}  // namespace hapfine
