// Writing and reading genealogies as text.
#include "genealogy/matrix_files.h"

#include <cmath>
#include <cstdio>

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

std::string check_topology(const GenealogyMatrix& m) {
  const int rows = m.rows();
  std::vector<int> row_of(rows, -1);
  for (int r = 0; r < rows; ++r) {
    const double label = m.at(r, kLabel);
    if (!(label >= 0 && label < rows) || label != std::floor(label)) return "a label is not one of 0 to 2n - 2";
    if (row_of[static_cast<int>(label)] != -1) return "label " + std::to_string(static_cast<int>(label)) + " occurs twice";
    row_of[static_cast<int>(label)] = r;
  }
  int roots = 0;
  int leaves = 0;
  for (int r = 0; r < rows; ++r) {
    const std::string name = "node " + std::to_string(m.label(r));
    const double c1 = m.at(r, kFirstChild);
    const double c2 = m.at(r, kSecondChild);
    const double parent = m.at(r, kParent);
    const double time = m.at(r, kTime);
    if (!std::isfinite(time) || !std::isfinite(m.at(r, kBranch))) return name + " has a time that is not a number";
    if (m.at(r, kBranch) < 0) return name + " has a negative branch length";
    if (parent == -1) {
      ++roots;
    } else if (!(parent >= 0 && parent < rows) || parent != std::floor(parent)) {
      return name + " names a parent that does not exist";
    } else {
      const int p = row_of[static_cast<int>(parent)];
      if (m.at(p, kFirstChild) != m.at(r, kLabel) && m.at(p, kSecondChild) != m.at(r, kLabel)) {
        return name + " is not a child of its parent";
      }
      // The genealogy move tells the root and the leaves by their times: a node that ties
      // with its parent (6 stored digits can round two times to one) can't be sampled from.
      if (!(time < m.at(p, kTime))) return name + " is not younger than its parent";
    }
    if (c1 == -1 && c2 == -1) {
      ++leaves;
      if (time != 0) return name + " is a leaf with a time other than 0";
      continue;
    }
    for (double child : {c1, c2}) {
      if (!(child >= 0 && child < rows) || child != std::floor(child)) return name + " names a child that does not exist";
      if (m.at(row_of[static_cast<int>(child)], kParent) != m.at(r, kLabel)) return name + " is not the parent of its child";
    }
    if (c1 == c2) return name + " names the same child twice";
  }
  if (roots != 1) return "it does not have exactly one root";
  if (leaves != m.shape().nchrom) return "it does not have " + std::to_string(m.shape().nchrom) + " leaves";
  // Every node must hang below the root: a cycle would pass the checks above.
  int root_row = 0;
  while (m.at(root_row, kParent) != -1) ++root_row;
  int reached = 0;
  std::vector<int> stack = {root_row};
  while (!stack.empty() && reached <= rows) {
    const int r = stack.back();
    stack.pop_back();
    ++reached;
    if (m.is_leaf(r)) continue;
    stack.push_back(row_of[m.first_child(r)]);
    stack.push_back(row_of[m.second_child(r)]);
  }
  if (reached != rows) return "not every node descends from the root";
  return "";
}

std::string check_leaf_columns(const GenealogyMatrix& m) {
  const MatrixShape& s = m.shape();
  const int individuals = s.has_partner ? s.nchrom / 2 : s.nchrom;
  std::vector<int> row_of(m.rows());
  for (int r = 0; r < m.rows(); ++r) row_of[m.label(r)] = r;
  for (int r = 0; r < m.rows(); ++r) {
    const std::string name = "node " + std::to_string(m.label(r));
    if (s.has_partner && m.is_leaf(r)) {
      const double partner = m.at(r, kPartner);
      if (!(partner >= 0 && partner < m.rows()) || partner == m.at(r, kLabel)) return name + " has no valid partner";
      const int p = row_of[static_cast<int>(partner)];
      if (!m.is_leaf(p) || m.at(p, kPartner) != m.at(r, kLabel)) return name + " and its partner do not name each other";
    }
    if (s.has_individual && m.is_leaf(r)) {
      const double d = m.at(r, s.individual_column());
      if (!(d >= 0 && d < individuals) || d != std::floor(d)) return name + " has an individual index out of range";
    }
  }
  return "";
}

std::string check_alleles(const GenealogyMatrix& m, const std::vector<int>& maxall) {
  const MatrixShape& s = m.shape();
  for (int r = 0; r < m.rows(); ++r) {
    for (int j = 0; j < s.TOTLOCI; ++j) {
      const double a = std::fabs(m.allele(r, j));
      if (!(a >= 1 && a < maxall[j % s.nloci] + 1)) {
        return "node " + std::to_string(m.label(r)) + " has allele " + format_general(m.allele(r, j), 6) +
               " at marker " + std::to_string(j % s.nloci + 1);
      }
    }
  }
  return "";
}

}  // namespace

std::string genealogy_fault(const GenealogyMatrix& m, const std::vector<int>& maxall) {
  std::string fault = check_topology(m);
  if (fault.empty()) fault = check_leaf_columns(m);
  if (fault.empty()) fault = check_alleles(m, maxall);
  return fault;
}

namespace {

Status refuse(const std::string& why) {
  return Status::error(kExitFailure, "The stored genealogy \"inmat.txt\" can't be used: " + why + ".");
}

}  // namespace

Status parse_stored_genealogy(const std::string& text, const std::vector<int>& maxall, GenealogyMatrix& m,
                              std::vector<int>& roothap) {
  Scanner in(text);
  GenealogyMatrix read(m.shape());
  for (double& cell : read.cells()) {
    switch (in.read_double(cell)) {
      case ReadOutcome::kOk:
        break;
      case ReadOutcome::kEnd:
        return refuse("it holds too few numbers for this run");
      case ReadOutcome::kMalformed:
        return refuse("it holds something that is not a number");
    }
  }
  std::vector<int> root(roothap.size());
  for (std::size_t l = 0; l < root.size(); ++l) {
    switch (in.read_int(root[l])) {
      case ReadOutcome::kOk:
        break;
      case ReadOutcome::kEnd:
        return refuse("it holds too few numbers for this run");
      case ReadOutcome::kMalformed:
        return refuse("the ancestral haplotype is not a list of alleles");
    }
    if (root[l] < 1 || root[l] > maxall[l]) return refuse("the ancestral haplotype has an allele out of range");
  }
  const std::string fault = genealogy_fault(read, maxall);
  if (!fault.empty()) return refuse(fault);
  copytree(read, m);
  roothap = root;
  return Status::ok();
}

Status readmat(GenealogyMatrix& m, std::vector<int>& roothap, const std::vector<int>& maxall) {
  std::FILE* f = std::fopen("inmat.txt", "rb");
  if (f == nullptr) return refuse("the file can't be opened");
  std::string text;
  char buf[1 << 16];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  const bool read_error = std::ferror(f) != 0;
  std::fclose(f);
  if (read_error) return refuse("the file can't be read");
  return parse_stored_genealogy(text, maxall, m, roothap);
}

}  // namespace hapfine
