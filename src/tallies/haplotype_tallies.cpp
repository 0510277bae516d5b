// Population and individual haplotype tallies.
#include "tallies/haplotype_tallies.h"

#include <algorithm>

namespace hapfine {

// Counts how often each distinct haplotype occurs on the leaves of a genealogy and writes the
// counts out, most frequent first. The tally functions turn leaves into allele keys and pass them
// to one shared routine, which finds or appends a row; the write functions sort a table in place,
// then print it. Counts build up in the tables from call to call, except for the final genealogy,
// which gets a table of its own. A table whose flag is off keeps capacity 0 and so accepts no key.
HaplotypeTallies::HaplotypeTallies(const MatrixShape& s, bool pop, bool ind)
    : shape(s), population(pop), individual(ind) {
  if (population) hapstate = TallyTable(s.TOTLOCI, sizething);
  if (individual) {
    // Genotype keys under genetic model 1 join the two partner leaves.
    const int key = s.has_partner ? 2 * s.TOTLOCI : s.TOTLOCI;
    hapindstate.assign(s.nchrom, TallyTable(key, sizeindthing));
  }
}

// Looks for the key by linear scan over the rows in use, so row order doesn't matter and a sorted
// table can still be added to. `key` must hold at least width - 1 alleles.
bool tally_key(TallyTable& table, const std::vector<int>& key) {
  // A full table changes no count, not even of a row that would match.
  if (table.used >= table.capacity) return false;
  const int length = table.width - 1;
  for (int r = 0; r < table.used; ++r) {
    std::int64_t* row = table.row(r);
    if (std::equal(key.begin(), key.begin() + length, row + 1)) {
      ++row[0];
      return true;
    }
  }
  table.cells.resize(static_cast<std::size_t>(table.used + 1) * table.width);
  // Taken only after the resize, which may move the cells and leave earlier row pointers dangling.
  std::int64_t* row = table.row(table.used++);
  row[0] = 1;
  std::copy(key.begin(), key.begin() + length, row + 1);
  return true;
}

// Bubble sort on whole rows, so each count moves with its alleles. The strict comparison leaves
// equal counts unswapped: counts 1, 3, 3 become 3, 3, 1 with the two 3s in their old order.
void sort_tally(TallyTable& table) {
  for (int a = table.used; a >= 1; --a) {
    for (int i = 1; i < a; ++i) {
      if (table.row(i - 1)[0] < table.row(i)[0]) std::swap_ranges(table.row(i - 1), table.row(i), table.row(i));
    }
  }
}

namespace {

// Fills TOTLOCI entries of `key` from `offset` on; the caller sizes the key.
void leaf_key(const GenealogyMatrix& m, int r, std::vector<int>& key, std::size_t offset = 0) {
  for (int j = 0; j < m.shape().TOTLOCI; ++j) key[offset + j] = allele_of(m.allele(r, j));
}

std::int64_t total_count(const TallyTable& table) {
  std::int64_t total = 0;
  for (int r = 0; r < table.used; ++r) total += table.row(r)[0];
  return total;
}

// Tallies every leaf of `m` into `table`; returns the number of leaves left out.
std::int64_t tally_leaves(TallyTable& table, const GenealogyMatrix& m) {
  std::vector<int> key(m.shape().TOTLOCI);
  std::int64_t left_out = 0;
  for (int r = 0; r < m.rows(); ++r) {
    if (m.at(r, kFirstChild) != -1) continue;
    leaf_key(m, r, key);
    if (!tally_key(table, key)) ++left_out;
  }
  return left_out;
}

void write_alleles(TextOut& out, const std::int64_t* row, int width) {
  for (int k = 1; k < width; ++k) out << row[k] << ' ';
}

}  // namespace

void tally_population(HaplotypeTallies& t, const GenealogyMatrix& m) {
  t.population_uncounted += tally_leaves(t.hapstate, m);
}

// Shares are of the leaves counted, without those left out: counts 3 and 1 give 0.75 and 0.25.
void write_population_tallies(HaplotypeTallies& t, TextOut& out) {
  TallyTable& table = t.hapstate;
  sort_tally(table);
  const std::int64_t total = total_count(table);
  for (int r = 0; r < table.used && table.row(r)[0] >= 1; ++r) {
    const std::int64_t count = table.row(r)[0];
    out << count << ' ' << static_cast<double>(count) / static_cast<double>(total) << ' ';
    write_alleles(out, table.row(r), table.width);
    out << '\n';
  }
}

void haplosave3(const GenealogyMatrix& m, TextOut& out) {
  // The final genealogy alone: the table grows with it, since every leaf must be written.
  TallyTable table(m.shape().TOTLOCI, m.shape().nchrom);
  // The result can be ignored: with one row of capacity per chromosome, the table fills only once
  // every leaf has a row of its own.
  tally_leaves(table, m);
  sort_tally(table);
  for (int r = 0; r < table.used && table.row(r)[0] > 0; ++r) {
    out << table.row(r)[0] << ' ';
    write_alleles(out, table.row(r), table.width);
    out << '\n';
  }
}

namespace {

int individual_count(const MatrixShape& s) { return s.has_partner ? s.nchrom / 2 : s.nchrom; }

}  // namespace

void tally_individuals(HaplotypeTallies& t, const GenealogyMatrix& m) {
  const MatrixShape& s = m.shape();
  const int column = s.individual_column();
  // Sized from the table, so it fits one leaf's alleles or a pair's.
  std::vector<int> key(t.hapindstate.empty() ? 0 : t.hapindstate[0].width - 1);
  std::vector<char> seen(s.nchrom, 0);
  for (int r = 0; r < m.rows(); ++r) {
    if (m.at(r, kFirstChild) != -1) continue;
    const int d = static_cast<int>(m.at(r, column));
    if (s.has_partner) {
      if (seen[d]) continue;  // the second leaf of a pair
      seen[d] = 1;
      leaf_key(m, r, key);
      // The partner's alleles follow in the second half, so the leaf in the lower row always comes
      // first in the key.
      leaf_key(m, static_cast<int>(m.at(r, kPartner)), key, s.TOTLOCI);
    } else {
      leaf_key(m, r, key);
    }
    if (!tally_key(t.hapindstate[d], key)) ++t.individual_uncounted;
  }
}

void write_individual_tallies(HaplotypeTallies& t, TextOut& out) {
  // With partners only the first nchrom / 2 tables are written: 40 chromosomes make 20
  // individuals.
  for (int d = 0; d < individual_count(t.shape); ++d) {
    TallyTable& table = t.hapindstate[d];
    sort_tally(table);
    const std::int64_t total = total_count(table);
    for (int r = 0; r < table.used && table.row(r)[0] >= 1; ++r) {
      const std::int64_t count = table.row(r)[0];
      out << d + 1 << ' ' << count << ' ' << static_cast<double>(count) / static_cast<double>(total) << ' ';
      write_alleles(out, table.row(r), table.width);
      out << '\n';
    }
    // Ends the individual's block, even when its table is empty.
    out << '\n';
  }
}

}  // namespace hapfine
