// Reading, selecting and writing, each step stopping at the first failure.
#include "prepare/prepare_command.h"

#include "base/atomic_file.h"


#include <cerrno>
#include <cstdio>
#include <cstring>

#include "prepare/sample_lists.h"
#include "prepare/text_table.h"
#include "prepare/tsv_input.h"
#include "prepare/vcf_reader.h"

namespace hapfine::prepare {

namespace {

// Runs the preparation from the options to two written files. A VCF or a haplotype table is read
// into a list of sites with a genetic map, the sites are filtered, and the way the cases are
// written is decided from those that remain. That decision sets the marker limit, so it comes
// before the thinning. Thinning moves the origin of the map to the first chosen marker, and only
// then can a search interval be converted to the same scale. The input text is built in full
// before either file is written.
std::string fraction(double x) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", x);
  return buf;
}

// A phenotype file takes precedence over the separate lists of cases and controls. Both routes
// fill the same two lists, and check_distinct runs last because it needs them complete.
Status read_samples(const Options& o, SampleLists& lists) {
  std::string text;
  if (!o.pheno.empty()) {
    HAPFINE_TRY(read_text_file(o.pheno, text));
    HAPFINE_TRY(parse_pheno(o.pheno, text, lists));
  } else {
    HAPFINE_TRY(read_text_file(o.cases, text));
    HAPFINE_TRY(parse_name_list(o.cases, text, lists.cases));
    // The same buffer is used for both files, so the case names must be parsed before this read.
    HAPFINE_TRY(read_text_file(o.controls, text));
    HAPFINE_TRY(parse_name_list(o.controls, text, lists.controls));
  }
  return check_distinct(lists);
}

Status read_map_for(const Options& o, const std::string& chrom, GeneticMap& map) {
  // A constant rate wins over a map file, and the chromosome then plays no part.
  if (o.has_cm_per_mb) {
    map = constant_rate_map(o.cm_per_mb);
    return Status::ok();
  }
  return read_genetic_map(o.map, chrom, map);
}

// The VCF path: sites with two case alleles per case individual.
Status read_vcf_data(const Options& o, PreparedData& data, std::vector<Site>& sites, GeneticMap& map,
                     Messages& messages) {
  SampleLists lists;
  // The samples come first because read_vcf needs the lists of cases and controls.
  HAPFINE_TRY(read_samples(o, lists));
  VcfRequest request;
  request.path = o.vcf;
  request.multiallelic = o.multiallelic;
  request.force_samples = o.force_samples;
  if (!o.region.empty()) {
    request.has_region = true;
    HAPFINE_TRY(parse_region(o.region, request.region));
  }
  VcfData vcf;
  HAPFINE_TRY(read_vcf(request, lists, vcf));
  // Notes are passed on before the check for an empty result, so they are kept even when that
  // check fails.
  for (auto& n : vcf.notes) messages.warnings.push_back(n);
  if (vcf.sites.empty()) {
    return Status::error(kExitFailure, o.vcf + ": no SNPs" + (o.region.empty() ? "" : " in " + o.region));
  }
  // The map is read after the VCF because the chromosome to look up in it comes from there.
  HAPFINE_TRY(read_map_for(o, vcf.chrom, map));
  sites = std::move(vcf.sites);
  // The form is not set here: it depends on phasing, which decide_form examines after the filters.
  data.ploidy = 2;
  data.cases = vcf.cases;
  return Status::ok();
}

// The haplotype-table path: sites with one case allele per case chromosome.
Status read_tsv_data(const Options& o, PreparedData& data, std::vector<Site>& sites, GeneticMap& map) {
  std::string text;
  std::vector<MapEntry> entries;
  HAPFINE_TRY(read_text_file(o.markers, text));
  HAPFINE_TRY(parse_marker_positions(o.markers, text, entries));
  HAPFINE_TRY(read_text_file(o.haplotypes, text));
  int chromosomes = 0;
  // The marker positions must be parsed before the haplotypes, which are read against them.
  HAPFINE_TRY(parse_haplotype_table(o.haplotypes, text, entries, sites, chromosomes));
  Region region;
  if (!o.region.empty()) HAPFINE_TRY(parse_region(o.region, region));
  // The table itself supplies no chromosome, so it comes from --region. Without one the sites get
  // ".", which resolve_search takes as unknown and does not compare.
  for (Site& s : sites) s.chrom = region.chrom.empty() ? "." : region.chrom;
  // A map or rate given as an option overrides the cM values in the marker file.
  if (!o.map.empty() || o.has_cm_per_mb) {
    HAPFINE_TRY(read_map_for(o, region.chrom, map));
  } else if (entries.front().has_cm) {
    for (const MapEntry& e : entries) {
      map.bp.push_back(e.pos_bp);
      map.cm.push_back(e.cm);
    }
  } else {
    return Status::error(kExitFailure, o.markers +
                                           ": no cM column; give a genetic map (--map FILE) or a rate "
                                           "(--cm-per-mb R)");
  }
  // An end of 0 means no upper limit, so start 5000 with end 0 keeps every site from 5000 on. The
  // map was built before this step and keeps its entries outside the region.
  if (region.end > 0 || region.start > 1) {
    std::vector<Site> inside;
    for (Site& s : sites) {
      if (s.pos_bp >= region.start && (region.end == 0 || s.pos_bp <= region.end)) inside.push_back(std::move(s));
    }
    sites = std::move(inside);
  }
  data.ploidy = 1;
  data.cases = chromosomes;
  data.form = CaseForm::kHaplotypes;
  data.why_form = "the table gives each case chromosome as one haplotype";
  return Status::ok();
}

// Chooses the form for individuals; a haplotype table has ploidy 1 and keeps the form set when it
// was read.
void decide_form(const Options& o, PreparedData& data, const std::vector<Site>& sites) {
  if (data.ploidy == 1) return;
  // This choice comes before the look at phasing, so even fully phased cases are written as
  // genotypes under model 0.
  if (o.carriers == Carriers::kOne) {
    data.form = CaseForm::kGenotypesModel0;
    data.why_form = "one chromosome of each case carries the mutation (--carriers one), so the cases are genotypes";
    return;
  }
  bool phased = true;
  // One site with an unphased case call is enough to make every case a genotype. The sites are
  // those that passed the filters, before thinning, so a site that is thinned out later still
  // counts.
  for (const Site& s : sites) phased = phased && s.cases_phased;
  if (phased) {
    data.form = CaseForm::kHaplotypes;
    data.why_form = "every case call is phased, so each case gives two haplotypes, both carrying the mutation";
  } else {
    data.form = CaseForm::kGenotypesModel1;
    data.why_form = "some case calls are unphased, so every case is a genotype, both chromosomes carrying the mutation";
  }
}

// Adds one message for each reason that removed at least one marker.
void add_selection_warnings(const Selection& s, const Options& o, Messages& m) {
  if (s.low_maf > 0) {
    m.warnings.push_back(std::to_string(s.low_maf) +
                         " marker(s) left out: minor allele frequency in the controls below " + fraction(o.min_maf) +
                         " (--min-maf)");
  }
  if (s.missing > 0) {
    m.warnings.push_back(std::to_string(s.missing) + " marker(s) left out: more than " + fraction(o.max_missing) +
                         " of the calls missing (--max-missing)");
  }
  if (s.off_map > 0) {
    std::string ids;
    for (const auto& id : s.off_map_ids) ids += (ids.empty() ? "" : ", ") + id;
    // select_sites stores at most three names. With five markers off the map, the message lists
    // three and ends in ", ...".
    m.warnings.push_back("warning: " + std::to_string(s.off_map) + " marker(s) lie outside the genetic map's range " +
                         "and are left out (" + ids +
                         (s.off_map > static_cast<long long>(s.off_map_ids.size()) ? ", ..." : "") + ")");
  }
  if (s.same_map_position > 0) {
    m.warnings.push_back(std::to_string(s.same_map_position) +
                         " marker(s) left out: at the same map position as the marker before");
  }
}


}  // namespace

// Turns the requested search into Morgans from the first marker, the scale of the markers after
// thin_and_measure. `run` is changed only on success; for the whole map it is left as it is, and
// derive_settings then takes the full length.
Status resolve_search(const SearchRequest& search, const std::vector<Site>& markers, const GeneticMap& map,
                      PreparedInputSettings& run) {
  if (search.unit == SearchRequest::Unit::kWholeMap || markers.empty()) return Status::ok();
  const Site& first = markers.front();
  const Site& last = markers.back();
  const auto refuse = [&](const std::string& why) {
    return Status::error(kExitUsage, "--search " + search.text + ": " + why);
  };
  double low = search.low;
  double high = search.high;
  if (search.unit == SearchRequest::Unit::kBasePairs) {
    const Region& r = search.region;
    // The span is quoted in the error messages, without a chromosome name when that is unknown.
    const std::string span = (first.chrom == "." ? std::string() : first.chrom + ":") + std::to_string(first.pos_bp) +
                             "-" + std::to_string(last.pos_bp);
    if (first.chrom != "." && !same_chrom(r.chrom, first.chrom)) {
      return refuse("the markers are on " + first.chrom + ", not " + r.chrom + " (they span " + span + ")");
    }
    // An end of 0 is open and becomes the last marker's position.
    const long long end = r.end == 0 ? last.pos_bp : r.end;
    if (r.start < first.pos_bp || end > last.pos_bp) {
      return refuse("lies outside the markers, which span " + span +
                    " (hapfine searches only between the first and the last marker)");
    }
    double first_cm = 0;
    double start_cm = 0;
    double end_cm = 0;
    if (!map_position_cm(map, first.pos_bp, first_cm) || !map_position_cm(map, r.start, start_cm) ||
        !map_position_cm(map, end, end_cm)) {
      return refuse("lies outside the genetic map");
    }
    // Map positions count from the map's own start, so the first marker's position is subtracted,
    // and 100 cM make one Morgan. With the first marker at 50 cM, a search from 51 to 53 cM
    // becomes 0.01 to 0.03.
    low = (start_cm - first_cm) / 100;
    high = (end_cm - first_cm) / 100;
    // Two different base positions can share a cM value where the map is flat, which would leave
    // an interval of no length.
    if (!(high > low)) return refuse("the genetic map puts no distance between its ends");
  } else if (high > last.morgans) {
    return refuse("reaches beyond the last marker, at " + format_morgans(last.morgans) +
                  " Morgans from the first (hapfine searches only between the first and the last marker)");
  }
  run.has_search = true;
  run.search_low = low;
  run.search_high = high;
  return Status::ok();
}

// Keeps the sites that pass four tests, in input order. A site that fails is counted once, under
// the first test it fails, so the counts add up to the number left out. The list is taken by value
// so that the kept sites can be moved out of it.
Selection select_sites(std::vector<Site> sites, const GeneticMap& map, double min_maf, double max_missing) {
  Selection s;
  bool have_previous = false;
  double previous_cm = 0;
  for (Site& site : sites) {
    // A site with no alleles at all is counted as missing as well.
    if (site.alleles.empty() || missing_fraction(site) > max_missing) {
      ++s.missing;
      continue;
    }
    if (control_maf(site) < min_maf) {
      ++s.low_maf;
      continue;
    }
    double cm = 0;
    if (!map_position_cm(map, site.pos_bp, cm)) {
      ++s.off_map;
      if (s.off_map_ids.size() < 3) s.off_map_ids.push_back(site.id);
      continue;
    }
    // The comparison is with the last site kept, not the last one read, so map positions in the
    // result strictly increase. Sites at 10.0, 10.0 and 10.2 cM leave the first and the third.
    if (have_previous && !(cm > previous_cm)) {
      ++s.same_map_position;
      continue;
    }
    have_previous = true;
    previous_cm = cm;
    // Still measured from the start of the map; thin_and_measure moves the origin later, once the
    // first marker is known.
    site.morgans = cm / 100;
    s.kept.push_back(std::move(site));
  }
  return s;
}

// Copies the chosen sites, so the caller's list stays complete and its size can still be reported.
// The choice is made on base positions, not on map positions.
std::vector<Site> thin_and_measure(const std::vector<Site>& sites, std::size_t count) {
  std::vector<long long> positions;
  for (const Site& s : sites) positions.push_back(s.pos_bp);
  std::vector<Site> out;
  for (std::size_t i : spread_evenly(positions, count)) out.push_back(sites[i]);
  if (out.empty()) return out;
  // Saved before the loop, which changes the first marker too. Positions 0.50, 0.51 and 0.53
  // become 0, 0.01 and 0.03.
  const double origin = out.front().morgans;
  for (Site& s : out) s.morgans -= origin;
  out.front().morgans = 0;
  return out;
}

// Numbers the markers from 1 in the order in which the input file has its columns.
std::vector<MarkerRow> marker_rows(const std::vector<Site>& markers) {
  std::vector<MarkerRow> rows;
  for (std::size_t m = 0; m < markers.size(); ++m) {
    const Site& s = markers[m];
    rows.push_back({static_cast<int>(m) + 1, s.id, s.chrom, s.pos_bp, m == 0 ? 0.0 : s.morgans, s.alleles});
  }
  return rows;
}

// Each step needs the result of the one before. Warnings are added along the way and may be
// present after a failure, but the summary is set only once both files are written.
Status run_prepare(const Options& o, Messages& messages) {
  PreparedData data;
  std::vector<Site> sites;
  GeneticMap map;
  if (!o.vcf.empty()) {
    HAPFINE_TRY(read_vcf_data(o, data, sites, map, messages));
  } else {
    HAPFINE_TRY(read_tsv_data(o, data, sites, map));
  }
  // Taken now because the list is moved away in the next step; it serves the message about too few
  // markers.
  const std::size_t read = sites.size();
  Selection selection = select_sites(std::move(sites), map, o.min_maf, o.max_missing);
  add_selection_warnings(selection, o, messages);
  decide_form(o, data, selection.kept);

  const int most = max_markers(data.form);
  // The limit depends on the form: 99 markers for haplotypes but 50 for genotypes. A larger
  // request is refused, not lowered silently.
  if (o.max_markers > most) {
    return Status::error(kExitFailure, "--max-markers " + std::to_string(o.max_markers) +
                                           ": the cases are written as " + "genotypes, and hapfine takes at most " +
                                           std::to_string(most) + " markers for genotypes");
  }
  // Without a request, as many markers are used as the form allows.
  const std::size_t wanted = static_cast<std::size_t>(o.max_markers > 0 ? o.max_markers : most);
  if (selection.kept.size() < 2) {
    return Status::error(kExitFailure, "only " + std::to_string(selection.kept.size()) + " of " + std::to_string(read) +
                                           " markers pass the filters; hapfine needs at least 2");
  }
  data.markers = thin_and_measure(selection.kept, wanted);
  if (data.form == CaseForm::kGenotypesModel0 && data.cases < 2) {
    return Status::error(kExitFailure, "--carriers one needs at least 2 cases (one disease chromosome each)");
  }
  // The options are const, so the search interval goes into a copy of the run settings.
  PreparedInputSettings run = o.run;
  HAPFINE_TRY(resolve_search(o.search, data.markers, map, run));

  std::string input;
  // Data that do not fit the program's tables fail here, before either file has been touched.
  HAPFINE_TRY(input_text(data, run, input));
  const std::string table_path = marker_table_path(o.output);
  HAPFINE_TRY(write_file_atomically(table_path, marker_table_text(marker_rows(data.markers))));
  const Status written = write_file_atomically(o.output, input);
  if (!written.is_ok()) {
    // The marker table was written first and describes this input file, so it is removed when the
    // input file cannot be written.
    std::remove(table_path.c_str());
    return written;
  }
  const char* form = data.form == CaseForm::kHaplotypes        ? "haplotypes"
                     : data.form == CaseForm::kGenotypesModel0 ? "genotypes, genetic model 0"
                                                               : "genotypes, genetic model 1";
  messages.summary = "wrote " + o.output + " and " + table_path + ": " + std::to_string(data.markers.size()) +
                     " markers (of " + std::to_string(selection.kept.size()) + " that pass the filters), " +
                     std::to_string(chromosome_count(data)) + " case chromosomes as " + form + ", map length " +
                     format_morgans(data.markers.back().morgans) + " Morgans\n";
  return Status::ok();
}

}  // namespace hapfine::prepare
