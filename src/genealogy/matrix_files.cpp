// Writing and reading genealogies as text.
#include "genealogy/matrix_files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <map>
#include <string_view>
#include <type_traits>

#include "base/scanner.h"

namespace hapfine {

void storemat(const GenealogyMatrix& m, const std::vector<int>& roothap, TextOut& out) {
  for (int r = 0; r < m.rows(); ++r) {
    const double* row = m.row(r);
    for (int k = 0; k < m.width(); ++k) out << row[k] << ' ';
    out << '\n';
  }
  for (int a : roothap) out << a << ' ';
}

namespace {

// A fault of a genealogy, at the row of the node it concerns (-1: the genealogy as a whole).
struct Fault {
  int row = -1;
  std::string text;
  bool found() const { return !text.empty(); }
};

bool is_index(double v, int rows) { return v >= 0 && v < rows && v == std::floor(v); }

std::string node_name(const GenealogyMatrix& m, int r) { return "node " + std::to_string(m.label(r)); }

// Rows by label; the labels must have been checked.
std::vector<int> rows_by_label(const GenealogyMatrix& m) {
  std::vector<int> row_of(m.rows());
  for (int r = 0; r < m.rows(); ++r) row_of[m.label(r)] = r;
  return row_of;
}

int root_row(const GenealogyMatrix& m) {
  int r = 0;
  while (m.at(r, kParent) != -1) ++r;
  return r;
}

// Labels, parents and children that make one tree of n leaves below one root.
Fault check_links(const GenealogyMatrix& m) {
  const int rows = m.rows();
  std::vector<int> row_of(rows, -1);
  for (int r = 0; r < rows; ++r) {
    const double label = m.at(r, kLabel);
    if (!is_index(label, rows)) return {r, "a label is not one of 0 to 2n - 2"};
    if (row_of[static_cast<int>(label)] != -1) {
      return {r, "label " + std::to_string(static_cast<int>(label)) + " occurs twice"};
    }
    row_of[static_cast<int>(label)] = r;
  }
  int roots = 0;
  int leaves = 0;
  for (int r = 0; r < rows; ++r) {
    const std::string name = node_name(m, r);
    const double c1 = m.at(r, kFirstChild);
    const double c2 = m.at(r, kSecondChild);
    const double parent = m.at(r, kParent);
    if (!std::isfinite(m.at(r, kTime)) || !std::isfinite(m.at(r, kBranch))) {
      return {r, name + " has a time that is not a number"};
    }
    if (m.at(r, kBranch) < 0) return {r, name + " has a negative branch length"};
    if (parent == -1) {
      ++roots;
    } else if (!is_index(parent, rows)) {
      return {r, name + " names a parent that does not exist"};
    } else {
      const int p = row_of[static_cast<int>(parent)];
      if (m.at(p, kFirstChild) != m.at(r, kLabel) && m.at(p, kSecondChild) != m.at(r, kLabel)) {
        return {r, name + " is not a child of its parent"};
      }
    }
    if (c1 == -1 && c2 == -1) {
      ++leaves;
      continue;
    }
    for (double child : {c1, c2}) {
      if (!is_index(child, rows)) return {r, name + " names a child that does not exist"};
      if (m.at(row_of[static_cast<int>(child)], kParent) != m.at(r, kLabel)) {
        return {r, name + " is not the parent of its child"};
      }
    }
    if (c1 == c2) return {r, name + " names the same child twice"};
  }
  if (roots != 1) return {-1, "it does not have exactly one root"};
  if (leaves != m.shape().nchrom) return {-1, "it does not have " + std::to_string(m.shape().nchrom) + " leaves"};
  // Every node must hang below the root: a cycle would pass the checks above.
  int reached = 0;
  std::vector<int> stack = {root_row(m)};
  while (!stack.empty() && reached <= rows) {
    const int r = stack.back();
    stack.pop_back();
    ++reached;
    if (m.is_leaf(r)) continue;
    stack.push_back(row_of[m.first_child(r)]);
    stack.push_back(row_of[m.second_child(r)]);
  }
  if (reached != rows) return {-1, "not every node descends from the root"};
  return {};
}

// Leaves at time 0, every node younger than its parent.
Fault check_times(const GenealogyMatrix& m) {
  const std::vector<int> row_of = rows_by_label(m);
  for (int r = 0; r < m.rows(); ++r) {
    const double time = m.at(r, kTime);
    // The genealogy move tells the root and the leaves by their times: a node that ties
    // with its parent can't be sampled from.
    if (m.parent(r) >= 0 && !(time < m.at(row_of[m.parent(r)], kTime))) {
      return {r, node_name(m, r) + " is not younger than its parent"};
    }
    if (m.is_leaf(r) && time != 0) return {r, node_name(m, r) + " is a leaf with a time other than 0"};
  }
  return {};
}

Fault check_leaf_columns(const GenealogyMatrix& m) {
  const MatrixShape& s = m.shape();
  const int individuals = s.has_partner ? s.nchrom / 2 : s.nchrom;
  const std::vector<int> row_of = rows_by_label(m);
  for (int r = 0; r < m.rows(); ++r) {
    const std::string name = node_name(m, r);
    if (s.has_partner && m.is_leaf(r)) {
      const double partner = m.at(r, kPartner);
      if (!is_index(partner, m.rows()) || partner == m.at(r, kLabel)) return {r, name + " has no valid partner"};
      const int p = row_of[static_cast<int>(partner)];
      if (!m.is_leaf(p) || m.at(p, kPartner) != m.at(r, kLabel)) {
        return {r, name + " and its partner do not name each other"};
      }
    }
    if (s.has_individual && m.is_leaf(r) && !is_index(m.at(r, s.individual_column()), individuals)) {
      return {r, name + " has an individual index out of range"};
    }
  }
  return {};
}

Fault check_alleles(const GenealogyMatrix& m, const std::vector<int>& maxall) {
  const MatrixShape& s = m.shape();
  for (int r = 0; r < m.rows(); ++r) {
    for (int j = 0; j < s.TOTLOCI; ++j) {
      const double a = std::fabs(m.allele(r, j));
      if (!(a >= 1 && a < maxall[j % s.nloci] + 1)) {
        return {r, node_name(m, r) + " has allele " + format_general(m.allele(r, j), 6) + " at marker " +
                       std::to_string(j % s.nloci + 1)};
      }
    }
  }
  return {};
}

// The checks after the links, in the order they are named.
Fault check_after_links(const GenealogyMatrix& m, const std::vector<int>& maxall) {
  Fault fault = check_times(m);
  if (!fault.found()) fault = check_leaf_columns(m);
  if (!fault.found()) fault = check_alleles(m, maxall);
  return fault;
}

}  // namespace

std::string genealogy_fault(const GenealogyMatrix& m, const std::vector<int>& maxall) {
  Fault fault = check_links(m);
  if (!fault.found()) fault = check_after_links(m, maxall);
  return fault.text;
}

namespace {

// Half the last of the 6 significant digits in which `stored` was written, taken on the
// smaller side of a power of ten, so that every time within it rounds to `stored`.
double rounding_of(double stored) {
  if (!(stored > 0)) return 0;
  return 0.5 * std::pow(10.0, std::floor(std::log10(stored)) - 6);
}

// A node whose time the 6 stored digits rounded onto its parent's (the nodes of a star
// genealogy lie 1e-5 generations apart) is put just below its parent, and the root just
// below the starting age, each within the rounding of its stored time; the branches of the
// nodes moved follow. A node that can't be put there is left as it is, to be refused: the
// file itself has it older than its parent, or the root older than the age.
void restore_rounded_times(GenealogyMatrix& m, double age) {
  const std::vector<int> row_of = rows_by_label(m);
  const double n = m.shape().nchrom;
  std::vector<double> stored(m.rows());
  for (int r = 0; r < m.rows(); ++r) stored[r] = m.at(r, kTime);
  std::deque<int> pending = {root_row(m)};
  while (!pending.empty()) {
    const int r = pending.front();
    pending.pop_front();
    if (m.is_leaf(r)) continue;
    pending.push_back(row_of[m.first_child(r)]);
    pending.push_back(row_of[m.second_child(r)]);
    const double bound = m.parent(r) < 0 ? age : m.at(row_of[m.parent(r)], kTime);
    const double s = stored[r];
    const double t = bound - rounding_of(s) / n;
    if (s >= bound && t >= s - rounding_of(s) && t < bound && t > 0) m.at(r, kTime) = t;
  }
  for (int r = 0; r < m.rows(); ++r) {
    const int p = m.parent(r) < 0 ? -1 : row_of[m.parent(r)];
    if (m.at(r, kTime) == stored[r] && (p < 0 || m.at(p, kTime) == stored[p])) continue;
    // The root's branch reaches up to the age, as the run draws it.
    m.at(r, kBranch) = (p < 0 ? age : m.at(p, kTime)) - m.at(r, kTime);
  }
}

// The chain starts at `age`, which the root must be younger than.
Fault check_root_age(const GenealogyMatrix& m, double age) {
  const int r = root_row(m);
  if (m.at(r, kTime) < age) return {};
  return {r, "the root, " + node_name(m, r) + ", is at time " + format_general(m.at(r, kTime), 6) +
                 ", not below the starting mutation age " + format_general(age, 6) + " (\"Mutation age\")"};
}

// One disease unit of the genealogy, which one chromosome (haplotype data) or one individual
// (genotype data) of the input must fill: a leaf, or under genetic model 1 a leaf and its
// partner.
struct LeafUnit {
  int row = 0;
  int partner = -1;
};

std::vector<LeafUnit> leaf_units(const GenealogyMatrix& m) {
  const std::vector<int> row_of = rows_by_label(m);
  std::vector<LeafUnit> units;
  for (int r = 0; r < m.rows(); ++r) {
    if (!m.is_leaf(r)) continue;
    if (!m.shape().has_partner) {
      units.push_back({r, -1});
    } else if (m.label(r) < static_cast<int>(m.at(r, kPartner))) {
      units.push_back({r, row_of[static_cast<int>(m.at(r, kPartner))]});
    }
  }
  return units;
}

// A stored allele agrees with the data where they are known; an unknown datum (negative)
// may have been imputed as anything.
bool agrees(double stored, int datum) { return datum < 0 || stored == datum; }

// The two alleles of one marker of a unit, as they stand in the matrix.
std::pair<double, double> unit_pair(const GenealogyMatrix& m, const LeafUnit& u, int l) {
  const int L = m.shape().nloci;
  return {m.allele(u.row, l), u.partner < 0 ? m.allele(u.row, L + l) : m.allele(u.partner, l)};
}

// Whether a unit can carry case row `t`: haplotypes allele by allele; genotypes as unordered
// pairs, since the phase is sampled.
bool unit_fits(const GenealogyMatrix& m, const LeafUnit& u, const RunInput& run, int t) {
  const CaseTable& cases = run.casetable;
  for (int l = 0; l < run.pset.nloci; ++l) {
    if (run.pset.genotypes == 0) {
      if (!agrees(m.allele(u.row, l), cases(t, l + 1))) return false;
      continue;
    }
    const auto [x, y] = unit_pair(m, u, l);
    const int a = cases(t, 2 * l);
    const int b = cases(t, 2 * l + 1);
    if (!((agrees(x, a) && agrees(y, b)) || (agrees(x, b) && agrees(y, a)))) return false;
  }
  return true;
}

std::string unit_alleles(const GenealogyMatrix& m, const LeafUnit& u, const RunInput& run) {
  std::string s;
  for (int l = 0; l < run.pset.nloci; ++l) {
    if (l > 0) s += ' ';
    if (run.pset.genotypes == 0) {
      s += format_general(m.allele(u.row, l), 6);
    } else {
      const auto [x, y] = unit_pair(m, u, l);
      s += format_general(x, 6) + "/" + format_general(y, 6);
    }
  }
  return s;
}

std::string case_alleles(const RunInput& run, int t) {
  std::string s;
  for (int l = 0; l < run.pset.nloci; ++l) {
    if (l > 0) s += ' ';
    const CaseTable& cases = run.casetable;
    s += run.pset.genotypes == 0 ? std::to_string(cases(t, l + 1))
                                 : std::to_string(cases(t, 2 * l)) + "/" + std::to_string(cases(t, 2 * l + 1));
  }
  return s;
}

std::string unit_name(const GenealogyMatrix& m, const LeafUnit& u) {
  if (u.partner < 0) return node_name(m, u.row);
  return "nodes " + std::to_string(m.label(u.row)) + " and " + std::to_string(m.label(u.partner));
}

std::string carries(const LeafUnit& u) { return u.partner < 0 ? " carries " : " carry "; }

// The input's disease units: the rows of the case table in use and how many leaves each
// fills (a haplotype row its count, an individual one).
std::vector<int> case_capacities(const RunInput& run) {
  const ParameterSet& p = run.pset;
  if (p.genotypes != 0) return std::vector<int>(p.geneticmodel == 0 ? p.nchrom : p.nchrom / 2, 1);
  std::vector<int> counts;
  for (int sum = 0, k = 0; sum < p.nchrom && k < kCaseRows; sum += run.casetable(k, 0), ++k) {
    counts.push_back(run.casetable(k, 0));
  }
  return counts;
}

// With an individual index on every leaf, the leaves name the chromosome or individual of the
// input that they carry: each must carry that one, and no two the same.
Fault check_indexed_leaves(const GenealogyMatrix& m, const RunInput& run, const std::vector<LeafUnit>& units) {
  const int column = m.shape().individual_column();
  const std::vector<int> capacity = case_capacities(run);
  const std::string what = run.pset.genotypes == 0 ? "chromosome " : "individual ";
  std::vector<int> named_by(static_cast<std::size_t>(run.pset.nchrom), -1);
  for (const LeafUnit& u : units) {
    const int index = static_cast<int>(m.at(u.row, column));
    if (u.partner >= 0 && m.at(u.partner, column) != index) {
      return {u.row, unit_name(m, u) + " are partners but name different individuals"};
    }
    if (named_by[index] >= 0) {
      return {u.row, unit_name(m, u) + " name" + (u.partner < 0 ? "s" : "") + " the same " + what + "of the data as " +
                         node_name(m, named_by[index])};
    }
    named_by[index] = u.row;
    // A haplotype row stands for as many chromosomes, numbered on, as its count.
    int t = index;
    if (run.pset.genotypes == 0) {
      for (int rest = index, k = 0;; rest -= capacity[k], ++k) {
        if (rest < capacity[k]) {
          t = k;
          break;
        }
      }
    }
    if (!unit_fits(m, u, run, t)) {
      return {u.row, unit_name(m, u) + ", the data's " + what + std::to_string(index + 1) + "," + carries(u) +
                         unit_alleles(m, u, run) + " instead of " + case_alleles(run, t)};
    }
  }
  return {};
}

// Without individual indices, any leaf may carry any chromosome (or individual) of the input
// that it agrees with: the leaves must match them one to one. The leaves are matched in row
// order, each by the shortest chain of reassignments that frees a fitting one (the flow of
// a bipartite matching, run on groups of leaves with the same alleles), so the leaf named is
// the first one that can't be matched together with those before it.
class LeafMatching {
 public:
  LeafMatching(const GenealogyMatrix& m, const RunInput& run)
      : m_(m), run_(run), free_(case_capacities(run)), users_(free_.size()) {}

  // Matches one more unit; false when it can't be.
  bool add(const LeafUnit& u) {
    const int g = group_of(u);
    if (fits_[g].empty()) return false;
    for (std::size_t k = 0; k < fits_[g].size(); ++k) {
      const int t = fits_[g][k];
      if (free_[t] == 0) continue;
      --free_[t];
      take(g, k, +1);
      return true;
    }
    return augment(g);
  }

  bool fits_anything(const LeafUnit& u) { return !fits_[group_of(u)].empty(); }

  // Once every unit is matched: the case unit each of `units` carries, the leaves of one
  // group handed out over that group's case units in the order of `units`.
  std::vector<int> case_units_of(const std::vector<LeafUnit>& units) {
    std::vector<std::vector<int>> left = flow_;
    std::vector<int> carried;
    for (const LeafUnit& u : units) {
      const int g = group_of(u);
      std::size_t k = 0;
      while (left[g][k] == 0) ++k;
      --left[g][k];
      carried.push_back(fits_[g][k]);
    }
    return carried;
  }

 private:
  int group_of(const LeafUnit& u) {
    std::vector<double> key;
    for (int l = 0; l < run_.pset.nloci; ++l) {
      if (run_.pset.genotypes == 0) {
        key.push_back(m_.allele(u.row, l));
        continue;
      }
      const auto [x, y] = unit_pair(m_, u, l);
      key.push_back(x);
      key.push_back(y);
    }
    const auto [at, added] = group_.emplace(key, static_cast<int>(fits_.size()));
    if (added) {
      fits_.emplace_back();
      flow_.emplace_back();
      for (int t = 0; t < static_cast<int>(free_.size()); ++t) {
        if (unit_fits(m_, u, run_, t)) fits_.back().push_back(t);
      }
      flow_.back().assign(fits_.back().size(), 0);
    }
    return at->second;
  }

  void take(int g, std::size_t k, int change) {
    flow_[g][k] += change;
    if (change > 0 && flow_[g][k] == 1) users_[fits_[g][k]].push_back(g);
  }

  // Breadth first from group g0 through the groups that hold a case unit g0 could take, to a
  // case unit with room left; then every group on the path moves one leaf along it.
  bool augment(int g0) {
    struct Step {
      int group;
      std::size_t via;  // index into fits_ of the group before, whose case unit led here
      int before;       // the group before, -1 for g0
    };
    std::vector<int> reached(fits_.size(), -1);
    std::vector<Step> steps = {{g0, 0, -1}};
    reached[g0] = 0;
    for (std::size_t at = 0; at < steps.size(); ++at) {
      const int g = steps[at].group;
      for (std::size_t k = 0; k < fits_[g].size(); ++k) {
        const int t = fits_[g][k];
        if (free_[t] > 0) {
          --free_[t];
          take(g, k, +1);
          for (std::size_t s = at; steps[s].before >= 0; s = static_cast<std::size_t>(reached[steps[s].before])) {
            const Step& step = steps[s];
            take(step.group, index_in(step.group, fits_[step.before][step.via]), -1);
            take(step.before, step.via, +1);
          }
          return true;
        }
        for (int h : users_[t]) {
          if (reached[h] >= 0 || flow_[h][index_in(h, t)] == 0) continue;
          reached[h] = static_cast<int>(steps.size());
          steps.push_back({h, k, g});
        }
      }
    }
    return false;
  }

  std::size_t index_in(int g, int t) const {
    std::size_t k = 0;
    while (fits_[g][k] != t) ++k;
    return k;
  }

  const GenealogyMatrix& m_;
  const RunInput& run_;
  std::vector<int> free_;                       // room left in each case unit
  std::map<std::vector<double>, int> group_;    // a group's alleles
  std::vector<std::vector<int>> fits_;          // per group, the case units it agrees with
  std::vector<std::vector<int>> flow_;          // per group, its leaves on each of those
  std::vector<std::vector<int>> users_;         // per case unit, the groups that took it
};

Fault match_leaves(const GenealogyMatrix& m, const RunInput& run, const std::vector<LeafUnit>& units) {
  const std::string whom =
      run.pset.genotypes == 0 ? "disease chromosome of the input" : "individual of the input";
  LeafMatching matching(m, run);
  for (const LeafUnit& u : units) {
    if (matching.add(u)) continue;
    const std::string name = unit_name(m, u) + carries(u) + unit_alleles(m, u, run);
    if (!matching.fits_anything(u)) return {u.row, name + ", which no " + whom + " has"};
    return {u.row, name + ", but every " + whom + " that agrees with " + (u.partner < 0 ? "it" : "them") +
                       " is carried by another leaf"};
  }
  return {};
}

}  // namespace

// For every label, the chromosome (haplotypes) or individual (genotypes) of the input, from
// 0, that the leaf of a genealogy whose leaves carry the input's data stands for (-1 for an
// ancestor): the individual index where the matrix has one, else a matching of the leaves
// onto the data; the chromosomes of one case row, which carry the same haplotype, numbered
// on in the leaves' order.
std::vector<int> leaf_units_of_data(const GenealogyMatrix& m, const RunInput& run) {
  std::vector<int> unit_of(static_cast<std::size_t>(m.rows()), -1);
  const std::vector<LeafUnit> units = leaf_units(m);
  const auto give = [&](const LeafUnit& u, int unit) {
    unit_of[static_cast<std::size_t>(m.label(u.row))] = unit;
    if (u.partner >= 0) unit_of[static_cast<std::size_t>(m.label(u.partner))] = unit;
  };
  if (m.shape().has_individual) {
    for (const LeafUnit& u : units) give(u, static_cast<int>(m.at(u.row, m.shape().individual_column())));
    return unit_of;
  }
  LeafMatching matching(m, run);
  for (const LeafUnit& u : units) matching.add(u);
  const std::vector<int> carried = matching.case_units_of(units);
  const std::vector<int> capacity = case_capacities(run);
  std::vector<int> first(capacity.size() + 1, 0);
  for (std::size_t t = 0; t < capacity.size(); ++t) first[t + 1] = first[t] + capacity[t];
  std::vector<int> taken(capacity.size(), 0);
  for (std::size_t k = 0; k < units.size(); ++k) {
    const std::size_t t = static_cast<std::size_t>(carried[k]);
    give(units[k], first[t] + taken[t]++);
  }
  return unit_of;
}

namespace {

// The leaves of a stored genealogy must carry the input's disease data (simulated data are
// made afresh by every run, so there is nothing to compare them with).
Fault check_leaves_against_data(const GenealogyMatrix& m, const RunInput& run) {
  if (run.pset.simulate != 0) return {};
  const std::vector<LeafUnit> units = leaf_units(m);
  return m.shape().has_individual ? check_indexed_leaves(m, run, units) : match_leaves(m, run, units);
}

}  // namespace
namespace {

constexpr std::string_view kStoredName = "inmat.txt";

Status refuse(const std::string& why, const std::string& diagnostic) {
  return Status::error(kExitFailure, "The stored genealogy \"inmat.txt\" can't be used: " + why + ".")
      .with_diagnostic(diagnostic);
}

std::string at_line(std::size_t line, const std::string& what) {
  return std::string(kStoredName) + ":" + std::to_string(line) + ": " + what;
}

// A line of the file that holds something, with its number.
struct StoredLine {
  std::size_t number = 0;
  std::string text;
};

std::vector<StoredLine> lines_with_text(const std::string& text) {
  std::vector<StoredLine> lines;
  std::size_t number = 1;
  for (std::size_t begin = 0; begin <= text.size(); ++number) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(begin, end - begin);
    bool blank = true;
    for (char c : line) blank = blank && is_space(static_cast<unsigned char>(c));
    if (!blank) lines.push_back({number, line});
    begin = end + 1;
  }
  return lines;
}

std::string plural(std::size_t count, const std::string& what) {
  return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

// The numbers of one line, each ending at white space; false with the first word that is not one.
template <typename T>
bool numbers_of(const std::string& line, std::vector<T>& out, std::string& bad) {
  Scanner in(line);
  out.clear();
  for (;;) {
    T v{};
    const ReadOutcome read = [&] {
      if constexpr (std::is_same_v<T, int>) return in.read_int(v);
      else return in.read_double(v);
    }();
    if (read == ReadOutcome::kEnd) return true;
    if (read == ReadOutcome::kMalformed) {
      bad = in.word_at(in.position());
      return false;
    }
    out.push_back(v);
  }
}

// The file's lines against the shape of the run: one per node, each with the node's columns
// and alleles, then the ancestral haplotype.
Status read_rows(const std::vector<StoredLine>& lines, GenealogyMatrix& read) {
  const MatrixShape& s = read.shape();
  const std::size_t rows = static_cast<std::size_t>(read.rows());
  if (lines.size() != rows + 1) {
    // The first line too many, or the last one there is.
    const std::size_t line = lines.empty() ? 1 : lines[std::min(lines.size() - 1, rows + 1)].number;
    const std::string needed = std::to_string(rows + 1);
    const std::string what = std::to_string(rows) + " nodes of a genealogy of " + std::to_string(s.nchrom) +
                             " chromosomes, then the ancestral haplotype";
    return refuse("it holds " + plural(lines.size(), "line") + ", not the " + needed + " of this run's genealogy",
                  at_line(line, "found " + plural(lines.size(), "line") + ", expected " + needed +
                                    ": one for each of the " + what));
  }
  const std::string node_values = std::to_string(s.width()) + ": the " + std::to_string(s.TMAT) +
                                  " columns of a node and its " + plural(s.TOTLOCI, "allele");
  std::vector<double> values;
  for (std::size_t r = 0; r < rows; ++r) {
    std::string bad;
    if (!numbers_of(lines[r].text, values, bad)) {
      return refuse("line " + std::to_string(lines[r].number) + " holds something that is not a number",
                    at_line(lines[r].number, "found \"" + bad + "\", expected a number"));
    }
    if (values.size() != static_cast<std::size_t>(s.width())) {
      return refuse("line " + std::to_string(lines[r].number) + " holds " + plural(values.size(), "value") +
                        ", but a node of this run has " + std::to_string(s.width()),
                    at_line(lines[r].number, "found " + plural(values.size(), "value") + ", expected " + node_values));
    }
    std::copy(values.begin(), values.end(), read.row(static_cast<int>(r)));
  }
  return Status::ok();
}

Status read_root(const StoredLine& line, const std::vector<int>& maxall, std::vector<int>& root) {
  std::string bad;
  if (!numbers_of(line.text, root, bad)) {
    return refuse("the ancestral haplotype is not a list of alleles",
                  at_line(line.number, "found \"" + bad + "\", expected an allele of the ancestral haplotype"));
  }
  if (root.size() != maxall.size()) {
    return refuse("the ancestral haplotype holds " + plural(root.size(), "allele") + ", but this run has " +
                      plural(maxall.size(), "marker"),
                  at_line(line.number, "found " + plural(root.size(), "value") + ", expected " +
                                           std::to_string(maxall.size()) +
                                           ": the ancestral haplotype, one allele for each marker"));
  }
  for (std::size_t l = 0; l < root.size(); ++l) {
    if (root[l] < 1 || root[l] > maxall[l]) {
      return refuse("the ancestral haplotype has an allele out of range",
                    at_line(line.number, "found " + std::to_string(root[l]) + " at marker " + std::to_string(l + 1) +
                                             ", expected an allele from 1 to " + std::to_string(maxall[l])));
    }
  }
  return Status::ok();
}

Status refuse_fault(const Fault& fault, const std::vector<StoredLine>& lines) {
  return refuse(fault.text, at_line(lines[fault.row < 0 ? 0 : fault.row].number, fault.text));
}

}  // namespace

Status parse_stored_genealogy(const std::string& text, const RunInput& run, double age, GenealogyMatrix& m,
                              std::vector<int>& roothap) {
  const std::vector<StoredLine> lines = lines_with_text(text);
  GenealogyMatrix read(m.shape());
  HAPFINE_TRY(read_rows(lines, read));
  std::vector<int> root;
  HAPFINE_TRY(read_root(lines.back(), run.maxall, root));
  Fault fault = check_links(read);
  if (!fault.found()) {
    restore_rounded_times(read, age);
    fault = check_root_age(read, age);
  }
  if (!fault.found()) fault = check_after_links(read, run.maxall);
  if (!fault.found()) fault = check_leaves_against_data(read, run);
  if (fault.found()) return refuse_fault(fault, lines);
  copytree(read, m);
  roothap = root;
  return Status::ok();
}

Status readmat(GenealogyMatrix& m, std::vector<int>& roothap, const RunInput& run, double age) {
  std::FILE* f = std::fopen("inmat.txt", "rb");
  if (f == nullptr) return refuse("the file can't be opened", "inmat.txt: cannot be opened for reading");
  std::string text;
  char buf[1 << 16];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  const bool read_error = std::ferror(f) != 0;
  std::fclose(f);
  if (read_error) return refuse("the file can't be read", "inmat.txt: cannot be read");
  return parse_stored_genealogy(text, run, age, m, roothap);
}

}  // namespace hapfine
