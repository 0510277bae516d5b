// Case and control lists.
#include "prepare/sample_lists.h"

#include <map>

#include "prepare/text_table.h"

namespace hapfine::prepare {

namespace {

// Strips spaces and tabs at both ends only; blanks inside a name are kept. A line of nothing but
// blanks gives an empty string.
std::string trim(const std::string& s) {
  const std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  const std::size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

std::string where(const std::string& name, std::size_t index) {
  return name + " line " + std::to_string(index + 1);
}

}  // namespace

Status parse_name_list(const std::string& name, const std::string& text, std::vector<SampleName>& names) {
  names.clear();
  const std::vector<std::string> lines = text_lines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string s = trim(lines[i]);
    // Tested after trimming, so an indented '#' also starts a comment. Skipped lines still advance
    // the index, which keeps the reported line numbers true to the file.
    if (s.empty() || s[0] == '#') continue;
    names.push_back({s, "", where(name, i)});
  }
  if (names.empty()) return Status::error(kExitFailure, name + ": no sample names");
  return Status::ok();
}

namespace {

// Columns named by a plink2 header line ("#FID IID SEX PHENO1", "#IID PHENO1", ...): the IID,
// the FID if any and the phenotype (PHENO1, PHENO, else the last column).
struct PhenoColumns {
  // Zero-based column indexes; -1 means that the header does not name the column.
  int fid = -1;
  int iid = -1;
  int pheno = -1;
  std::size_t count = 0;
};

// "#FID IID SEX PHENO1" gives fid 0, iid 1, pheno 3 and count 4. The '#' is removed from the first
// field only. If both PHENO1 and PHENO occur, the leftmost is used.
PhenoColumns columns_from_header(const std::vector<std::string>& f) {
  PhenoColumns c;
  c.count = f.size();
  for (std::size_t k = 0; k < f.size(); ++k) {
    const std::string h = k == 0 && f[k][0] == '#' ? f[k].substr(1) : f[k];
    if (h == "FID") c.fid = static_cast<int>(k);
    if (h == "IID") c.iid = static_cast<int>(k);
    if ((h == "PHENO1" || h == "PHENO") && c.pheno < 0) c.pheno = static_cast<int>(k);
  }
  if (c.pheno < 0) c.pheno = static_cast<int>(f.size()) - 1;
  return c;
}

bool is_header(const std::vector<std::string>& f) {
  return f[0] == "#FID" || f[0] == "#IID" || f[0] == "FID" || f[0] == "IID";
}

}  // namespace

// Sorts each row into cases or controls, by the header's columns if one came before it, else by
// the number of fields. Stops at the first bad row, and needs at least one sample in each group.
// Repeated names are left to check_distinct.
Status parse_pheno(const std::string& name, const std::string& text, SampleLists& lists) {
  lists = SampleLists{};
  const std::vector<std::string> lines = text_lines(text);
  bool have_header = false;
  PhenoColumns cols;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const long long number = static_cast<long long>(i) + 1;
    const std::vector<std::string> f = whitespace_fields(lines[i]);
    if (f.empty()) continue;
    // Must come before the '#' test below, which would skip "#IID" as a comment.
    if (is_header(f)) {
      cols = columns_from_header(f);
      // A header with the IID in the last column and no phenotype name falls back to the IID
      // itself, and is refused here.
      have_header = cols.iid >= 0 && cols.pheno != cols.iid;
      if (!have_header) return line_error(name, number, "a header line should name an IID and a phenotype column");
      continue;
    }
    if (f[0][0] == '#') continue;
    SampleName s;
    std::string pheno;
    if (have_header) {
      // Equal counts also guarantee that the column indexes below lie within the row.
      if (f.size() != cols.count) {
        return line_error(
            name, number,
            "expected " + std::to_string(cols.count) + " columns as in the header, found " + std::to_string(f.size()));
      }
      s.name = f[cols.iid];
      if (cols.fid >= 0 && f[cols.fid] != "0") s.alternative = f[cols.fid] + "_" + s.name;
      pheno = f[cols.pheno];
    } else if (f.size() == 2) {
      s.name = f[0];
      pheno = f[1];
    } else if (f.size() == 3 || f.size() == 6) {
      s.name = f[1];
      // An FID of 0 stands for no family, so no alternative is made. "F1 S1 2" gives the name S1,
      // the alternative F1_S1 and a case.
      if (f[0] != "0") s.alternative = f[0] + "_" + f[1];
      pheno = f[f.size() - 1];
    } else {
      return line_error(name, number,
                        "expected NAME PHENO, FID IID PHENO or the six columns of a .fam file; found " +
                            std::to_string(f.size()) + " columns");
    }
    s.where = where(name, i);
    if (pheno == "2") {
      lists.cases.push_back(s);
    } else if (pheno == "1") {
      lists.controls.push_back(s);
    } else if (pheno != "0" && pheno != "-9" && pheno != "NA") {
      return line_error(name, number, "phenotype \"" + pheno + "\" should be 2 (case), 1 (control), 0 or -9 (missing)");
    }
  }
  if (lists.cases.empty()) return Status::error(kExitFailure, name + ": no cases (phenotype 2)");
  if (lists.controls.empty()) return Status::error(kExitFailure, name + ": no controls (phenotype 1)");
  return Status::ok();
}

// Compares `name` only, not `alternative`. Cases are entered first, so a sample in both groups is
// reported at its control line.
Status check_distinct(const SampleLists& lists) {
  std::map<std::string, std::string> first;
  for (const auto* group : {&lists.cases, &lists.controls}) {
    for (const SampleName& s : *group) {
      // emplace leaves an existing entry alone, so it->second still tells where the name was first
      // listed.
      const auto [it, inserted] = first.emplace(s.name, s.where);
      if (!inserted) {
        return Status::error(kExitFailure, s.where + ": sample " + s.name + " is already listed (" + it->second + ")");
      }
    }
  }
  return Status::ok();
}

}  // namespace hapfine::prepare
