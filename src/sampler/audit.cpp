// Auditing a chain's cached state.
#include "sampler/audit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>

#include "genealogy/matrix_files.h"
#include "input/location_prior.h"
#include "likelihood/background.h"
#include "likelihood/haplotype_likelihood.h"
#include "likelihood/priors.h"

namespace hapfine {

namespace {

// Recomputes what a chain caches and returns the first disagreement as text, an empty string
// meaning that none was found. Each audit function covers one part of the state, and audit_chain
// runs them in a fixed order, stopping at the first fault and putting the chain's number before
// it. The order matters, because later parts index by values that earlier ones have checked. This
// helper words the numeric faults, with 17 digits so that two doubles differing in the last bit
// still print differently.
std::string mismatch(const char* what, double stored, double fresh) {
  std::ostringstream s;
  s.precision(17);
  s << what << ": stored " << stored << ", recomputed " << fresh;
  return s.str();
}

// Sums kept up to date by differences may drift from a fresh sum in the last bits.
bool close(double a, double b) { return a == b || std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b)); }

std::string audit_genealogy(const RunContext& ctx, const AuditedChain& audited) {
  const ParameterSet& p = ctx.pset();
  const ChainState& chain = audited.state;
  const GenealogyMatrix& m = chain.treemat;
  // Row and label must agree before anything else, since parents, marks and node terms are all
  // looked up by using a label as the row index.
  for (int r = 0; r < m.rows(); ++r) {
    if (m.label(r) != r) return "the genealogy is not in label order";
  }
  std::string fault = genealogy_fault(m, ctx.input.maxall);
  if (!fault.empty()) return fault;
  // A stored starting genealogy holds times and branch lengths rounded apart.
  const bool rounded = p.readold == 1 && audited.chain == 0 && !audited.companion;
  for (int r = 0; r < m.rows(); ++r) {
    const int parent = m.parent(r);
    // The root has no parent, so its branch runs up to the mutation's age: with age 50 and root
    // time 42 it must be 8.
    const double expected = (parent < 0 ? chain.age : m.at(parent, kTime)) - m.at(r, kTime);
    const double stored = m.at(r, kBranch);
    // Equality is exact unless the genealogy was read in, so a move has to store this very
    // difference. For the rounded case the tolerance is relative above 1 and absolute below: an
    // expected 2000 allows 0.02, an expected 0.3 allows 0.00001.
    if (rounded ? std::fabs(stored - expected) > 1e-5 * std::max(1.0, std::fabs(expected)) : stored != expected) {
      return mismatch("branch length", stored, expected);
    }
  }
  std::vector<double> times(m.rows());
  for (int r = 0; r < m.rows(); ++r) times[r] = m.at(r, kTime);
  std::sort(times.begin(), times.end());
  // Compared bit for bit, so coaltimes must hold copies of the matrix's times, not values computed
  // again.
  if (times != chain.coaltimes) return "coaltimes are not the sorted node times";
  return "";
}

// Checks each node's cached log term against a fresh one, then the chain's loglik against the sum
// of the cached terms.
std::string audit_likelihood(const RunContext& ctx, const AuditedChain& audited) {
  const ParameterSet& p = ctx.pset();
  const ChainState& chain = audited.state;
  const GenealogyMatrix& m = chain.treemat;
  double sum = 0;
  for (int r = 0; r < m.rows(); ++r) {
    const double fresh =
        node_log_term(m, r, chain.location, p.mapdist, chain.frequencies, chain.root_haplotype, audited.allele_error,
                      marks_of(chain));
    const double stored = m.at(r, kLogTerm);
    // NaN never equals itself, so two NaN terms are accepted as a match explicitly.
    if (!(fresh == stored || (std::isnan(fresh) && std::isnan(stored)))) {
      return mismatch(("branch term of node " + std::to_string(r)).c_str(), stored, fresh);
    }
    sum += stored;
  }
  // No tolerance here: floating-point sums depend on the order of addition, so loglik must equal
  // the terms added in label order from 0.
  if (!(sum == chain.loglik || (std::isnan(sum) && std::isnan(chain.loglik)))) {
    return mismatch("loglik", chain.loglik, sum);
  }
  return "";
}

// With founder lineages: one mark of 0 or 1 per node, none at the root, and their prior.
std::string audit_marks(const RunContext& ctx, const AuditedChain& audited) {
  const ChainState& chain = audited.state;
  const GenealogyMatrix& m = chain.treemat;
  const FounderPrior& prior = ctx.conditions.founders;
  if (!prior.on) return chain.lineage_marks.empty() ? "" : "marks of founder lineages in a run without them";
  if (chain.lineage_marks.size() != static_cast<std::size_t>(m.rows())) return "not one founder-lineage mark per node";
  int marked = 0;
  for (int r = 0; r < m.rows(); ++r) {
    const std::uint8_t mark = chain.lineage_marks[static_cast<std::size_t>(r)];
    if (mark > 1) return "a founder-lineage mark other than 0 or 1 on node " + std::to_string(r);
    if (mark == 1 && m.parent(r) < 0) return "the root is marked as a further founder lineage";
    marked += mark;
  }
  // The root can't carry a mark, so the prior counts one node fewer than the matrix has rows.
  const double fresh = founder_log_prior(m.rows() - 1, prior.expected, marked);
  if (fresh != chain.founderlogprior) return mismatch("founderlogprior", chain.founderlogprior, fresh);
  return "";
}

// Terms that are stored whole must match exactly; otherhaplogprob and bgloglik go through close,
// which allows for drift. The inputs are the chain's own age, times, haplotype and frequencies, so
// a move that changes one of them must refresh the matching term too.
std::string audit_priors(const RunContext& ctx, const AuditedChain& audited) {
  const ParameterSet& p = ctx.pset();
  const ChainState& chain = audited.state;
  const int n = p.nchrom;
  const double tree = tprior(n, chain.coaltimes, p.propsampled, p.growthrate, chain.age);
  if (tree != chain.treelogprior) return mismatch("treelogprior", chain.treelogprior, tree);
  const double age = tpriormut(n, chain.age, p.growthrate, p.propsampled);
  if (age != chain.agelogprior) return mismatch("agelogprior", chain.agelogprior, age);
  const double root = probhap(chain.frequencies, chain.root_haplotype, p.nloci);
  if (root != chain.rootlogprob) return mismatch("rootlogprob", chain.rootlogprob, root);
  // Without a weighted location prior the cached term must be exactly 0.
  const double location = ctx.conditions.weighted_location_prior ? sequenceprob(chain.location, ctx.input) : 0.0;
  if (location != chain.locprior) return mismatch("locprior", chain.locprior, location);
  const bool second = ctx.conditions.second_haplotypes;
  const double other = second ? second_haplotype_logprob(chain.treemat, chain.frequencies) : 0.0;
  if (!close(chain.otherhaplogprob, other)) return mismatch("otherhaplogprob", chain.otherhaplogprob, other);
  // A stale bgloglik is known to be out of date and is passed over, as it is when iterfreq is 0.
  if (p.iterfreq != 0 && !chain.bgloglik_stale) {
    const double bg = getalllik(chain.treemat, ctx.conditions.maxallele, chain.frequencies, ctx.input.normmat, second);
    if (!close(chain.bgloglik, bg)) return mismatch("bgloglik", chain.bgloglik, bg);
  }
  return "";
}

std::string audit_data(const RunContext& ctx, const AuditedChain& audited) {
  const ParameterSet& p = ctx.pset();
  const ChainState& chain = audited.state;
  const GenealogyMatrix& m = chain.treemat;
  for (int r = 0; r < m.rows(); ++r) {
    if (!m.is_leaf(r)) continue;
    bool missing = false;
    // A negative allele stands for a missing one, and both haplotypes' columns are searched.
    for (int j = 0; j < m.shape().TOTLOCI; ++j) missing = missing || m.allele(r, j) < 0;
    if (!missing) continue;
    const bool listed = std::any_of(chain.missinglist.begin(), chain.missinglist.end(),
                                    [r](const MissingRecord& record) { return record.label == r; });
    if (!listed) return "leaf " + std::to_string(r) + " carries a missing allele but has no record";
  }
  // The frequency checks below apply only when iterfreq is not 0.
  if (p.iterfreq == 0) return "";
  for (int l = 0; l < p.nloci; ++l) {
    double sum = 0;
    for (int a = 1; a <= ctx.input.maxall[l]; ++a) {
      const double f = chain.frequencies(a, l);
      // Written as a negation so that a NaN frequency fails as well.
      if (!(f >= 0 && f <= 1)) return "a frequency outside [0, 1] at marker " + std::to_string(l + 1);
      sum += f;
    }
    if (std::fabs(sum - 1) > 1e-9) return mismatch("sum of frequencies", sum, 1.0);
  }
  return "";
}

// The chain's own copies of the values the parameter set only starts: an ancestral
// haplotype of observed alleles at every locus, a frequency table of the run's shape, a
// location inside the searched interval once the chain has moved it and an age inside its
// bounds once the chain has moved it.
std::string audit_values(const RunContext& ctx, const AuditedChain& audited) {
  const ParameterSet& p = ctx.pset();
  const ChainState& chain = audited.state;
  // The length comes first because the loop below reads one allele per locus.
  if (static_cast<int>(chain.root_haplotype.size()) != p.nloci) return "the ancestral haplotype has the wrong length";
  for (int l = 0; l < p.nloci; ++l) {
    const int a = chain.root_haplotype[l];
    if (a < 1 || a > ctx.input.maxall[l]) {
      return "ancestral allele " + std::to_string(a) + " at marker " + std::to_string(l + 1) + " is no allele there";
    }
  }
  // Alleles are numbered from 1 and index the table directly, hence one entry more than the
  // largest label: labels up to 6 need 7.
  if (chain.frequencies.nloci != p.nloci || chain.frequencies.nalleles != ctx.conditions.maxallele + 1) {
    return "the allele-frequency table has the wrong shape";
  }
  // The exploring sampler's companions start from their chain's values.
  const int own = audited.chain;
  // A starting location may lie outside the interval, so one still exactly equal to it passes; any
  // other value must be within the bounds, ends included.
  if (chain.location != p.startloc[own] && !(chain.location >= p.lowbound && chain.location <= p.highbound)) {
    return mismatch("location outside the interval searched", chain.location, p.lowbound);
  }
  if (chain.age != p.mutage[own] && !(chain.age >= p.agelow && chain.age <= p.agehigh)) {
    return mismatch("age outside its bounds", chain.age, p.agelow);
  }
  return "";
}

}  // namespace

std::string audit_chain(const RunContext& ctx, const AuditedChain& audited) {
  // Values go first because the likelihood and priors read the ancestral haplotype and the
  // frequency table, and the genealogy precedes the parts that follow its parents and terms.
  for (auto part : {audit_values, audit_genealogy, audit_marks, audit_likelihood, audit_priors, audit_data}) {
    std::string fault = part(ctx, audited);
    if (!fault.empty()) {
      return (audited.companion ? "a companion of chain " : "chain ") + std::to_string(audited.chain) + ": " + fault;
    }
  }
  return "";
}

std::string audit_chain(const RunContext& ctx, int c) {
  // The state is held by reference, so the audit reads the live chain and must finish before the
  // chain moves on.
  return audit_chain(ctx, AuditedChain{ctx.chain(c).state, c, kNoAlleleError, false});
}

}  // namespace hapfine
