// Reading genetic maps and interpolating in them.
#include "prepare/genetic_map.h"

#include <algorithm>
#include <cctype>

#include "prepare/text_table.h"

namespace hapfine::prepare {

namespace {

struct Columns {
  int chrom = -1;
  int bp = -1;
  int cm = -1;
  int rate = -1;  // cM/Mb; read only when there is no cumulative cM column
  std::size_t count = 0;
};

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool contains(const std::string& s, const char* part) {
  return s.find(part) != std::string::npos;
}

// Columns named by a header line; false when the header does not name a position and either
// a cumulative cM column or a rate (cM/Mb) column.
bool columns_from_header(const std::vector<std::string>& fields, Columns& cols) {
  cols = Columns{};
  cols.count = fields.size();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string f = lower(fields[i]);
    const int col = static_cast<int>(i);
    const bool is_cm = contains(f, "cm") && !contains(f, "rate") && !contains(f, "/");
    if (f.compare(0, 3, "chr") == 0 && cols.chrom < 0) {
      cols.chrom = col;
    } else if (is_cm && cols.cm < 0) {
      cols.cm = col;
    } else if (contains(f, "rate") && cols.rate < 0) {
      cols.rate = col;
    } else if ((f == "bp" || (contains(f, "pos") && !contains(f, "morgan") && !contains(f, "kb") && !is_cm)) &&
               cols.bp < 0) {
      cols.bp = col;
    }
  }
  if (cols.cm >= 0) cols.rate = -1;
  return cols.bp >= 0 && (cols.cm >= 0 || cols.rate >= 0);
}

// Columns of a map without a header, from the first data line.
bool columns_from_data(const std::vector<std::string>& fields, Columns& cols) {
  cols = Columns{};
  cols.count = fields.size();
  double x = 0;
  switch (fields.size()) {
    case 4:
      if (!parse_number(fields[1], x)) {
        cols.chrom = 0, cols.cm = 2, cols.bp = 3;  // PLINK .map: the second column is a marker name
      } else {
        cols.chrom = 0, cols.bp = 1, cols.cm = 3;  // HapMap order without its header
      }
      return true;
    case 3:
      cols.bp = 0, cols.cm = 2;
      return true;
    case 2:
      cols.bp = 0, cols.cm = 1;
      return true;
    default:
      return false;
  }
}

bool looks_like_header(const std::vector<std::string>& fields) {
  Columns cols;
  if (!columns_from_data(fields, cols)) return true;
  double x = 0;
  long long b = 0;
  return !parse_int64(fields[cols.bp], b) || !parse_number(fields[cols.cm], x);
}

}  // namespace

Status parse_genetic_map(const std::string& name, const std::string& text, const std::string& chrom, GeneticMap& map) {
  map = GeneticMap{};
  const std::vector<std::string> lines = text_lines(text);
  Columns cols;
  bool have_columns = false;
  long long other_chrom_rows = 0;
  std::string first_chrom;
  double previous_rate = 0;  // of the row before, in a map of rates only
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const long long number = static_cast<long long>(i) + 1;
    const std::vector<std::string> fields = whitespace_fields(lines[i]);
    if (fields.empty() || fields[0][0] == '#') continue;
    if (!have_columns) {
      have_columns = true;
      if (looks_like_header(fields)) {
        if (!columns_from_header(fields, cols)) {
          return line_error(name, number,
                            "not a genetic map: expected a PLINK .map file or a table with a position (bp) and a "
                            "cumulative cM column or a rate (cM/Mb) column");
        }
        continue;
      }
      columns_from_data(fields, cols);
    }
    if (fields.size() != cols.count) {
      return line_error(name, number,
                        "expected " + std::to_string(cols.count) + " columns, found " + std::to_string(fields.size()));
    }
    if (cols.chrom >= 0 && chrom.empty()) {
      // No chromosome asked for: the map must hold one only.
      if (first_chrom.empty()) first_chrom = fields[cols.chrom];
      if (!same_chrom(fields[cols.chrom], first_chrom)) {
        return line_error(name, number,
                          "the map holds more than one chromosome (" + first_chrom + " and " + fields[cols.chrom] +
                              "); choose one with --region");
      }
    } else if (cols.chrom >= 0 && !same_chrom(fields[cols.chrom], chrom)) {
      ++other_chrom_rows;
      continue;
    }
    long long bp = 0;
    double cm = 0;
    if (!parse_int64(fields[cols.bp], bp)) return line_error(name, number, "bad position \"" + fields[cols.bp] + "\"");
    if (cols.rate >= 0) {
      // HapMap's rate holds from its row's position to the next row's, so the cM between two
      // rows is the earlier row's rate times their distance in Mb; the first row is at 0 cM
      // (only distances from the first marker reach the input).
      double rate = 0;
      if (!parse_number(fields[cols.rate], rate) || rate < 0) {
        return line_error(name, number, "bad rate \"" + fields[cols.rate] + "\" (cM/Mb, at least 0)");
      }
      if (!map.bp.empty() && bp >= map.bp.back()) {
        cm = map.cm.back() + previous_rate * static_cast<double>(bp - map.bp.back()) / 1e6;
      }
      previous_rate = rate;
    } else if (!parse_number(fields[cols.cm], cm)) {
      return line_error(name, number, "bad cM value \"" + fields[cols.cm] + "\"");
    }
    if (bp < 0) continue;  // PLINK's mark for an excluded marker
    if (!map.bp.empty()) {
      if (bp < map.bp.back()) return line_error(name, number, "positions should be in increasing order");
      if (cm < map.cm.back()) return line_error(name, number, "cM values should not decrease along the chromosome");
      if (bp == map.bp.back()) {
        if (cm != map.cm.back())
          return line_error(name, number, "position " + std::to_string(bp) + " has two cM values");
        continue;
      }
    }
    map.bp.push_back(bp);
    map.cm.push_back(cm);
  }
  if (map.bp.empty()) {
    if (chrom.empty()) return Status::error(kExitFailure, name + ": no map entries");
    return Status::error(kExitFailure, name + ": no map entries for chromosome " + chrom +
                                           (other_chrom_rows > 0 ? " (the map holds other chromosomes only)" : ""));
  }
  return Status::ok();
}

Status read_genetic_map(const std::string& path, const std::string& chrom, GeneticMap& map) {
  std::string text;
  HAPFINE_TRY(read_text_file(path, text));
  return parse_genetic_map(path, text, chrom, map);
}

GeneticMap constant_rate_map(double cm_per_mb) {
  GeneticMap map;
  map.cm_per_mb = cm_per_mb;
  return map;
}

bool map_position_cm(const GeneticMap& map, long long bp, double& cm) {
  if (map.bp.empty()) {
    cm = static_cast<double>(bp) * map.cm_per_mb / 1e6;
    return true;
  }
  if (bp < map.bp.front() || bp > map.bp.back()) return false;
  const auto it = std::lower_bound(map.bp.begin(), map.bp.end(), bp);
  const std::size_t hi = static_cast<std::size_t>(it - map.bp.begin());
  if (map.bp[hi] == bp) {
    cm = map.cm[hi];
    return true;
  }
  const std::size_t lo = hi - 1;
  const double t = static_cast<double>(bp - map.bp[lo]) / static_cast<double>(map.bp[hi] - map.bp[lo]);
  cm = map.cm[lo] + t * (map.cm[hi] - map.cm[lo]);
  return true;
}

}  // namespace hapfine::prepare
