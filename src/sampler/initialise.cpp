// Chain initialisation, in the order that fixes every draw of both random streams.
#include "sampler/initialise.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "genealogy/generate.h"
#include "genealogy/matrix_files.h"
#include "input/location_prior.h"
#include "likelihood/background.h"
#include "likelihood/haplotype_likelihood.h"
#include "likelihood/priors.h"

namespace hapfine {

namespace {

void sort_on(GenealogyMatrix& m, int column) { mysorttreemat(m, m.rows(), m.width(), column); }

// Haplotype rows of the case table spread over the leaves in table order, each over as many
// consecutive positions of the shuffled leaf order as its count says.
void place_haplotypes(RunContext& ctx, std::vector<int>& order) {
  const ParameterSet& p = ctx.pset();
  const CaseTable& cases = ctx.input.casetable;
  const int n = p.nchrom;
  for (Chain& chain : ctx.state.chains) {
    GenealogyMatrix& m = chain.state.treemat;
    shuffle_list(order, ctx.shuffle);
    int k = 0;
    int s = cases(0, 0);
    for (int i = 0; i < n; ++i) {
      const int leaf = order[i];
      for (int l = 0; l < p.nloci; ++l) m.allele(leaf, l) = cases(k, l + 1);
      if (m.shape().has_individual) m.at(leaf, m.shape().individual_column()) = i;
      chain.state.leaf_unit[m.label(leaf)] = i;
      if (i == s - 1 && i < n - 1) s += cases(++k, 0);
    }
  }
}

// Each individual's genotype on one leaf: the chromosome that carries the mutation in the
// first L allele columns, the other in the last L, the phase of each locus drawn at random.
void place_genotypes_model0(RunContext& ctx, std::vector<int>& order) {
  const ParameterSet& p = ctx.pset();
  const CaseTable& cases = ctx.input.casetable;
  const int L = p.nloci;
  for (Chain& chain : ctx.state.chains) {
    GenealogyMatrix& m = chain.state.treemat;
    shuffle_list(order, ctx.shuffle);
    for (int i = 0; i < p.nchrom; ++i) {
      const int leaf = order[i];
      if (m.shape().has_individual) m.at(leaf, m.shape().individual_column()) = i;
      chain.state.leaf_unit[m.label(leaf)] = i;
      for (int l = 0; l < L; ++l) {
        const bool as_read = ran1(ctx.rng) > 0.5;
        m.allele(leaf, l) = cases(i, 2 * l + (as_read ? 0 : 1));
        m.allele(leaf, L + l) = cases(i, 2 * l + (as_read ? 1 : 0));
      }
    }
  }
}

// Both chromosomes of an individual are leaves, made partners in pairs of the shuffled
// leaf order; each locus's two alleles go to the partners in a random phase.
void place_genotypes_model1(RunContext& ctx, std::vector<int>& order) {
  const ParameterSet& p = ctx.pset();
  const CaseTable& cases = ctx.input.casetable;
  const int n = p.nchrom;
  for (Chain& chain : ctx.state.chains) {
    GenealogyMatrix& m = chain.state.treemat;
    sort_on(m, kFirstChild);
    for (int i = 0; i < n; ++i) order[i] = m.label(i);
    shuffle_list(order, ctx.shuffle);
    sort_on(m, kLabel);
    for (int i = 0; i < n / 2; ++i) {
      const int a = order[2 * i];
      const int b = order[2 * i + 1];
      m.at(a, kPartner) = b;
      m.at(b, kPartner) = a;
      chain.state.leaf_unit[a] = chain.state.leaf_unit[b] = i;
      if (m.shape().has_individual) {
        m.at(a, m.shape().individual_column()) = i;
        m.at(b, m.shape().individual_column()) = i;
      }
      for (int l = 0; l < p.nloci; ++l) {
        const bool as_read = ran1(ctx.rng) > 0.5;
        m.allele(a, l) = cases(i, 2 * l + (as_read ? 0 : 1));
        m.allele(b, l) = cases(i, 2 * l + (as_read ? 1 : 0));
      }
    }
    sort_on(m, kFirstChild);
  }
}

// Simulated haplotypes stay where generation put them; leaf row i is individual i.
void place_simulated_haplotypes(RunContext& ctx) {
  for (Chain& chain : ctx.state.chains) {
    GenealogyMatrix& m = chain.state.treemat;
    for (int i = 0; i < ctx.pset().nchrom; ++i) chain.state.leaf_unit[m.label(i)] = i;
    if (!m.shape().has_individual) continue;
    for (int i = 0; i < ctx.pset().nchrom; ++i) m.at(i, m.shape().individual_column()) = i;
  }
}

// Simulated genotypes under genetic model 0: every leaf's other chromosome drawn from chain
// 0's frequencies, then the phase of every locus drawn.
void place_simulated_genotypes_model0(RunContext& ctx) {
  const ParameterSet& p = ctx.pset();
  const int L = p.nloci;
  const FrequencyTable& f = p.freqs[0];
  for (Chain& chain : ctx.state.chains) {
    GenealogyMatrix& m = chain.state.treemat;
    for (int i = 0; i < p.nchrom; ++i) {
      if (m.shape().has_individual) m.at(i, m.shape().individual_column()) = i;
      chain.state.leaf_unit[m.label(i)] = i;
      for (int l = 0; l < L; ++l) {
        const double u = ran1(ctx.rng);
        double sum = 0;
        for (int k = 0; k < ctx.conditions.maxallele; ++k) {
          sum += f(k, l);
          if (u <= sum) {
            m.allele(i, L + l) = k;
            break;
          }
        }
      }
    }
  }
  for (Chain& chain : ctx.state.chains) {
    GenealogyMatrix& m = chain.state.treemat;
    for (int r = 0; r < m.rows(); ++r) {
      if (!m.is_leaf(r)) continue;
      for (int l = 0; l < L; ++l) {
        if (ran1(ctx.rng) > 0.5) std::swap(m.allele(r, l), m.allele(r, L + l));
      }
    }
  }
}

// Simulated genotypes under genetic model 1: the leaves are paired in a shuffled order and
// the partners' alleles exchanged at random loci. Each pair is one individual.
void place_simulated_genotypes_model1(RunContext& ctx) {
  const ParameterSet& p = ctx.pset();
  std::vector<int> leaves(p.nchrom);
  for (Chain& chain : ctx.state.chains) {
    GenealogyMatrix& m = chain.state.treemat;
    sort_on(m, kFirstChild);
    for (int i = 0; i < p.nchrom; ++i) leaves[i] = m.label(i);
    shuffle_list(leaves, ctx.shuffle);
    sort_on(m, kLabel);
    for (int q = 0; q + 1 < p.nchrom; q += 2) {
      const int a = leaves[q];
      const int b = leaves[q + 1];
      m.at(a, kPartner) = b;
      m.at(b, kPartner) = a;
      chain.state.leaf_unit[a] = chain.state.leaf_unit[b] = q / 2;
      if (m.shape().has_individual) {
        m.at(a, m.shape().individual_column()) = q / 2;
        m.at(b, m.shape().individual_column()) = q / 2;
      }
      for (int l = 0; l < p.nloci; ++l) {
        if (ran1(ctx.rng) > 0.5) std::swap(m.allele(a, l), m.allele(b, l));
      }
    }
  }
  for (Chain& chain : ctx.state.chains) sort_on(chain.state.treemat, kFirstChild);
}

void place_data(RunContext& ctx) {
  const ParameterSet& p = ctx.pset();
  // The leaf order that every chain's shuffle starts from is the order the previous chain's
  // shuffle left, beginning with 0 .. n - 1.
  std::vector<int> order(p.nchrom);
  std::iota(order.begin(), order.end(), 0);
  if (p.simulate == 1) {
    if (p.genotypes == 0) {
      place_simulated_haplotypes(ctx);
    } else if (p.geneticmodel == 0) {
      place_simulated_genotypes_model0(ctx);
    } else {
      place_simulated_genotypes_model1(ctx);
    }
  } else if (p.genotypes == 0) {
    place_haplotypes(ctx, order);
  } else if (p.geneticmodel == 0) {
    place_genotypes_model0(ctx, order);
  } else {
    place_genotypes_model1(ctx, order);
  }
}

// The genealogy move finds the root as the oldest node and the leaves as the youngest, so
// every node must be strictly younger than its parent. Extreme growth rates, sampled
// proportions or mutation ages can make the drawn times underflow to 0 or round to one
// value, or put a star genealogy's nodes at or below 0. (A stored genealogy is checked
// when it is read.)
Status check_drawn_times(const GenealogyMatrix& m) {
  std::vector<int> row_of(m.rows());
  for (int r = 0; r < m.rows(); ++r) row_of[m.label(r)] = r;
  for (int r = 0; r < m.rows(); ++r) {
    if (m.parent(r) < 0) continue;
    const int parent = row_of[m.parent(r)];
    const double t = m.at(parent, kTime);
    if (t > m.at(r, kTime) && std::isfinite(t)) continue;
    return Status::error(kExitFailure, "In the starting genealogy node " + std::to_string(m.label(parent)) +
                                           " at time " + format_general(t, 6) + " is no older than its child node " +
                                           std::to_string(m.label(r)) +
                                           ": \"Population growth rate\", \"Proportion of population sampled\", "
                                           "\"Mutation age\" and \"Star genealogy\" leave no room between the "
                                           "chromosomes and the mutation.");
  }
  return Status::ok();
}

}  // namespace

void impute_missing_alleles(RunContext& ctx) {
  const ParameterSet& p = ctx.pset();
  const int L = p.nloci;
  for (Chain& chain : ctx.state.chains) {
    sort_on(chain.state.treemat, kFirstChild);
    reverse_rows(chain.state.treemat, chain.state.treemat.rows(), chain.state.treemat.width());
  }
  for (int half = 0; half < (ctx.conditions.second_haplotypes ? 2 : 1); ++half) {
    for (Chain& chain : ctx.state.chains) {
      GenealogyMatrix& m = chain.state.treemat;
      for (int r = 0; r < m.rows(); ++r) {
        for (int l = 0; l < L; ++l) {
          double& cell = m.allele(r, half * L + l);
          if (cell < 0) cell = -(random2(ctx.input.maxall[l], ctx.rng) + 1);
        }
      }
    }
  }
}

void take_starting_values(RunContext& ctx) {
  const ParameterSet& p = ctx.pset();
  for (int c = 0; c < p.nchains; ++c) {
    ChainState& chain = ctx.chain(c).state;
    chain.location = p.startloc[c];
    chain.age = p.mutage[c];
    chain.working_age = p.mutage[c];
    chain.root_haplotype = p.roothap[c];
    chain.frequencies = p.freqs[c];
  }
}

void compute_starting_terms(RunContext& ctx) {
  take_starting_values(ctx);
  const ParameterSet& p = ctx.pset();
  const int n = p.nchrom;
  const bool second_haplotypes = ctx.conditions.second_haplotypes;
  for (int c = 0; c < p.nchains; ++c) {
    ChainState& chain = ctx.chain(c).state;
    sort_on(chain.treemat, kLabel);
    tprob(chain.treemat, chain.location, p.mapdist, chain.loglik, chain.frequencies, chain.root_haplotype,
          kNoAlleleError, marks_of(chain));
    chain.otherhaplogprob = second_haplotypes ? second_haplotype_logprob(chain.treemat, chain.frequencies) : 0;
    if (!chain.lineage_marks.empty()) chain.founderlogprior = ctx.conditions.founders(0);
  }
  for (Chain& member : ctx.state.chains) {
    ChainState& chain = member.state;
    sort_on(chain.treemat, kTime);
    for (int i = 0; i < chain.treemat.rows(); ++i) chain.coaltimes[i] = chain.treemat.at(i, kTime);
  }
  for (int c = 0; c < p.nchains; ++c) {
    ChainState& chain = ctx.chain(c).state;
    ctx.chain(c).scratch.timescratch = chain.coaltimes;
    chain.agelogprior = tpriormut(n, chain.age, p.growthrate, p.propsampled);
    chain.treelogprior = tprior(n, chain.coaltimes, p.propsampled, p.growthrate, chain.working_age);
    chain.rootlogprob = probhap(chain.frequencies, chain.root_haplotype, p.nloci);
    if (ctx.conditions.weighted_location_prior) chain.locprior = sequenceprob(chain.location, ctx.input);
    if (p.iterfreq != 0) {
      // The matrix is in time order here; its leaves' second haplotypes are summed in it.
      chain.bgloglik =
          getalllik(chain.treemat, ctx.conditions.maxallele, chain.frequencies, ctx.input.normmat, second_haplotypes);
    }
  }
}

void build_missing_records(RunContext& ctx) {
  const ParameterSet& p = ctx.pset();
  const int L = p.nloci;
  std::vector<std::vector<int>> labels(p.nchains);
  for (int c = 0; c < p.nchains; ++c) {
    // Leaf rows 0 .. n - 1 in time order: this order is the order of the records.
    const GenealogyMatrix& m = ctx.chain(c).state.treemat;
    for (int r = 0; r < p.nchrom; ++r) {
      for (int j = 0; j < m.shape().TOTLOCI; ++j) {
        if (m.allele(r, j) < 0) {
          labels[c].push_back(m.label(r));
          break;
        }
      }
    }
  }
  ctx.state.has_missing = !labels[0].empty();
  for (Chain& chain : ctx.state.chains) sort_on(chain.state.treemat, kLabel);
  for (int c = 0; c < p.nchains; ++c) {
    Chain& chain = ctx.chain(c);
    chain.state.missinglist.clear();
    for (int label : labels[c]) {
      MissingRecord record;
      record.label = label;
      for (int j = 0; j < chain.state.treemat.shape().TOTLOCI; ++j) {
        if (chain.state.treemat.allele(label, j) >= 0) continue;
        record.columns.push_back(j);
        ++(j < L ? record.cc : record.oc);
      }
      chain.state.missinglist.push_back(record);
    }
    // Under genetic model 1 a missing value can pass to the partner leaf when the phase move
    // exchanges alleles; the partner then needs a record too, kept after the others. Until
    // it receives one, its record is empty and the missing-allele move draws nothing for it.
    if (!chain.state.treemat.shape().has_partner) continue;
    for (std::size_t k = 0, listed = chain.state.missinglist.size(); k < listed; ++k) {
      const int partner = static_cast<int>(chain.state.treemat.at(chain.state.missinglist[k].label, kPartner));
      bool present = false;
      for (const MissingRecord& r : chain.state.missinglist) present = present || r.label == partner;
      if (!present) chain.state.missinglist.push_back(MissingRecord{partner, 0, 0, {}});
    }
  }
}

Status initialise_chains(RunContext& ctx, RunInput& input, TextOut& log) {
  ParameterSet& p = input.pset;
  for (int c = 0; c < p.nchains; ++c) {
    generatetree(ctx.rng, ctx.shuffle, ctx.chain(c).state.treemat, c, p, ctx.input.maxall);
    sort_on(ctx.chain(c).state.treemat, kFirstChild);
  }
  place_data(ctx);
  if (p.readold == 1) {
    ChainState& stored = ctx.chain(0).state;
    HAPFINE_TRY(readmat(stored.treemat, p.roothap[0], input, p.mutage[0]));
    // The stored leaves stand for the input's data in an order of their own; for data the
    // run simulates, the k-th leaf in label order is chromosome k.
    if (p.simulate == 0) {
      stored.leaf_unit = leaf_units_of_data(stored.treemat, input);
    } else {
      std::vector<int> leaves;
      for (int r = 0; r < stored.treemat.rows(); ++r) {
        if (stored.treemat.is_leaf(r)) leaves.push_back(stored.treemat.label(r));
      }
      std::sort(leaves.begin(), leaves.end());
      stored.leaf_unit.assign(stored.leaf_unit.size(), -1);
      for (std::size_t k = 0; k < leaves.size(); ++k) stored.leaf_unit[static_cast<std::size_t>(leaves[k])] = static_cast<int>(k);
    }
  }

  log << "Rootstate\n";
  for (int a : p.roothap[0]) log << a << ' ';
  log << '\n';

  if (p.adjlevel[1] > 0.5) {
    return Status::error(kExitFailure, "Recombination distance adjustment(c) out of range (0.0 - 0.5)");
  }
  for (int c = p.readold == 1 ? 1 : 0; c < p.nchains; ++c) HAPFINE_TRY(check_drawn_times(ctx.chain(c).state.treemat));
  impute_missing_alleles(ctx);
  compute_starting_terms(ctx);
  build_missing_records(ctx);
  return Status::ok();
}

}  // namespace hapfine
