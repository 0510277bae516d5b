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

}  // namespace hapfine
