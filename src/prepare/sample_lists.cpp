// Case and control lists.
#include "prepare/sample_lists.h"

#include <map>

#include "prepare/text_table.h"

namespace hapfine::prepare {

namespace {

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
    if (s.empty() || s[0] == '#') continue;
    names.push_back({s, "", where(name, i)});
  }
  if (names.empty()) return Status::error(kExitFailure, name + ": no sample names");
  return Status::ok();
}

Status parse_pheno(const std::string& name, const std::string& text, SampleLists& lists) {
  lists = SampleLists{};
  const std::vector<std::string> lines = text_lines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::vector<std::string> f = whitespace_fields(lines[i]);
    if (f.empty()) continue;
    if (f[0] == "#FID" || f[0] == "#IID" || f[0] == "FID" || f[0] == "IID") continue;
    if (f[0][0] == '#') continue;
    SampleName s;
    std::string pheno;
    if (f.size() == 2) {
      s.name = f[0];
      pheno = f[1];
    } else if (f.size() == 3 || f.size() == 6) {
      s.name = f[1];
      if (f[0] != "0") s.alternative = f[0] + "_" + f[1];
      pheno = f[f.size() - 1];
    } else {
      return line_error(name, static_cast<long long>(i) + 1,
                        "expected NAME PHENO, FID IID PHENO or the six columns of a .fam file; found " +
                            std::to_string(f.size()) + " columns");
    }
    s.where = where(name, i);
    if (pheno == "2") {
      lists.cases.push_back(s);
    } else if (pheno == "1") {
      lists.controls.push_back(s);
    } else if (pheno != "0" && pheno != "-9" && pheno != "NA") {
      return line_error(name, static_cast<long long>(i) + 1,
                        "phenotype \"" + pheno + "\" should be 2 (case), 1 (control), 0 or -9 (missing)");
    }
  }
  if (lists.cases.empty()) return Status::error(kExitFailure, name + ": no cases (phenotype 2)");
  if (lists.controls.empty()) return Status::error(kExitFailure, name + ": no controls (phenotype 1)");
  return Status::ok();
}

Status check_distinct(const SampleLists& lists) {
  std::map<std::string, std::string> first;
  for (const auto* group : {&lists.cases, &lists.controls}) {
    for (const SampleName& s : *group) {
      const auto [it, inserted] = first.emplace(s.name, s.where);
      if (!inserted) {
        return Status::error(kExitFailure, s.where + ": sample " + s.name + " is already listed (" + it->second + ")");
      }
    }
  }
  return Status::ok();
}

}  // namespace hapfine::prepare
