// The plain haplotype and marker tables.
#include "prepare/tsv_input.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "prepare/text_table.h"

namespace hapfine::prepare {

namespace {

// Turns two tab-separated texts, a marker table and a haplotype table, into one Site per marker.
// The marker rows are parsed first, because their number fixes how many allele columns each
// haplotype row must have and their order ties each column to a name and position. Both parsers
// skip blank and # lines, accept one header line, and stop at the first bad row with its line
// number. Haplotype rows are held by group until all are read, then turned from rows per
// chromosome into sites per marker.
bool is_missing(const std::string& a) {
  return a == "." || a == "-1" || a == "N" || a == "NA" || a.empty();
}

enum class Group { kCase, kControl, kUnknown };

// An unknown status has two uses in parse_haplotype_table: on the first row it marks a header, on
// a later row it is an error.
Group status_of(const std::string& s) {
  std::string t = s;
  for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (t == "case" || t == "2" || t == "affected") return Group::kCase;
  if (t == "control" || t == "1" || t == "unaffected") return Group::kControl;
  return Group::kUnknown;
}

// Sorted order of allele texts: numerically when all are numbers, else as text.
bool allele_less(const std::string& a, const std::string& b, bool numeric) {
  // As numbers, "2" sorts before "10"; as text it would come after. Equal values with different
  // spellings, such as "1" and "1.0", fall through to the text comparison, so they remain distinct
  // alleles in a fixed order.
  if (numeric) {
    double x = 0;
    double y = 0;
    parse_number(a, x);
    parse_number(b, y);
    if (x != y) return x < y;
  }
  return a < b;
}

}  // namespace

Status parse_marker_positions(const std::string& name, const std::string& text, std::vector<MapEntry>& entries) {
  entries.clear();
  const std::vector<std::string> lines = text_lines(text);
  bool first = true;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const long long number = static_cast<long long>(i) + 1;
    if (lines[i].empty() || lines[i][0] == '#') continue;
    const std::vector<std::string> f = tab_fields(lines[i]);
    MapEntry e;
    const bool numbers = f.size() >= 2 && parse_int64(f[1], e.pos_bp);
    // Only the first row that is neither blank nor a comment can be a header, and it is known by a
    // second field that isn't an integer. A first row with a numeric position is read as data.
    if (first && !numbers) {
      first = false;
      continue;  // a header line
    }
    first = false;
    if (f.size() != 2 && f.size() != 3) {
      return line_error(
          name, number,
          "expected NAME, POS_BP and optionally CM, tab-separated; found " + std::to_string(f.size()) + " fields");
    }
    // The field count was checked above, so f[1] exists for the message.
    if (!numbers || e.pos_bp < 0) return line_error(name, number, "bad position \"" + f[1] + "\"");
    e.name = f[0];
    if (f.size() == 3) {
      e.has_cm = true;
      if (!parse_number(f[2], e.cm)) return line_error(name, number, "bad cM value \"" + f[2] + "\"");
    }
    if (!entries.empty()) {
      // Two markers can't share a position, whereas equal cM values are accepted below, since
      // neighbouring markers may have no recombination between them on the map.
      if (e.pos_bp <= entries.back().pos_bp) return line_error(name, number, "positions should be increasing");
      // Comparing with the previous row is enough: each accepted row agrees with the one before
      // it, and so with the first.
      if (e.has_cm != entries.back().has_cm)
        return line_error(name, number, "every row or none should give a cM value");
      if (e.has_cm && e.cm < entries.back().cm) return line_error(name, number, "cM values should not decrease");
    }
    entries.push_back(std::move(e));
  }
  if (entries.empty()) return Status::error(kExitFailure, name + ": no markers");
  return Status::ok();
}

// Works in two passes: the first checks the rows and sorts them into cases and controls, the
// second builds the sites column by column. The outputs are written only after the first pass
// succeeds, so an error leaves sites and case_chromosomes unchanged.
Status parse_haplotype_table(const std::string& name, const std::string& text, const std::vector<MapEntry>& markers,
                             std::vector<Site>& sites, int& case_chromosomes) {
  const std::size_t nm = markers.size();
  std::vector<std::vector<std::string>> case_rows;
  std::vector<std::vector<std::string>> control_rows;
  const std::vector<std::string> lines = text_lines(text);
  bool first = true;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const long long number = static_cast<long long>(i) + 1;
    if (lines[i].empty() || lines[i][0] == '#') continue;
    std::vector<std::string> f = tab_fields(lines[i]);
    const Group st = f.size() >= 2 ? status_of(f[1]) : Group::kUnknown;
    if (first && st == Group::kUnknown) {
      first = false;
      continue;  // a header line
    }
    first = false;
    if (f.size() != nm + 2) {
      return line_error(name, number,
                        "expected NAME, STATUS and " + std::to_string(nm) + " alleles (one per marker of " +
                            "the marker table); found " + std::to_string(f.size()) + " fields");
    }
    if (st == Group::kUnknown) {
      return line_error(name, number, "status \"" + f[1] + "\" should be case, control, 2 (case) or 1 (control)");
    }
    // With name and status gone, row[m] is the allele at markers[m].
    f.erase(f.begin(), f.begin() + 2);
    (st == Group::kCase ? case_rows : control_rows).push_back(std::move(f));
  }
  if (case_rows.empty()) return Status::error(kExitFailure, name + ": no case chromosomes");
  if (control_rows.empty()) return Status::error(kExitFailure, name + ": no control chromosomes");

  sites.clear();
  for (std::size_t m = 0; m < nm; ++m) {
    std::vector<std::string> names;
    // Decided for each marker over both groups: one allele that isn't a number puts the whole
    // marker in text order. Alleles 2 and 10 get labels 1 and 2, but with an A present the order
    // is 10, 2, A.
    bool numeric = true;
    for (const auto* rows : {&case_rows, &control_rows}) {
      for (const auto& row : *rows) {
        const std::string& a = row[m];
        if (is_missing(a)) continue;
        double x = 0;
        if (!parse_number(a, x)) numeric = false;
        if (std::find(names.begin(), names.end(), a) == names.end()) names.push_back(a);
      }
    }
    std::sort(names.begin(), names.end(),
              [&](const std::string& a, const std::string& b) { return allele_less(a, b, numeric); });
    std::map<std::string, int> label;
    for (std::size_t k = 0; k < names.size(); ++k) label[names[k]] = static_cast<int>(k) + 1;
    // The table gives no chromosome, so chrom stays empty here, and morgans and cases_phased keep
    // their defaults.
    Site s;
    s.id = markers[m].name;
    s.pos_bp = markers[m].pos_bp;
    s.alleles = names;
    s.control_counts.assign(names.size(), 0);
    for (const auto& row : control_rows) {
      if (is_missing(row[m])) {
        ++s.control_missing;
      } else {
        // Labels start at 1 and counts at 0, hence the - 1. Every allele that isn't missing was
        // put in names above, so the lookup finds a label and never inserts a zero.
        ++s.control_counts[label[row[m]] - 1];
      }
    }
    // Cases are visited in the same order at every marker, so entry c of case_alleles belongs to
    // the same chromosome in all sites.
    for (const auto& row : case_rows) s.case_alleles.push_back(is_missing(row[m]) ? kMissing : label[row[m]]);
    sites.push_back(std::move(s));
  }
  case_chromosomes = static_cast<int>(case_rows.size());
  return Status::ok();
}

}  // namespace hapfine::prepare
