// The marker table beside a prepared input: writing and reading it.
#include "base/marker_table.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace hapfine {

namespace {

// Turns marker rows into tab-separated text and back, and uses a marker map to convert a map
// position into a base pair. The writer and the parser share the header and the NAME=number form
// of alleles, so a change to one needs the same change in the other. Reading a file loads it whole
// and passes it to the parser, which stops at the first bad line and names it. The conversion
// sorts an index of the markers and interpolates between neighbours.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = s.find(sep, start);
    // Empty parts are kept, so an empty field still counts towards the six of a row, and an empty
    // string gives one empty part.
    parts.push_back(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

// The whole string must be used up, so "12x" is refused. errno is cleared first because strtoll
// sets it on overflow but does not reset it on success.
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
  // strtod accepts "inf" and "nan" without an error, so finiteness needs its own test.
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
  // Ten significant digits are kept: 0.123456789012 is written as 0.123456789, so a value read
  // back may differ slightly from the one in memory.
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

std::string marker_table_text(const std::vector<MarkerRow>& rows) {
  std::string out = std::string(kMarkerTableHeader) + "\n";
  for (const MarkerRow& r : rows) {
    // Names are written without escaping, so an id or chromosome must hold no tab or line break,
    // and an allele name no comma either.
    out += std::to_string(r.marker) + "\t" + r.id + "\t" + r.chrom + "\t" + std::to_string(r.pos_bp) + "\t" +
           format_morgans(r.map_morgans) + "\t";
    for (std::size_t k = 0; k < r.alleles.size(); ++k) {
      if (k > 0) out += ",";
      // An allele's number is its place in the list, counted from 1: A and G become "A=1,G=2".
      out += r.alleles[k] + "=" + std::to_string(k + 1);
    }
    out += "\n";
  }
  return out;
}

Status parse_marker_table(const std::string& name, const std::string& text, std::vector<MarkerRow>& rows) {
  // Earlier contents are dropped. After an error, rows holds the rows that came before the bad
  // line, so callers must look at the status first.
  rows.clear();
  std::istringstream in(text);
  std::string line;
  long long number = 0;
  while (std::getline(in, line)) {
    ++number;
    // Removes the carriage return of a CRLF file, which would otherwise make the header comparison
    // fail.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (number == 1) {
      if (line != kMarkerTableHeader) {
        return bad_line(name, number, std::string("expected the header \"") + kMarkerTableHeader + "\"");
      }
      continue;
    }
    // Blank lines after the header are skipped but still counted, so messages give the line's true
    // place in the file.
    if (line.empty()) continue;
    const std::vector<std::string> f = split(line, '\t');
    if (f.size() != 6)
      return bad_line(name, number, "expected 6 tab-separated fields, found " + std::to_string(f.size()));
    MarkerRow r;
    long long marker = 0;
    // Numbers must run 1, 2, 3 without gaps, so that the row at index k is marker k + 1.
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
      // Only the ending is compared, so a name may itself contain an equals sign: "A=B=1" gives
      // "A=B". The length test refuses an empty name such as "=1", and also the single empty part
      // that an empty allele field produces.
      if (a.size() <= expected.size() || a.compare(a.size() - expected.size(), expected.size(), expected) != 0) {
        return bad_line(
            name, number,
            "allele " + std::to_string(k + 1) + " should be written NAME" + expected + ", found \"" + a + "\"");
      }
      r.alleles.push_back(a.substr(0, a.size() - expected.size()));
    }
    rows.push_back(std::move(r));
  }
  // A file holding just the header is accepted and gives no rows; this catches text without a
  // single line.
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

GenomePosition genome_position(const std::vector<double>& map, const std::vector<long long>& bp, double position,
                               SharedMapPosition shared) {
  GenomePosition out;
  if (map.empty() || bp.size() != map.size() || !std::isfinite(position)) return out;
  if (!std::all_of(map.begin(), map.end(), [](double m) { return std::isfinite(m); })) return out;
  std::vector<std::size_t> order(map.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Stability keeps markers that share a map position in their original order, which decides what
  // the first and the last of them mean below.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return map[a] < map[b]; });
  const auto morgans = [&](std::size_t k) { return map[order[k]]; };
  const auto base_pair = [&](std::size_t k) { return static_cast<double>(bp[order[k]]); };
  const std::size_t last = order.size() - 1;
  // Outside the map there is no extrapolation: the result names the end marker by its number in
  // the original order, with the distance to it.
  if (position < morgans(0) || position > morgans(last)) {
    const bool before = position < morgans(0);
    out.beyond_marker = static_cast<int>(order[before ? 0 : last]) + 1;
    out.beyond_morgans = before ? morgans(0) - position : position - morgans(last);
    return out;
  }
  // The first marker at or right of the position; markers exactly at it give their own base
  // pair, so no interval of zero length is ever divided by.
  std::size_t right = 0;
  while (morgans(right) < position) ++right;
  if (morgans(right) == position) {
    std::size_t k = right;
    if (shared == SharedMapPosition::kLast) {
      while (k < last && morgans(k + 1) == position) ++k;
    }
    out.known = true;
    out.bp = bp[order[k]];
    return out;
  }
  // Here morgans(right - 1) < position < morgans(right): the span is positive.
  const std::size_t left = right - 1;
  // With markers at 0.01 and 0.03 Morgans and base pairs 1000 and 5000, position 0.015 gives a
  // share of 0.25 and base pair 2000. Base pairs that fall as the map rises work too, as the
  // difference is then negative.
  const double share = (position - morgans(left)) / (morgans(right) - morgans(left));
  out.known = true;
  out.bp = std::llround(base_pair(left) + share * (base_pair(right) - base_pair(left)));
  return out;
}

}  // namespace hapfine
