// The data tables of the input file and the tables derived from them.
#include "input/tables.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

#include "base/memory.h"
#include "input/reader.h"

namespace hapfine {

namespace {

// A zero is an error rather than an unknown allele, because unknown alleles are written as
// negative numbers. Both table readers test for it before they use a label.
Status zero_allele(const ItemReader& reader) {
  return reader.at_number(Status::error(kExitFailure, "0's are not allowed as input alleles, please recode"),
                          "an allele label from 1 to 498 (or a negative number for an unknown allele)");
}

Status label_too_large(const ItemReader& reader, std::string_view table) {
  return reader.at_number(
      Status::error(kExitFailure, quoted("Allele labels above 498 are not supported in ", table, ".")),
      "an allele label from 1 to 498");
}

// Skips blanks, tabs and carriage returns; true when a line end (or the end of the text)
// follows, which is then left unread.
bool at_line_end(Scanner& in) {
  while (in.peek() == ' ' || in.peek() == '\t' || in.peek() == '\r') in.get();
  // Only the line end is left in place. The caller needs to see it to close the row, and its own
  // skip_space then moves past it and past blank lines.
  return in.peek() == '\n' || in.peek() == Scanner::kEnd;
}

// Adds the allele of one normal-population cell to the counts.
Status count_normal_allele(const ItemReader& reader, double label, double count, int locus, AlleleCounts& counts) {
  if (label == 0) return zero_allele(reader);
  if (label < 0) return Status::ok();  // an unknown allele is never counted
  // The limit is tested on the double, before the cast, because converting a double outside the
  // range of int is undefined. It also keeps labels out of row 499, which holds the totals.
  if (label >= kLargestAlleleLabel + 1) return label_too_large(reader, labels::kNormalPop);
  const int a = static_cast<int>(label);
  // This is raised even when the row's count is 0. Such a label does not reach maxall, yet
  // derive_allele_tables still makes a row for it.
  counts.largest_label = std::max(counts.largest_label, a);
  counts(a, locus) += count;
  // The cells are doubles, so a sum just past INT_MAX is still held exactly and can be caught
  // here. derive_allele_tables later casts each cell to int and relies on this bound.
  if (counts(a, locus) > INT_MAX) {
    return Status::error(kExitFailure,
                         quoted("The counts of ", labels::kNormalPop, " add up to more than 2147483647 for one allele."));
  }
  return Status::ok();
}

// -99 ends the normal-population table only where nothing but the map label follows it: a
// row after it would be dropped unread.
Status end_marker_ends_table(ItemReader& reader) {
  Scanner& in = reader.scanner();
  in.skip_space();
  const std::size_t next = in.position();
  const int c = in.get();
  if (c == Scanner::kEnd) {
    return ItemReader::ended_while_reading(labels::kNormalPop)
        .with_diagnostic(reader.at_end_of_file(quoted("the label ", labels::kMapDistance, "")));
  }
  // The initial stays consumed, just as when the table ends without -99, so read_map can go on
  // with the rest of the label line in both cases.
  if (upper(c) == input_item(InputItem::kMapDistance).initial) return Status::ok();
  return reader.found(
      Status::error(kExitFailure, quoted("", labels::kNormalPop,
                                         ": -99 ends the table, but more of it follows before " +
                                             quoted("", labels::kMapDistance, "."))),
      next, in.line_text(next), quoted("the label ", labels::kMapDistance, " after the -99 that ends the table"));
}

}  // namespace

Status check_fixed_frequencies(const ItemReader& reader, const AlleleCounts& counts, const ParameterSet& pset) {
  // Sampled frequencies need no counted allele, since apply_frequency_floor gives them a uniform
  // start.
  if (pset.iterfreq != 0) return Status::ok();
  int uncounted = 0;
  int first = -1;
  for (int l = 0; l < pset.nloci; ++l) {
    // The totals row is filled at the end of read_normal_table, so this check has to come after
    // it. A total of 0 also arises when rows exist but have a count of 0 or hold only unknown
    // alleles for the marker.
    if (counts(AlleleCounts::kTotalRow, l) > 0) continue;
    ++uncounted;
    if (first < 0) first = l;
  }
  if (uncounted == 0) return Status::ok();
  const bool empty = uncounted == pset.nloci;
  const std::string marker = "marker " + std::to_string(first + 1);
  const std::string message = quoted("", labels::kNormalPop,
                                     (empty ? " is empty" : " counts no allele of " + marker) +
                                         std::string(", but the allele frequencies are fixed and are taken from it."));
  return reader.found_described(
      Status::error(kExitFailure, message), counts.table_start,
      empty ? "an empty table" : "no counted allele of " + marker,
      "the normal population's haplotypes, or the allele frequencies sampled (the fourth number of " +
          quoted("", labels::kIterate, " 1)"));
}

// Reads number by number and uses on_line as the column: 0 is the row's count, 1 to nloci are the
// alleles of that haplotype, each adding the count to its cell. With two markers, the row "12 1 3"
// adds 12 to label 1 of locus 0 and 12 to label 3 of locus 1. A line end closes the row, and the
// next character decides whether another row follows.
Status read_normal_table(ItemReader& reader, int nloci, AlleleCounts& counts, std::vector<int>& maxall) {
  Scanner& in = reader.scanner();
  const auto label = labels::kNormalPop;
  long long numbers = 0;
  long long lines = 0;
  int on_line = 0;
  double count = 0;
  in.skip_space();
  counts.table_start = in.position();
  reader.reading_list(true);
  for (;;) {
    double x = 0;
    HAPFINE_TRY(reader.value(label, x));
    // Tested before the column is looked at, so -99 is never taken as a count or as an unknown
    // allele.
    if (x == -99) {
      HAPFINE_TRY(end_marker_ends_table(reader));
      break;
    }
    if (on_line == 0) {
      // The upper bound is 2 to the power 31, so whatever passes fits an int after the cast below
      // drops its fraction: 2.7 becomes 2.
      if (x < 0 || x >= 2147483648.0) {
        return Status::error(kExitFailure, quoted("The counts of ", label, " should be non-negative integers."));
      }
      count = static_cast<double>(static_cast<int>(x));
    } else if (on_line <= nloci) {
      // Values beyond the last locus are not counted, but on_line and numbers still advance, so
      // the column check at the line end refuses the row.
      HAPFINE_TRY(count_normal_allele(reader, x, count, on_line - 1, counts));
    }
    ++on_line;
    ++numbers;
    if (!at_line_end(in)) continue;
    ++lines;
    const int values = on_line;
    on_line = 0;
    // Every earlier line has passed this same test, so a mismatch belongs to the line just read.
    // With three markers, two lines must give 8 numbers; a second line of only three values gives
    // 7 and is refused.
    if (numbers != lines * (nloci + 1)) {
      return reader.wrong_count(
          Status::error(kExitFailure, quoted("", label, " should have #loci+1 columns.")), in.position(),
          static_cast<std::size_t>(values),
          std::to_string(nloci + 1) + ": a count and " + std::to_string(nloci) + (nloci == 1 ? " allele" : " alleles"));
    }
    in.skip_space();
    const int c = in.get();
    if (c == Scanner::kEnd) {
      return ItemReader::ended_while_reading(label).with_diagnostic(
          reader.at_end_of_file(quoted("the label ", labels::kMapDistance, "")));
    }
    // The character after the row is either the initial of the map label, which stays consumed for
    // read_map, or the start of the next row, which is put back.
    if (upper(c) == input_item(InputItem::kMapDistance).initial) break;
    in.unget(c);
  }
  reader.reading_list(false);

  maxall.assign(nloci, 0);
  for (int l = 0; l < nloci; ++l) {
    for (int a = 1; a <= kLargestAlleleLabel; ++a) {
      // Labels are visited in rising order, so the last hit is the largest: counts for labels 2
      // and 5 give 5. A locus without counts stays at 0 until read_disease_table raises it.
      if (counts(a, l) > 0) maxall[l] = a;
    }
    double total = 0;
    // Unknown alleles were never added, so the totals can differ from marker to marker. Each is
    // the divisor for its own marker's frequencies.
    for (int a = 0; a < AlleleCounts::kTotalRow; ++a) total += counts(a, l);
    counts(AlleleCounts::kTotalRow, l) = total;
  }
  return Status::ok();
}

Status read_map(ItemReader& reader, int nloci, std::vector<double>& mapdist, std::vector<std::string>& warnings) {
  const auto label = labels::kMapDistance;
  HAPFINE_TRY(reader.rest_of_label_line(label));
  std::vector<double> values;
  HAPFINE_TRY(reader.list(label, initial_of(InputItem::kRunSimulation), values, [&](double v, std::size_t index) {
    // Written as a negated "greater than" so that equal neighbours are refused too: 0, 0.01, 0.01
    // fails at the third value.
    if (index > 0 && !(v > values[index - 1])) {
      return Status::error(kExitFailure, quoted("The numbers of ", label, " should be increasing"));
    }
    return Status::ok();
  }));
  // The number of values is checked before values[0] is read, so with at least one marker the list
  // is known not to be empty there.
  if (values.size() != static_cast<std::size_t>(nloci)) {
    return reader.wrong_count(Status::error(kExitFailure, quoted("", label, " should have #loci entries")),
                              reader.list_start(), values.size(),
                              std::to_string(nloci) + ": one position for each marker");
  }
  if (values[0] != 0) {
    return reader.found(Status::error(kExitFailure, quoted("", label, " should start at 0.")), reader.list_start(),
                        reader.scanner().word_at(reader.list_start()), "0 for the first marker");
  }
  // Morgans: a map of a few centimorgans spans a few hundredths.
  const double span = values.back() - values.front();
  // A suspicious map only adds a warning and is still accepted. Positions 0 to 2.5 give a span of
  // 2.5 and are reported; 0 to 0.03 pass silently.
  if (span > 0.5 || *std::max_element(values.begin(), values.end()) > 1) {
    warnings.push_back(reader.at(reader.list_start(), "warning: the map spans " + format_general(span, 6) +
                                                          " Morgans: are these centimorgans or base pairs? hapfine "
                                                          "wants Morgans."));
  }
  // Markers are numbered from 1 in mapdist, so there is one slot more than there are markers and
  // slot 0 holds 0.
  mapdist.assign(nloci + 1, 0.0);
  std::copy(values.begin(), values.end(), mapdist.begin() + 1);
  return Status::ok();
}

namespace {

Status wrong_disease_columns(const ItemReader& reader, const ParameterSet& pset, std::size_t values) {
  Status error =
      Status::error(kExitFailure,
                    " You should have #loci+1 columns for \"Patient haplo- or genotypes:\" if data as genotype is 0 "
                    "or #loci column if data as genotype is 1.");
  const int L = pset.nloci;
  const std::string markers = std::to_string(L) + (L == 1 ? " marker" : " markers");
  const std::string expected =
      pset.genotypes ? std::to_string(2 * L) + ": two alleles for each of " + markers
                     : std::to_string(L + 1) + ": a count and " + std::to_string(L) + (L == 1 ? " allele" : " alleles");
  return reader.wrong_count(error, reader.scanner().position(), values, expected);
}

// The characters that may separate the two alleles of a genotype, besides white space.
constexpr std::string_view kGenotypeSeparators = ",/\\";

bool is_blank(int c) { return c == ' ' || c == '\t'; }
bool is_genotype_separator(int c) {
  return is_blank(c) || kGenotypeSeparators.find(static_cast<char>(c)) != std::string_view::npos;
}

// A genotype written with a "-" between its alleles reads as an allele and a second, negative
// (unknown) one; it is refused with a message of its own.
Status unreadable_genotype(const ItemReader& reader, Status unreadable) {
  const Scanner& in = reader.scanner();
  const std::string token = in.word_at(in.position());
  if (token.empty()) return unreadable;
  std::size_t p = token[0] == '-' || token[0] == '+' ? 1 : 0;
  const std::size_t digits = p;
  while (p < token.size() && token[p] >= '0' && token[p] <= '9') ++p;
  // Only an optional sign, at least one digit and then a "-" get the special message. "1-2" and
  // "-1-2" match, while "1/x" or "abc" keep the reader's own error.
  if (p == digits || p >= token.size() || token[p] != '-') return unreadable;
  const std::string message = quoted("The genotype \"" + token + "\" of ", labels::kPatients,
                                     " should separate its two alleles with /, \",\" or \\ (a \"-\" is the sign of "
                                     "an unknown allele).");
  return reader.found(Status::error(kExitFailure, message), in.position(), token,
                      "two alleles separated by /, \",\" or \\, as in 1/2 (or 1/-1 with an unknown allele)");
}

// The lines of the disease table as read: the first `keep` of them, how many there were and
// where the first line after those kept began.
struct DiseaseLines {
  std::vector<std::vector<int>> kept;
  long long count = 0;
  // Set only when a line beyond the kept ones is begun, so it has meaning only if count is larger
  // than keep.
  std::size_t first_unkept = 0;
};

// Reads the lines of the disease table, keeping the first `keep` of them.
Status read_disease_lines(ItemReader& reader, const ParameterSet& pset, std::size_t keep, DiseaseLines& lines) {
  // Every line is checked in full, including those past `keep`, which are counted but not stored.
  // The caller can then report the true number of lines while the memory stays bounded.
  Scanner& in = reader.scanner();
  const auto label = labels::kPatients;
  const int L = pset.nloci;
  const bool genotypes = pset.genotypes != 0;
  const int per_line = genotypes ? 2 * L : L + 1;
  std::vector<int> line;
  std::size_t values = 0;
  lines.count = 0;
  reader.reading_list(true);
  for (;;) {
    int v = 0;
    Status read = reader.value(label, v, genotypes ? kGenotypeSeparators : std::string_view());
    if (!read.is_ok()) return genotypes ? unreadable_genotype(reader, std::move(read)) : read;
    // The count is still that of the finished lines, so with a keep of 10 this holds at the first
    // value of the eleventh line.
    if (values == 0 && static_cast<std::size_t>(lines.count) == keep) lines.first_unkept = in.last_number_start();
    ++values;
    // Haplotype rows start with a count, which must be at least 1 and has no label limit. Genotype
    // rows hold alleles from the first column on.
    const bool is_count = !genotypes && line.empty();
    if (is_count && v < 1) {
      return Status::error(kExitFailure,
                           quoted("The numbers in the first column of ", label, " should be positive integers."));
    }
    // Negative values pass this test and the next and are stored as they are, as unknown alleles.
    if (!is_count && v == 0) return zero_allele(reader);
    if (!is_count && v > kLargestAlleleLabel) return label_too_large(reader, label);
    // The line grows to one value more than allowed, which is enough to fail the size test below
    // without storing an overlong line. With three markers in haplotype form, a line of 50 values
    // stops at 5 stored, while `values` reaches 50 for the message.
    if (line.size() <= static_cast<std::size_t>(per_line)) line.push_back(v);
    while (genotypes ? is_genotype_separator(in.peek()) : is_blank(in.peek())) in.get();
    if (in.peek() != '\n' && in.peek() != Scanner::kEnd) continue;

    if (line.size() != static_cast<std::size_t>(per_line)) return wrong_disease_columns(reader, pset, values);
    if (static_cast<std::size_t>(lines.count) < keep) lines.kept.push_back(line);
    ++lines.count;
    line.clear();
    values = 0;
    in.skip_space();
    const int c = in.get();
    if (c == Scanner::kEnd) {
      return Status::error(kExitFailure,
                           quoted("The input file ended while looking for the label ", labels::kUseSequence, "."))
          .with_diagnostic(reader.at_end_of_file(quoted("the label ", labels::kUseSequence, "")));
    }
    // The initial is consumed here, so the next reader starts inside the "Use sequence weights"
    // label.
    if (upper(c) == input_item(InputItem::kUseSequence).initial) {
      reader.reading_list(false);
      return Status::ok();
    }
    in.unget(c);
  }
}

}  // namespace

Status read_disease_table(ItemReader& reader, const ParameterSet& pset, CaseTable& casetable,
                          std::vector<int>& maxall) {
  const auto label = labels::kPatients;
  HAPFINE_TRY(reader.rest_of_label_line(label));
  reader.scanner().skip_space();
  const std::size_t table_start = reader.scanner().position();
  const int L = pset.nloci;
  const bool haplotypes = pset.genotypes == 0;
  // With a genetic model of 0 each individual has one chromosome, otherwise two: 40 chromosomes
  // mean 40 or 20 expected genotype lines.
  const long long individuals = pset.geneticmodel == 0 ? pset.nchrom : pset.nchrom / 2;
  const std::size_t keep = haplotypes ? static_cast<std::size_t>(pset.nchrom) + 1 : individuals;

  DiseaseLines read;
  HAPFINE_TRY(read_disease_lines(reader, pset, keep, read));
  const std::vector<std::vector<int>>& lines = read.kept;
  const long long line_count = read.count;

  std::size_t rows = 0;
  if (haplotypes) {
    const std::string chromosomes = std::to_string(pset.nchrom) + " (\"" + std::string(labels::kChromosomes) + "\")";
    // This must come before the sum. Only nchrom + 1 lines are kept, so the sum covers the whole
    // table only once the row count is known to be within nchrom. As every row counts at least 1,
    // a table with more rows could not add up to nchrom anyway.
    if (line_count > pset.nchrom) {
      return reader.found_described(
          Status::error(kExitFailure, quoted("The rows of ", label, " should less than # chromosomes.")), table_start,
          std::to_string(line_count) + " rows", "at most " + chromosomes);
    }
    long long sum = 0;
    for (const auto& line : lines) sum += line[0];
    if (sum != pset.nchrom) {
      return reader.found_described(Status::error(kExitFailure, quoted("The sum of the numbers in the first column of ",
                                                                       label, " should equal to the # chromosomes.")),
                                    table_start, "counts that add up to " + std::to_string(sum), chromosomes);
    }
    // In a simulation the haplotype table is still read and checked, but no row of it enters the
    // case table or maxall.
    rows = pset.simulate ? 0 : lines.size();
  } else {
    // A line too many is as likely a miscount of "# chromosomes" as a stray line: neither
    // is dropped unseen.
    if (line_count != individuals) {
      // With too few lines the message points at the start of the table; with too many it points
      // at the first line beyond the expected number.
      return reader.found_described(
          Status::error(kExitFailure, quoted("", label, " should have one line for every individual.")),
          line_count < individuals ? table_start : read.first_unkept,
          std::to_string(line_count) + (line_count == 1 ? " line" : " lines"),
          std::to_string(individuals) + ": one for every individual");
    }
    rows = static_cast<std::size_t>(individuals);
  }
  // Has to precede the copy below, which writes one case-table row for each line.
  if (rows > static_cast<std::size_t>(kCaseRows)) {
    return Status::error(kExitFailure, quoted("", label, " should have at most 1000 rows."));
  }

  for (std::size_t r = 0; r < rows; ++r) {
    const auto& line = lines[r];
    // The columns are kept as read. Haplotype rows have the count in column 0 and marker l (from
    // 0) in column l + 1; genotype rows have its two alleles in columns 2l and 2l + 1.
    for (std::size_t k = 0; k < line.size(); ++k) casetable(static_cast<int>(r), static_cast<int>(k)) = line[k];
    for (int l = 0; l < L; ++l) {
      if (haplotypes) {
        maxall[l] = std::max(maxall[l], line[l + 1]);
      } else {
        maxall[l] = std::max({maxall[l], line[2 * l], line[2 * l + 1]});
      }
    }
  }
  // Unknown alleles are negative and cannot raise maxall, so a marker can still be at 0 here.
  // apply_frequency_floor divides by maxall and needs at least one label.
  for (int l = 0; l < L; ++l) {
    if (maxall[l] < 1) {
      return reader.found_described(
          Status::error(kExitFailure, "Marker " + std::to_string(l + 1) +
                                          " has no allele label in the normal population or the "
                                          "disease data."),
          table_start, "no allele label of marker " + std::to_string(l + 1),
          "one in the normal population or the disease data");
    }
  }
  return Status::ok();
}

namespace {

// The 0.001 floor of the starting frequencies of one locus of one chain.
void apply_frequency_floor(FrequencyTable& f, int locus, int maxall, bool iterfreq) {
  constexpr double kFloor = 0.001;
  int k = 0;
  if (!iterfreq) {
    for (int a = 1; a <= maxall; ++a) {
      if (f(a, locus) < kFloor) ++k;
    }
    for (int a = 1; a <= maxall; ++a) {
      double& v = f(a, locus);
      // k is complete before this loop starts, since each remaining value gives up the share k *
      // 0.001 of itself.
      v = v < kFloor ? kFloor : v - k * v * kFloor;
    }
    return;
  }
  for (int a = 1; a <= maxall; ++a) {
    double& v = f(a, locus);
    if (v < kFloor) {
      ++k;
    } else {
      v = 1.0 / maxall;  // a frequency that is not a number also lands here
    }
  }
  const double g = 1.0 / (maxall - k);
  for (int a = 1; a <= maxall; ++a) {
    double& v = f(a, locus);
    // The second pass recognises the rare labels by their untouched values. That works because 1 /
    // maxall stays above the floor: even 498 labels give about 0.002.
    if (v < kFloor) {
      v = kFloor;
    } else if (k > 0) {
      // With four labels, one of them rare, g is 1/3 and the other three get 1/3 - 0.001/3 =
      // 0.333, so that 3 * 0.333 + 0.001 = 1. When no label is rare the values stay at 1 / maxall.
      v = g - k * g * kFloor;
    }
  }
}

}  // namespace

Status check_frequency_memory(const ParameterSet& pset, int alleles, double available) {
  if (available < 0) return Status::ok();
  // The first factor is cast to double, so the whole product is computed in floating point and
  // cannot overflow an int. Ten chains, 21 label rows and 5 loci at 8 bytes take 8400 bytes.
  const double bytes = static_cast<double>(pset.nchains) * alleles * pset.nloci * sizeof(double);
  if (bytes <= available) return Status::ok();
  return Status::error(kExitFailure,
                       "The run needs " + megabytes(bytes) + " of memory for the allele frequencies of its " +
                           std::to_string(pset.nchains) + " chains (\"Simulation runs\"), more than the " +
                           megabytes(available) + " available.");
}

Status derive_allele_tables(const AlleleCounts& counts, RunInput& run) {
  ParameterSet& pset = run.pset;
  const int L = pset.nloci;
  // Combines both tables: largest_label comes from the normal population, and maxall already
  // includes the disease data, so read_disease_table has to run first.
  int maxallele = counts.largest_label;
  for (int m : run.maxall) maxallele = std::max(maxallele, m);
  run.maxallele = maxallele;
  // Asked before the tables below are allocated, so a run that is too large ends with a message
  // rather than a failed allocation.
  HAPFINE_TRY(check_frequency_memory(pset, maxallele + 1, available_memory()));

  // Rows are indexed by the label itself, so row 0 exists as well and the table has one row more
  // than the largest label.
  run.normmat.nalleles = maxallele + 1;
  run.normmat.nloci = L;
  run.normmat.values.assign(static_cast<std::size_t>(maxallele + 1) * L, 0);
  FrequencyTable start(maxallele + 1, L);
  for (int a = 0; a <= maxallele; ++a) {
    for (int l = 0; l < L; ++l) {
      run.normmat(a, l) = static_cast<int>(counts(a, l));
      // A marker without counted alleles gives 0/0 here. With sampled frequencies the floor
      // replaces it by 1 / maxall; with fixed ones check_fixed_frequencies is there to refuse such
      // a marker.
      start(a, l) = counts(a, l) / counts(AlleleCounts::kTotalRow, l);
    }
  }
  // Every chain starts from its own copy of the same table, so the floor is applied to each copy
  // in turn.
  pset.freqs.assign(pset.nchains, start);
  for (auto& f : pset.freqs) {
    for (int l = 0; l < L; ++l) apply_frequency_floor(f, l, run.maxall[l], pset.iterfreq != 0);
  }
  return Status::ok();
}

namespace {

// Whether label `a` of marker `l` (from 1) occurs in either table.
bool label_seen(const RunInput& run, int a, int l) {
  const ParameterSet& pset = run.pset;
  bool seen = run.normmat(a, l - 1) >= 1;
  for (int r = 0; r < kCaseRows && !seen; ++r) {
    // As l counts from 1, marker 2 is in columns 2 and 3 of a genotype row, and in column 2 of a
    // haplotype row, where column 0 is the count.
    seen = pset.genotypes ? (run.casetable(r, 2 * l - 2) == a || run.casetable(r, 2 * l - 1) == a)
                          : run.casetable(r, l) == a;
  }
  return seen;
}

}  // namespace

MissingLabels count_missing_alleles(const RunInput& run) {
  MissingLabels missing;
  for (int l = 1; l <= run.pset.nloci; ++l) {
    missing.largest = std::max(missing.largest, run.maxall[l - 1]);
    // Uses the same label range and the same test as check_missing_alleles, so the two agree. If a
    // marker shows only labels 1, 2 and 4, its maxall is 4 and label 3 adds one.
    for (int a = 1; a <= run.maxall[l - 1]; ++a) missing.count += label_seen(run, a, l) ? 0 : 1;
  }
  return missing;
}

bool check_missing_alleles(const RunInput& run, TextOut& screen) {
  const ParameterSet& pset = run.pset;
  bool all_present = true;
  for (int l = 1; l <= pset.nloci; ++l) {
    for (int a = 1; a <= run.maxall[l - 1]; ++a) {
      // The loop goes on after a missing label, so one run lists every gap in the input rather
      // than only the first.
      if (label_seen(run, a, l)) continue;
      screen << "\a\a";
      screen.flush();
      screen << "Missing allele labelled " << a << " from marker " << l << "\nFix input file\n";
      all_present = false;
    }
  }
  return all_present;
}

}  // namespace hapfine
