// The input file of a prepared data set.
#include "prepare/input_writer.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "base/input_items.h"
#include "base/marker_table.h"

namespace hapfine::prepare {

namespace {

using I = InputItem;

// Turns the chosen markers and the run settings into the complete text of an input file, built in
// one string as label lines followed by values. Steps and intervals that the settings leave open
// are filled in first from the map length, the age interval and the iteration counts. Control
// counts and case alleles are stored marker by marker, so the writing code turns them into rows
// with one column per marker. Case chromosomes are merged into counted rows only when they would
// overflow the case table, and data that still do not fit give an error instead of text.
std::string num(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

// Any negative allele is written as kMissing, so the file has a single code for a missing call.
std::string allele_text(int a) {
  return std::to_string(a < 0 ? kMissing : a);
}

// One haplotype per case chromosome, identical ones merged (in order of first appearance)
// when there are more than the case table holds.
std::vector<std::pair<int, std::vector<int>>> haplotype_rows(const PreparedData& data) {
  // Each row starts with a count of 1. Row c takes entry c of every marker's case_alleles, so with
  // ploidy 2 the rows 2i and 2i + 1 are the two chromosomes of case i.
  std::vector<std::pair<int, std::vector<int>>> rows;
  const long long n = chromosome_count(data);
  for (long long c = 0; c < n; ++c) {
    std::vector<int> h;
    for (const Site& s : data.markers) h.push_back(s.case_alleles[static_cast<std::size_t>(c)]);
    rows.emplace_back(1, std::move(h));
  }
  // Up to 1000 chromosomes keep one row each, duplicates included; merging starts at 1001.
  if (rows.size() <= static_cast<std::size_t>(kMaxCaseRows)) return rows;
  std::vector<std::pair<int, std::vector<int>>> merged;
  std::map<std::vector<int>, std::size_t> where;
  for (auto& row : rows) {
    // The map remembers at which index of `merged` a haplotype was first put. The key is a copy,
    // so the row itself can still be moved. Rows A, B, A give 2 A and 1 B, in that order.
    const auto [it, inserted] = where.emplace(row.second, merged.size());
    if (inserted) {
      merged.push_back(std::move(row));
    } else {
      ++merged[it->second].first;
    }
  }
  return merged;
}

}  // namespace

int max_markers(CaseForm form) {
  return form == CaseForm::kHaplotypes ? kMaxHaplotypeMarkers : kMaxGenotypeMarkers;
}

// Counts chromosomes, not individuals: 50 cases with ploidy 2 give 100. The product is formed in
// long long so that it cannot overflow int.
long long chromosome_count(const PreparedData& data) {
  return static_cast<long long>(data.cases) * data.ploidy;
}

// Fills in what the settings leave open. A step size of 0 counts as given, because only negative
// values ask for the default, whereas a sample_every of 0 does ask for it.
DerivedSettings derive_settings(const PreparedData& data, const PreparedInputSettings& settings) {
  DerivedSettings d;
  // Markers are measured from the first one, so the last marker's position is the length of the
  // region.
  const double length = data.markers.empty() ? 0 : data.markers.back().morgans;
  d.search_low = settings.has_search ? settings.search_low : 0;
  d.search_high = settings.has_search ? settings.search_high : length;
  // With the default ages of 10 and 500 this is 490 / 50 = 9.8 generations.
  d.tree_step = settings.tree_step >= 0 ? settings.tree_step : (settings.age_high - settings.age_low) / 50;
  // This needs the search limits set just above. An interval of 0.02 Morgans gives a step of
  // 0.0008; the cap of 0.5 takes effect only beyond 12.5 Morgans.
  d.location_step =
      settings.location_step >= 0 ? settings.location_step : std::min(0.5, (d.search_high - d.search_low) / 25);
  // Added in long long, since two large int counts could overflow. The defaults give 60000 and so
  // a screen line every 6000 iterations; a run shorter than 10 gets 1 rather than 0.
  const long long total = static_cast<long long>(settings.burnin) + settings.iterations;
  d.screen_every = static_cast<int>(std::max(1LL, total / 10));
  // The default 40000 iterations give 100. Below 400 the division yields 0, which is raised to 1.
  d.sample_every = settings.sample_every > 0 ? settings.sample_every : std::max(1, settings.iterations / 400);
  return d;
}

// Builds the file in a local string and hands it over only at the end, so `text` is unchanged when
// an error is returned.
Status input_text(const PreparedData& data, const PreparedInputSettings& settings, std::string& text) {
  const bool haplotypes = data.form == CaseForm::kHaplotypes;
  const int model = data.form == CaseForm::kGenotypesModel1 ? 1 : 0;
  const std::size_t L = data.markers.size();
  const DerivedSettings d = derive_settings(data, settings);
  for (const Site& s : data.markers) {
    // Allele labels count from 1, so the number of alleles is also the largest label that would be
    // written.
    if (s.alleles.size() > static_cast<std::size_t>(kMaxAlleleLabel)) {
      return Status::error(kExitFailure, "marker " + s.id + " has " + std::to_string(s.alleles.size()) +
                                             " alleles; hapfine takes at most " + std::to_string(kMaxAlleleLabel));
    }
  }
  std::string t;
  // Appends a label line and a value line. The control and case tables span several lines and are
  // appended to `t` directly.
  const auto item = [&t](const std::string& label, const std::string& value) { t += label + "\n" + value + "\n"; };

  item(written_label(I::kGenotypes, "0 = haplotypes, 1 = genotypes") + ": " + data.why_form, haplotypes ? "0" : "1");
  item(written_label(I::kGeneticModel,
                     "0 = one chromosome of each case carries the mutation, 1 = both do; haplotype data are always 0"),
       std::to_string(model));
  item(written_label(I::kReadOld, "1 = chain 0 starts from the genealogy stored in inmat.txt"), "0");
  // Widened before the sign change, so that negating cannot overflow. A seed of 7 is written as
  // -7, and 0 stays 0.
  item(written_label(I::kSeed, "0 = from the clock, else negative; --seed N writes -N"),
       std::to_string(-static_cast<long long>(settings.seed)));
  item(written_label(I::kChromosomes,
                     haplotypes ? "case chromosomes, each one haplotype row" : "two per case individual"),
       std::to_string(chromosome_count(data)));
  item(written_label(I::kLoci, "markers, in map order; see the .markers.tsv file beside this one"), std::to_string(L));

  t += written_label(I::kNormalPop,
                     "count, then one allele per marker; each row here is the control count of one allele at one "
                     "marker, -1 elsewhere, which gives the same allele frequencies whether or not the controls are "
                     "phased") +
       "\n";
  std::size_t rows = 0;
  for (std::size_t m = 0; m < L; ++m) {
    const Site& s = data.markers[m];
    // Index a stands for label a + 1. With three markers, counts of 12 and 8 at the second one
    // give the rows "12 -1 1 -1" and "8 -1 2 -1". Alleles not seen in the controls get no row.
    for (std::size_t a = 0; a < s.control_counts.size(); ++a) {
      if (s.control_counts[a] <= 0) continue;
      t += std::to_string(s.control_counts[a]);
      for (std::size_t k = 0; k < L; ++k) t += k == m ? " " + std::to_string(a + 1) : std::string(" -1");
      t += "\n";
      ++rows;
    }
  }
  // Without any control count the table would be empty, so a line with -99 takes its place.
  if (rows == 0) t += "-99\n";

  std::string map;
  for (std::size_t m = 0; m < L; ++m)
    map += (m ? " " : "") + (m == 0 ? std::string("0") : format_morgans(data.markers[m].morgans));
  item(written_label(I::kMapDistance, "Morgans from the first marker"), map);
  item(written_label(I::kRunSimulation, "0 = analyse the data below"), "0");
  item(written_label(I::kSimulatedLocation, "not used"), "0");
  // num keeps six significant digits, so the limits in the file can differ slightly from the
  // computed ones.
  item(written_label(I::kBoundaries, "search interval, Morgans; whole region unless --search"),
       num(d.search_low) + " " + num(d.search_high));
  item(written_label(I::kChains, "independent chains; --chains"), std::to_string(settings.chains));
  item(written_label(I::kStartLocation, "-99 = drawn in the search interval"), "-99");
  item(written_label(I::kGrowthRate, "per generation; --growth-rate"), num(settings.growth_rate));
  item(written_label(I::kProportionSampled, "--sampled"), num(settings.sampled));
  item(written_label(I::kIterate, "1 = update each"), "1 1 1 1");
  item(written_label(I::kFlipAll, "0 = the haplotype moves change one marker at a time"), "0");
  item(written_label(I::kAdjustment,
                     "step sizes: age interval / 50 (--tree-step), search interval / 25 (--location-step), two "
                     "redraw probabilities, frequency step"),
       num(d.tree_step) + " " + num(d.location_step) + " 0.2 0.2 0.02");
  item(written_label(I::kBurnin, "--burnin"), std::to_string(settings.burnin));
  item(written_label(I::kIterations, "--iterations"), std::to_string(settings.iterations));
  item(written_label(I::kUpdates, "screen every tenth of the run, file every --sample-every iterations"),
       std::to_string(d.screen_every) + " " + std::to_string(d.sample_every) + " 1 1 1");
  item(written_label(I::kHistogramBars, "--bars"), std::to_string(settings.bars));
  item(written_label(I::kAlpha, "--alpha"), num(settings.alpha));
  item(written_label(I::kMutationAge, "-99 = drawn within the boundaries"), "-99");
  item(written_label(I::kAgeBoundaries, "generations; --age LOW,HIGH"),
       num(settings.age_low) + " " + num(settings.age_high));
  item(written_label(I::kStar, "0 = no"), "0");
  std::string root;
  for (std::size_t m = 0; m < L; ++m) root += m ? " 1" : "1";
  item(written_label(I::kRootLoci, "starting ancestral haplotype; the sampler draws its own"), root);

  if (haplotypes) {
    const auto hap_rows = haplotype_rows(data);
    // Merging may not have been enough: more than 1000 different haplotypes still do not fit.
    if (hap_rows.size() > static_cast<std::size_t>(kMaxCaseRows)) {
      return Status::error(kExitFailure, "the cases have " + std::to_string(hap_rows.size()) +
                                             " different haplotypes; hapfine takes at most 1000");
    }
    t += written_label(I::kPatients, "count, then one allele per marker; -1 = missing") + "\n";
    for (const auto& [count, h] : hap_rows) {
      t += std::to_string(count);
      for (int a : h) t += " " + allele_text(a);
      t += "\n";
    }
  } else {
    if (data.cases > kMaxCaseRows) {
      return Status::error(kExitFailure, "there are " + std::to_string(data.cases) +
                                             " cases; hapfine takes at most 1000 genotyped individuals");
    }
    t += written_label(I::kPatients, "one case per line, two alleles per marker; -1 = missing") + "\n";
    for (int c = 0; c < data.cases; ++c) {
      for (std::size_t m = 0; m < L; ++m) {
        const Site& s = data.markers[m];
        // Reads two entries per case, so this branch needs data with ploidy 2. A case typed 1 and
        // 2 at the first marker and missing at the second gives "1/2 -1/-1".
        t += (m ? " " : "") + allele_text(s.case_alleles[2 * c]) + "/" + allele_text(s.case_alleles[2 * c + 1]);
      }
      t += "\n";
    }
  }
  item(written_label(I::kUseSequence, "0 = every place in the search interval equally likely a priori"), "0");
  text = std::move(t);
  return Status::ok();
}

}  // namespace hapfine::prepare
