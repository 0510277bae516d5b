// The marker table written beside a prepared input file (INPUT.markers.tsv): one row per
// marker of the input, in input order, naming where it lies and which allele each label
// stands for. Standard library only, so that any reader of a run's files can use it.
#pragma once

#include <string>
#include <vector>

#include "base/status.h"

namespace hapfine {

struct MarkerRow {
  int marker = 0;  // 1-based position in the input file
  std::string id;  // the source's marker name, or chrom:pos
  std::string chrom;
  long long pos_bp = 0;
  double map_morgans = 0;            // as written in the input's map
  std::vector<std::string> alleles;  // alleles[k] is written as label k + 1
};

inline constexpr const char* kMarkerTableHeader = "marker\tid\tchrom\tpos_bp\tmap_morgans\talleles";

// The name of the marker table that goes with an input file.
std::string marker_table_path(const std::string& input_path);

// The whole table as text: the header line, then one line per row ("A=1,G=2" for alleles).
std::string marker_table_text(const std::vector<MarkerRow>& rows);

// Parses a table written by marker_table_text; `name` is used in messages ("NAME line N: ...").
Status parse_marker_table(const std::string& name, const std::string& text, std::vector<MarkerRow>& rows);

// Reads and parses the table at `path`.
Status read_marker_table(const std::string& path, std::vector<MarkerRow>& rows);

// The number as written in the input's map: up to 10 significant digits, shortest form.
std::string format_morgans(double v);

// Where a map position lies on the genome: its base pair, read off linearly in the map
// between the neighbouring markers, or, beyond the end markers (where the map says nothing
// of base pairs), which end marker it lies beyond and how far.
struct GenomePosition {
  bool known = false;         // false beyond the end markers, for no markers or no number
  long long bp = 0;           // when known, rounded to the nearest base pair
  int beyond_marker = 0;      // when not known: the end marker (1-based), or 0 for no position
  double beyond_morgans = 0;  // and the distance from it
};

// Which of several markers at one map position (no distance between them) gives a position
// exactly there its base pair: the first in map order or the last. A point takes the first,
// the one the report names ("at marker 3"); a region's upper bound takes the last, so that
// the region spans every marker at its bounds.
enum class SharedMapPosition { kFirst, kLast };

// `map` and `bp` hold the markers in input order (a map out of order is sorted here, stably,
// so ties keep input order); bp.size() must equal map.size().
GenomePosition genome_position(const std::vector<double>& map, const std::vector<long long>& bp, double position,
                               SharedMapPosition shared);

}  // namespace hapfine
