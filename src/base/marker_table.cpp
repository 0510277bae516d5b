// The marker table beside a prepared input: writing and reading it.
#include "base/marker_table.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace hapfine {

namespace {

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = s.find(sep, start);
    parts.push_back(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

bool parse_long(const std::string& s, long long& out) {
  if (s.empty()) return false;
  errno = 0;
  char* end = nullptr;
  out = std::strtoll(s.c_str(), &end, 10);
  return errno == 0 && end == s.c_str() + s.size();
}

bool parse_double(const std::string& s, double& out) {
  if (s.empty()) return false;
  errno = 0;
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return errno == 0 && end == s.c_str() + s.size() && std::isfinite(out);
}

Status bad_line(const std::string& name, long long line, const std::string& what) {
  return Status::error(kExitFailure, name + " line " + std::to_string(line) + ": " + what);
}

}  // namespace

std::string marker_table_path(const std::string& input_path) {
  return input_path + ".markers.tsv";
}

std::string format_morgans(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

std::string marker_table_text(const std::vector<MarkerRow>& rows) {
  std::string out = std::string(kMarkerTableHeader) + "\n";
  for (const MarkerRow& r : rows) {
    out += std::to_string(r.marker) + "\t" + r.id + "\t" + r.chrom + "\t" + std::to_string(r.pos_bp) + "\t" +
           format_morgans(r.map_morgans) + "\t";
    for (std::size_t k = 0; k < r.alleles.size(); ++k) {
      if (k > 0) out += ",";
      out += r.alleles[k] + "=" + std::to_string(k + 1);
    }
    out += "\n";
  }
  return out;
}

Status parse_marker_table(const std::string& name, const std::string& text, std::vector<MarkerRow>& rows) {
  rows.clear();
  std::istringstream in(text);
  std::string line;
  long long number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (number == 1) {
      if (line != kMarkerTableHeader) {
        return bad_line(name, number, std::string("expected the header \"") + kMarkerTableHeader + "\"");
      }
      continue;
    }
    if (line.empty()) continue;
    const std::vector<std::string> f = split(line, '\t');
    if (f.size() != 6)
      return bad_line(name, number, "expected 6 tab-separated fields, found " + std::to_string(f.size()));
    MarkerRow r;
    long long marker = 0;
    if (!parse_long(f[0], marker) || marker != static_cast<long long>(rows.size()) + 1) {
      return bad_line(name, number,
                      "the marker number should be " + std::to_string(rows.size() + 1) + ", not \"" + f[0] + "\"");
    }
    r.marker = static_cast<int>(marker);
    r.id = f[1];
    r.chrom = f[2];
    if (!parse_long(f[3], r.pos_bp) || r.pos_bp < 0) return bad_line(name, number, "bad position \"" + f[3] + "\"");
    if (!parse_double(f[4], r.map_morgans)) return bad_line(name, number, "bad map position \"" + f[4] + "\"");
    const std::vector<std::string> alleles = split(f[5], ',');
    for (std::size_t k = 0; k < alleles.size(); ++k) {
      const std::string expected = "=" + std::to_string(k + 1);
      const std::string& a = alleles[k];
      if (a.size() <= expected.size() || a.compare(a.size() - expected.size(), expected.size(), expected) != 0) {
        return bad_line(
            name, number,
            "allele " + std::to_string(k + 1) + " should be written NAME" + expected + ", found \"" + a + "\"");
      }
      r.alleles.push_back(a.substr(0, a.size() - expected.size()));
    }
    rows.push_back(std::move(r));
  }
  if (number == 0) return bad_line(name, 1, "the file is empty");
  return Status::ok();
}

Status read_marker_table(const std::string& path, std::vector<MarkerRow>& rows) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Status::error(kExitFailure, "cannot open " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return parse_marker_table(path, text.str(), rows);
}

}  // namespace hapfine
