// The genealogy move.
#include "sampler/genealogy_move.h"

#include <cmath>

#include "genealogy/rearrange.h"
#include "likelihood/haplotype_likelihood.h"
#include "likelihood/priors.h"

namespace hapfine {

namespace {

// True when the time order puts every leaf before every ancestor, as a rebuild needs.
bool ancestors_follow_leaves(const GenealogyMatrix& m, const std::vector<int>& order) {
  for (int k = m.shape().nchrom; k < m.rows(); ++k) {
    if (m.is_leaf(order[k]) || !(m.at(order[k], kTime) > 0)) return false;
  }
  return true;
}

// The log of the proposal's correction when the age moves with the node times: each time was
// folded below the proposed age `proposed_age`, its reverse would be folded below the current
// age `age`, and near either age the two fold different numbers of points onto a time. Adds,
// in row order over the ancestors, log(reverse count) - log(forward count) wherever the two
// differ. False when some time cannot come back (a count of 0): such a proposal is rejected.
bool fold_log_ratio(const GenealogyMatrix& current, const GenealogyMatrix& proposal, double age, double proposed_age,
                    double step, double& log_ratio) {
  log_ratio = 0;
  if (!(proposed_age > 0)) return false;
  for (int i = 0; i < current.rows(); ++i) {
    const double from = current.at(i, kTime);
    if (!(from > 0)) continue;  // a leaf: its time is 0 and drew no step
    const double to = proposal.at(i, kTime);
    const double forward = fold_images(to, from, proposed_age, step);
    const double reverse = fold_images(from, to, age, step);
    if (!(forward > 0) || !(reverse > 0)) return false;
    if (forward != reverse) log_ratio += std::log(reverse) - std::log(forward);
  }
  return true;
}

// The move, with the age proposed (when the run samples it) or kept.
void move_genealogy(ChainContext& ctx, bool with_age);

}  // namespace

// A uniform step of the age, reflected at the lower and then at the upper bound. A step
// wider than the interval can leave it beyond both; it is then folded in by further
// reflections, so the age never leaves its bounds.
double propose_age(double age, double step, ChainContext& ctx) {
  const ParameterSet& p = ctx.pset();
  age = age + (2 * ran1(ctx.rng) - 1) * step;
  if (age < p.agelow) age = 2 * p.agelow - age;
  if (age > p.agehigh) age = 2 * p.agehigh - age;
  if (age < p.agelow || age > p.agehigh) {
    const double width = p.agehigh - p.agelow;
    double d = std::fmod(age - p.agelow, 2 * width);
    if (d < 0) d += 2 * width;
    age = d <= width ? p.agelow + d : p.agelow + (2 * width - d);
  }
  return age;
}

void genealogy_move(ChainContext& ctx) {
  move_genealogy(ctx, true);
}

void genealogy_move_keeping_age(ChainContext& ctx) {
  move_genealogy(ctx, false);
}

namespace {

void move_genealogy(ChainContext& ctx, bool with_age) {
  const ParameterSet& p = ctx.pset();
  ChainState& chain = ctx.chain;
  MoveScratch& st = ctx.scratch;
  GenealogyMatrix& propmat = st.propmat;
  MoveTally& tally = ctx.count_proposal(MoveId::kGenealogy);
  const int n = p.nchrom;
  const int rows = chain.treemat.rows();

  chain.working_age = chain.age;
  const double step = ctx.steps[MoveId::kGenealogy];
  const bool age_proposed = with_age && ctx.run.age_sampled;
  if (age_proposed) chain.working_age = propose_age(chain.working_age, step, ctx);

  // The move's time-sorted copies of the genealogy are only ever read for their order, so
  // the rows are not copied and sorted: their time order is.
  rotate_nodes(chain.treemat, n, ctx.rng);
  copytree(chain.treemat, propmat);
  chain.rootlabel = chain.treemat.label(last_in_time_order(chain.treemat, st.sortorder));
  getlabelorder(chain.rootlabel, rows, st.nodeorder, chain.treemat, st.rearrange);

  adjcoaltimes(propmat, n, ctx.rng, step, chain.working_age);
  internal_time_order(propmat, st.sortorder);
  if (!ancestors_follow_leaves(propmat, st.sortorder)) {
    // An ancestor whose time fell to 0 (or is not a number) ties with the leaves, and the
    // rebuild would take a leaf for an ancestor: such a proposal is rejected. Its acceptance
    // value is drawn all the same.
    ran1(ctx.rng);
    return;
  }
  // With the age fixed the fold keeps the same bound both ways and the proposal is symmetric.
  double fold_correction = 0;
  const bool reversible =
      !age_proposed || fold_log_ratio(chain.treemat, propmat, chain.age, chain.working_age, step, fold_correction);
  for (int i = 0; i < rows; ++i) st.timescratch[i] = propmat.at(st.sortorder[i], kTime);
  reassignnodes(propmat, st.sortorder, st.nodeorder, chain.working_age, st.rearrange);
  if (starts_lineage(propmat, st.sortorder[rows - 1], marks_of(chain))) {
    // The oldest node would be the root, and the root is the main founder: marks that put a
    // further lineage there have prior 0. The acceptance value is drawn all the same.
    ran1(ctx.rng);
    return;
  }

  tprob(propmat, chain.location, p.mapdist, st.newloglik, chain.frequencies, chain.root_haplotype, ctx.allele_error,
        marks_of(chain));
  const double a = tpriormut(n, chain.working_age, p.growthrate, p.propsampled);
  const double t = tprior(n, st.timescratch, p.propsampled, p.growthrate, chain.working_age);
  double delta = (st.newloglik + t + a) - (chain.loglik + chain.treelogprior + chain.agelogprior);
  if (fold_correction != 0) delta += fold_correction;
  // No genealogy fits below an age of 0, and a proposal that cannot be reversed is never
  // accepted; the acceptance value is drawn all the same.
  const double alpha = chain.working_age > 0 && reversible ? acceptance_probability(delta) : 0.0;
  if (!accept_with(alpha, ctx.rng)) return;

  // The proposal becomes the current genealogy; what the scratch slots hold afterwards is
  // never read before they are filled again.
  chain.treemat.swap_contents(propmat);
  chain.coaltimes.swap(st.timescratch);
  chain.loglik = st.newloglik;
  chain.rootlabel = st.sortorder[rows - 1];
  chain.treelogprior = t;
  chain.agelogprior = a;
  ++tally.accepted;
  chain.age = chain.working_age;
}

}  // namespace

}  // namespace hapfine
