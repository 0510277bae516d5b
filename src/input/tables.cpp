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

Status zero_allele() { return Status::error(kExitFailure, "0's are not allowed as input alleles, please recode"); }

Status label_too_large(std::string_view table) {
  return Status::error(kExitFailure, quoted("Allele labels above 498 are not supported in ", table, "."));
}

// Skips blanks, tabs and carriage returns; true when a line end (or the end of the text)
// follows, which is then left unread.
bool at_line_end(Scanner& in) {
  while (in.peek() == ' ' || in.peek() == '\t' || in.peek() == '\r') in.get();
  return in.peek() == '\n' || in.peek() == Scanner::kEnd;
}

// Adds the allele of one normal-population cell to the counts.
Status count_normal_allele(double label, double count, int locus, AlleleCounts& counts) {
  if (label == 0) return zero_allele();
  if (label < 0) return Status::ok();  // an unknown allele is never counted
  if (label >= kLargestAlleleLabel + 1) return label_too_large(labels::kNormalPop);
  const int a = static_cast<int>(label);
  counts.largest_label = std::max(counts.largest_label, a);
  counts(a, locus) += count;
  if (counts(a, locus) > INT_MAX) {
    return Status::error(kExitFailure,
                         quoted("The counts of ", labels::kNormalPop, " add up to more than 2147483647 for one allele."));
  }
  return Status::ok();
}

}  // namespace

Status read_normal_table(ItemReader& reader, int nloci, AlleleCounts& counts, std::vector<int>& maxall) {
  Scanner& in = reader.scanner();
  const auto label = labels::kNormalPop;
  long long numbers = 0;
  long long lines = 0;
  int on_line = 0;
  double count = 0;
  for (;;) {
    double x = 0;
    HAPFINE_TRY(reader.value(label, x));
    if (x == -99) {
      if (!in.eat_white('M')) return ItemReader::ended_while_reading(label);
      break;
    }
    if (on_line == 0) {
      if (x < 0 || x >= 2147483648.0) {
        return Status::error(kExitFailure, quoted("The counts of ", label, " should be non-negative integers."));
      }
      count = static_cast<double>(static_cast<int>(x));
    } else if (on_line <= nloci) {
      HAPFINE_TRY(count_normal_allele(x, count, on_line - 1, counts));
    }
    ++on_line;
    ++numbers;
    if (!at_line_end(in)) continue;
    ++lines;
    on_line = 0;
    if (numbers != lines * (nloci + 1)) {
      return Status::error(kExitFailure, quoted("", label, " should have #loci+1 columns."));
    }
    in.skip_space();
    const int c = in.get();
    if (c == Scanner::kEnd) return ItemReader::ended_while_reading(label);
    if (upper(c) == 'M') break;
    in.unget(c);
  }

  maxall.assign(nloci, 0);
  for (int l = 0; l < nloci; ++l) {
    for (int a = 1; a <= kLargestAlleleLabel; ++a) {
      if (counts(a, l) > 0) maxall[l] = a;
    }
    double total = 0;
    for (int a = 0; a < AlleleCounts::kTotalRow; ++a) total += counts(a, l);
    counts(AlleleCounts::kTotalRow, l) = total;
  }
  return Status::ok();
}

Status read_map(ItemReader& reader, int nloci, std::vector<double>& mapdist) {
  const auto label = labels::kMapDistance;
  HAPFINE_TRY(reader.rest_of_label_line(label));
  std::vector<double> values;
  HAPFINE_TRY(reader.list(label, "R", values, [&](double v, std::size_t index) {
    if (index > 0 && !(v > values[index - 1])) {
      return Status::error(kExitFailure, quoted("The numbers of ", label, " should be increasing"));
    }
    return Status::ok();
  }));
  if (values.size() != static_cast<std::size_t>(nloci)) {
    return Status::error(kExitFailure, quoted("", label, " should have #loci entries"));
  }
  if (values[0] != 0) return Status::error(kExitFailure, quoted("", label, " should start at 0."));
  mapdist.assign(nloci + 1, 0.0);
  std::copy(values.begin(), values.end(), mapdist.begin() + 1);
  return Status::ok();
}

namespace {

Status wrong_disease_columns() {
  return Status::error(kExitFailure,
                       " You should have #loci+1 columns for \"Patient haplo- or genotypes:\" if data as genotype is 0 "
                       "or #loci column if data as genotype is 1.");
}

bool is_disease_separator(int c) { return c == ' ' || c == '\t' || c == ',' || c == '/' || c == '\\'; }

// Reads the lines of the disease table, keeping the first `keep` of them.
Status read_disease_lines(ItemReader& reader, const ParameterSet& pset, std::size_t keep,
                          std::vector<std::vector<int>>& kept, long long& line_count) {
  Scanner& in = reader.scanner();
  const auto label = labels::kPatients;
  const int L = pset.nloci;
  const int per_line = pset.genotypes ? 2 * L : L + 1;
  std::vector<int> line;
  line_count = 0;
  for (;;) {
    int v = 0;
    HAPFINE_TRY(reader.value(label, v));
    const bool is_count = !pset.genotypes && line.empty();
    if (is_count && v < 1) {
      return Status::error(kExitFailure,
                           quoted("The numbers in the first column of ", label, " should be positive integers."));
    }
    if (!is_count && v == 0) return zero_allele();
    if (!is_count && v > kLargestAlleleLabel) return label_too_large(label);
    if (line.size() <= static_cast<std::size_t>(per_line)) line.push_back(v);
    while (is_disease_separator(in.peek())) in.get();
    if (in.peek() != '\n' && in.peek() != Scanner::kEnd) continue;

    if (line.size() != static_cast<std::size_t>(per_line)) return wrong_disease_columns();
    if (static_cast<std::size_t>(line_count) < keep) kept.push_back(line);
    ++line_count;
    line.clear();
    in.skip_space();
    const int c = in.get();
    if (c == Scanner::kEnd) {
      return Status::error(kExitFailure, quoted("The input file ended while looking for the label ",
                                                labels::kUseSequence, "."));
    }
    if (upper(c) == 'U') return Status::ok();
    in.unget(c);
  }
}

}  // namespace

Status read_disease_table(ItemReader& reader, const ParameterSet& pset, CaseTable& casetable,
                          std::vector<int>& maxall) {
  const auto label = labels::kPatients;
  HAPFINE_TRY(reader.rest_of_label_line(label));
  const int L = pset.nloci;
  const bool haplotypes = pset.genotypes == 0;
  const long long individuals = pset.geneticmodel == 0 ? pset.nchrom : pset.nchrom / 2;
  const std::size_t keep = haplotypes ? static_cast<std::size_t>(pset.nchrom) + 1 : individuals;

  std::vector<std::vector<int>> lines;
  long long line_count = 0;
  HAPFINE_TRY(read_disease_lines(reader, pset, keep, lines, line_count));

  std::size_t rows = 0;
  if (haplotypes) {
    if (line_count > pset.nchrom) {
      return Status::error(kExitFailure, quoted("The rows of ", label, " should less than # chromosomes."));
    }
    long long sum = 0;
    for (const auto& line : lines) sum += line[0];
    if (sum != pset.nchrom) {
      return Status::error(kExitFailure, quoted("The sum of the numbers in the first column of ", label,
                                                " should equal to the # chromosomes."));
    }
    rows = pset.simulate ? 0 : lines.size();
  } else {
    if (line_count < individuals) {
      return Status::error(kExitFailure, quoted("", label, " should have one line for every individual."));
    }
    rows = static_cast<std::size_t>(individuals);
  }
  if (rows > static_cast<std::size_t>(kCaseRows)) {
    return Status::error(kExitFailure, quoted("", label, " should have at most 1000 rows."));
  }

  for (std::size_t r = 0; r < rows; ++r) {
    const auto& line = lines[r];
    for (std::size_t k = 0; k < line.size(); ++k) casetable(static_cast<int>(r), static_cast<int>(k)) = line[k];
    for (int l = 0; l < L; ++l) {
      if (haplotypes) {
        maxall[l] = std::max(maxall[l], line[l + 1]);
      } else {
        maxall[l] = std::max({maxall[l], line[2 * l], line[2 * l + 1]});
      }
    }
  }
  for (int l = 0; l < L; ++l) {
    if (maxall[l] < 1) {
      return Status::error(kExitFailure, "Marker " + std::to_string(l + 1) +
                                             " has no allele label in the normal population or the disease data.");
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
    if (v < kFloor) {
      v = kFloor;
    } else if (k > 0) {
      v = g - k * g * kFloor;
    }
  }
}

}  // namespace

Status check_frequency_memory(const ParameterSet& pset, int alleles, double available) {
  if (available < 0) return Status::ok();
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
  int maxallele = counts.largest_label;
  for (int m : run.maxall) maxallele = std::max(maxallele, m);
  run.maxallele = maxallele;
  HAPFINE_TRY(check_frequency_memory(pset, maxallele + 1, available_memory()));

  run.normmat.nalleles = maxallele + 1;
  run.normmat.nloci = L;
  run.normmat.values.assign(static_cast<std::size_t>(maxallele + 1) * L, 0);
  FrequencyTable start(maxallele + 1, L);
  for (int a = 0; a <= maxallele; ++a) {
    for (int l = 0; l < L; ++l) {
      run.normmat(a, l) = static_cast<int>(counts(a, l));
      start(a, l) = counts(a, l) / counts(AlleleCounts::kTotalRow, l);
    }
  }
  pset.freqs.assign(pset.nchains, start);
  for (auto& f : pset.freqs) {
    for (int l = 0; l < L; ++l) apply_frequency_floor(f, l, run.maxall[l], pset.iterfreq != 0);
  }
  return Status::ok();
}

bool check_missing_alleles(const RunInput& run, TextOut& screen) {
  const ParameterSet& pset = run.pset;
  bool all_present = true;
  for (int l = 1; l <= pset.nloci; ++l) {
    for (int a = 1; a <= run.maxall[l - 1]; ++a) {
      bool seen = run.normmat(a, l - 1) >= 1;
      for (int r = 0; r < kCaseRows && !seen; ++r) {
        seen = pset.genotypes ? (run.casetable(r, 2 * l - 2) == a || run.casetable(r, 2 * l - 1) == a)
                              : run.casetable(r, l) == a;
      }
      if (seen) continue;
      screen << "\a\a";
      screen.flush();
      screen << "Missing allele labelled " << a << " from marker " << l << "\nFix input file\n";
      all_present = false;
    }
  }
  return all_present;
}

}  // namespace hapfine
