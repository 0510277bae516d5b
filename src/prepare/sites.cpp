// Relabelling, filters and thinning of candidate markers.
#include "prepare/sites.h"

#include <algorithm>
#include <cstdlib>

namespace hapfine::prepare {

// Prepares candidate markers by renumbering alleles, measuring allele frequency and missingness,
// and choosing evenly spaced positions. The relabelling step rewrites a Site in place, while the
// two measures only read it and the thinning works on bare positions. Relabelling takes zero-based
// allele indices and leaves one-based labels, so running it twice on one site would misread the
// labels.
void relabel_observed(Site& site) {
  const std::size_t n = site.alleles.size();
  std::vector<bool> seen(n, false);
  for (std::size_t a = 0; a < n && a < site.control_counts.size(); ++a) seen[a] = site.control_counts[a] > 0;
  for (int a : site.case_alleles) {
    if (a >= 0 && static_cast<std::size_t>(a) < n) seen[a] = true;
  }
  std::vector<int> label(n, kMissing);
  std::vector<std::string> names;
  std::vector<long long> counts;
  for (std::size_t a = 0; a < n; ++a) {
    if (!seen[a]) continue;
    // With alleles A, C, G and only A and G seen, the labels become 1, missing, 2.
    label[a] = static_cast<int>(names.size()) + 1;
    names.push_back(site.alleles[a]);
    counts.push_back(a < site.control_counts.size() ? site.control_counts[a] : 0);
  }
  for (int& a : site.case_alleles) a = (a >= 0 && static_cast<std::size_t>(a) < n) ? label[a] : kMissing;
  site.alleles = std::move(names);
  site.control_counts = std::move(counts);
}

double control_maf(const Site& site) {
  long long total = 0;
  long long largest = 0;
  for (long long c : site.control_counts) {
    total += c;
    largest = std::max(largest, c);
  }
  if (total == 0) return 0;
  // For a marker with more than two alleles this sums all but the commonest: counts 70, 20, 10
  // give 0.3.
  return 1.0 - static_cast<double>(largest) / static_cast<double>(total);
}

double missing_fraction(const Site& site) {
  long long missing = site.control_missing;
  long long total = site.control_missing;
  for (long long c : site.control_counts) total += c;
  for (int a : site.case_alleles) {
    ++total;
    if (a < 0) ++missing;
  }
  // A site without any chromosomes counts as wholly missing.
  return total == 0 ? 1.0 : static_cast<double>(missing) / static_cast<double>(total);
}

std::vector<std::size_t> spread_evenly(const std::vector<long long>& positions, std::size_t count) {
  const std::size_t n = positions.size();
  std::vector<std::size_t> picked;
  if (n <= count) {
    for (std::size_t i = 0; i < n; ++i) picked.push_back(i);
    return picked;
  }
  if (count == 0) return picked;
  if (count == 1) return {0};
  const double first = static_cast<double>(positions.front());
  const double span = static_cast<double>(positions.back()) - first;
  std::size_t next = 0;  // the first index still free
  for (std::size_t k = 0; k < count; ++k) {
    const double target = first + span * static_cast<double>(k) / static_cast<double>(count - 1);
    // For positions 0, 1, 2, 3, 90 and count 4, the third target is 60. Index 4 is nearer than
    // index 3 but is held back for the last pick, giving 0, 2, 3, 4.
    const std::size_t last_allowed = n - (count - k);  // leaves one position for each later pick
    std::size_t best = next;
    for (std::size_t i = next; i <= last_allowed; ++i) {
      // The strict comparison gives a tie to the earlier position.
      if (std::abs(static_cast<double>(positions[i]) - target) <
          std::abs(static_cast<double>(positions[best]) - target)) {
        best = i;
      }
      if (static_cast<double>(positions[i]) > target) break;  // sorted: later ones are farther
    }
    picked.push_back(best);
    next = best + 1;
  }
  return picked;
}

}  // namespace hapfine::prepare
