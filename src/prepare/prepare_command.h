// The whole job of hapfine-prepare: read the data, choose the markers, place them on the
// map, decide how the cases are written and write the input file and its marker table.
#pragma once

#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/status.h"
#include "prepare/genetic_map.h"
#include "prepare/input_writer.h"
#include "base/marker_table.h"
#include "prepare/prepare_options.h"
#include "prepare/sites.h"

namespace hapfine::prepare {

// What the run tells the user: notes and warnings for standard error, one summary line
// for standard output.
struct Messages {
  std::vector<std::string> warnings;
  std::string summary;
};

// Counts of the markers at each step, for the summary and the messages.
struct Selection {
  std::vector<Site> kept;
  long long low_maf = 0;
  long long missing = 0;
  long long off_map = 0;
  long long same_map_position = 0;
  std::vector<std::string> off_map_ids;  // the first few
};

// Filters the sites by missingness and control MAF, places them on the map (`morgans` =
// cM / 100, still absolute) and drops those outside it or at the map position of the
// marker before.
Selection select_sites(std::vector<Site> sites, const GeneticMap& map, double min_maf, double max_missing);

// Thins to `count` markers spread over the region and measures the map from the first one.
std::vector<Site> thin_and_measure(const std::vector<Site>& sites, std::size_t count);

// The marker table rows of the input's markers.
std::vector<MarkerRow> marker_rows(const std::vector<Site>& markers);

// The --search interval in Morgans from the first of `markers` (as thin_and_measure leaves
// them) into `run`; a base-pair interval is placed through `map`. An interval that reaches
// past the first or the last marker, even in part, is refused with the usage status: typed
// past the markers it is most often a slip (another region, another unit), and cutting it
// down would search another interval than the one asked for.
Status resolve_search(const SearchRequest& search, const std::vector<Site>& markers, const GeneticMap& map,
                      PreparedInputSettings& run);

Status run_prepare(const Options& options, Messages& messages);

}  // namespace hapfine::prepare
