// Founder lineages of a chain's genealogies and their tables.
#include "sampler/lineage_tally.h"

#include <algorithm>

#include "base/text_output.h"

namespace hapfine {

LineageUnits lineage_units(const ParameterSet& p) {
  const bool two_leaves = p.genotypes == 1 && p.geneticmodel == 1;
  return LineageUnits{two_leaves ? p.nchrom / 2 : p.nchrom, two_leaves ? 2 : 1};
}

void nearest_marked(const GenealogyMatrix& m, LineageMarks marks, std::vector<int>& lineage) {
  constexpr int kUnknown = -2;
  lineage.assign(static_cast<std::size_t>(m.rows()), kUnknown);
  std::vector<int> path;
  for (int r = 0; r < m.rows(); ++r) {
    // Up to the first node whose lineage is known or that is marked, then down again.
    int v = r;
    path.clear();
    while (v >= 0 && lineage[v] == kUnknown && !starts_lineage(m, v, marks)) {
      path.push_back(v);
      v = m.parent(v);
    }
    int found = -1;
    if (v >= 0) {
      if (lineage[v] == kUnknown) lineage[v] = v;
      found = lineage[v];
    }
    for (int w : path) lineage[w] = found;
  }
}

namespace {

// How many leaves each row's lineage holds, from nearest_marked's answer.
std::vector<int> leaves_held(const GenealogyMatrix& m, const std::vector<int>& lineage) {
  std::vector<int> held(static_cast<std::size_t>(m.rows()), 0);
  for (int r = 0; r < m.rows(); ++r) {
    if (m.is_leaf(r) && lineage[r] >= 0) ++held[lineage[r]];
  }
  return held;
}

LineageCount count_held(const std::vector<int>& held) {
  LineageCount count;
  for (int h : held) {
    if (h == 1) ++count.singles;
    if (h > 1) ++count.clades;
  }
  return count;
}

// The pairs of individuals that share a further lineage in one genealogy, each once, in order.
std::vector<std::pair<int, int>> shared_pairs(const GenealogyMatrix& m, const std::vector<int>& lineage,
                                              const std::vector<int>& leaf_unit) {
  std::vector<std::pair<int, int>> members;  // (lineage, individual)
  for (int r = 0; r < m.rows(); ++r) {
    if (m.is_leaf(r) && lineage[r] >= 0) members.emplace_back(lineage[r], leaf_unit[m.label(r)]);
  }
  std::sort(members.begin(), members.end());
  members.erase(std::unique(members.begin(), members.end()), members.end());
  std::vector<std::pair<int, int>> pairs;
  for (std::size_t first = 0; first < members.size();) {
    std::size_t end = first;
    while (end < members.size() && members[end].first == members[first].first) ++end;
    for (std::size_t a = first; a < end; ++a) {
      for (std::size_t b = a + 1; b < end; ++b) pairs.emplace_back(members[a].second, members[b].second);
    }
    first = end;
  }
  // Under genetic model 1 two individuals may share more than one lineage.
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  return pairs;
}

}  // namespace

LineageCount count_lineages(const GenealogyMatrix& m, LineageMarks marks) {
  std::vector<int> lineage;
  nearest_marked(m, marks, lineage);
  return count_held(leaves_held(m, lineage));
}

void tally_lineages(const GenealogyMatrix& m, LineageMarks marks, const std::vector<int>& leaf_unit,
                    const LineageUnits& units, LineageTally& tally) {
  std::vector<int> lineage;
  nearest_marked(m, marks, lineage);
  ++tally.samples;
  const LineageCount count = count_held(leaves_held(m, lineage));
  ++tally.counts[{count.singles, count.clades}];
  // Each individual's chromosomes from the main founder.
  std::vector<int> from_main(static_cast<std::size_t>(units.individuals), 0);
  for (int r = 0; r < m.rows(); ++r) {
    if (m.is_leaf(r) && lineage[r] < 0) ++from_main[leaf_unit[m.label(r)]];
  }
  tally.main_founder.resize(static_cast<std::size_t>(units.rows()), 0);
  for (int i = 0; i < units.individuals; ++i) {
    for (int c = 0; c < units.chromosomes; ++c) {
      // Row c counts the samples with more than c of the individual's chromosomes from it.
      if (from_main[i] > c) ++tally.main_founder[static_cast<std::size_t>(i * units.chromosomes + c)];
    }
  }
  for (const auto& pair : shared_pairs(m, lineage, leaf_unit)) ++tally.pairs[pair];
}

namespace {

std::int64_t total_samples(const std::vector<const LineageTally*>& chains) {
  std::int64_t samples = 0;
  for (const LineageTally* t : chains) samples += t->samples;
  return samples;
}

template <typename Key>
std::map<Key, std::int64_t> pooled(const std::vector<const LineageTally*>& chains,
                                   std::map<Key, std::int64_t> LineageTally::*counts) {
  std::map<Key, std::int64_t> sum;
  for (const LineageTally* t : chains) {
    for (const auto& [key, count] : t->*counts) sum[key] += count;
  }
  return sum;
}

}  // namespace

std::string founders_table(const std::vector<const LineageTally*>& chains, const LineageUnits& units) {
  std::string text = "individual\tchromosome\tmain_founder\tsamples\tprobability\n";
  const std::int64_t samples = total_samples(chains);
  if (samples == 0) return text;
  for (int i = 0; i < units.individuals; ++i) {
    for (int c = 0; c < units.chromosomes; ++c) {
      const auto row = static_cast<std::size_t>(i * units.chromosomes + c);
      std::int64_t main = 0;
      for (const LineageTally* t : chains) main += row < t->main_founder.size() ? t->main_founder[row] : 0;
      text += std::to_string(i + 1) + '\t' + std::to_string(c + 1) + '\t' + std::to_string(main) + '\t' +
              std::to_string(samples) + '\t' +
              format_general(static_cast<double>(main) / static_cast<double>(samples), 6) + '\n';
    }
  }
  return text;
}

std::string lineages_table(const std::vector<const LineageTally*>& chains) {
  // By the number of lineages, then the singles among them.
  std::map<std::pair<int, int>, std::int64_t> rows;
  for (const auto& [count, samples] : pooled(chains, &LineageTally::counts)) {
    rows[{count.first + count.second, count.first}] += samples;
  }
  std::string text = "lineages\tsingles\tclades\tsamples\n";
  for (const auto& [key, samples] : rows) {
    text += std::to_string(key.first) + '\t' + std::to_string(key.second) + '\t' +
            std::to_string(key.first - key.second) + '\t' + std::to_string(samples) + '\n';
  }
  return text;
}

std::string pairs_table(const std::vector<const LineageTally*>& chains) {
  std::string text = "unit_a\tunit_b\ttogether\tsamples\n";
  const std::string samples = std::to_string(total_samples(chains));
  for (const auto& [pair, together] : pooled(chains, &LineageTally::pairs)) {
    text += std::to_string(pair.first + 1) + '\t' + std::to_string(pair.second + 1) + '\t' +
            std::to_string(together) + '\t' + samples + '\n';
  }
  return text;
}

}  // namespace hapfine
