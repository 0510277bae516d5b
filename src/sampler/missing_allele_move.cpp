// The missing-allele move.
#include "sampler/missing_allele_move.h"

#include <cmath>

#include "likelihood/background.h"
#include "sampler/running_loglik.h"

namespace hapfine {

namespace {

// The record's columns as the leaf's values stand: a missing mark travels with its value
// when the phase move exchanges alleles, so the columns are read off the signs.
void refresh_record(MissingRecord& record, const GenealogyMatrix& m) {
  const int L = m.shape().nloci;
  record.cc = 0;
  record.oc = 0;
  record.columns.clear();
  for (int j = 0; j < m.shape().TOTLOCI; ++j) {
    if (m.allele(record.label, j) >= 0) continue;
    record.columns.push_back(j);
    // Columns are scanned in ascending order, so the first cc entries belong to the carrier half
    // and the next oc to the second haplotype. missing_allele_move relies on this when it passes
    // its ranges.
    ++(j < L ? record.cc : record.oc);
  }
}

// One half-proposal for the record's columns [first, first + count): the carrier half, or
// (`other_half`) the second haplotype of a genotype under genetic model 0.
void half_proposal(ChainContext& ctx, const MissingRecord& record, int first, int count, bool two_haplotypes,
                   bool other_half, RunningLoglik& loglik) {
  const ParameterSet& p = ctx.pset();
  ChainState& chain = ctx.chain;
  MoveScratch& st = ctx.scratch;
  GenealogyMatrix& m = chain.treemat;
  const int row = record.label;
  const int L = p.nloci;
  const int saved_values = two_haplotypes ? 2 * L : L;
  // Both halves share the same loci: with L = 5, column 7 is locus 2.
  const auto locus_of = [L](int j) { return j < L ? j : j - L; };
  if (count == 0) return;  // nothing to propose: no draw

  // Counted before it is known whether anything will change, so unchanged draws lower the
  // acceptance proportion.
  MoveTally& tally = ctx.count_proposal(MoveId::kMissingAlleles);
  // Has to be read before the alleles change, as it is the part of otherhaplogprob that is
  // replaced below.
  const double old_other = other_half ? second_haplotype_logprob(m, row, chain.frequencies) : 0;
  st.changed = 0;
  // Stays -1 when all columns are proposed together; the rejection branch uses it to tell which
  // values hapscratch holds.
  int single_column = -1;
  if (p.flipall != 0) {
    for (int k = 0; k < saved_values; ++k) st.hapscratch[k] = m.allele(row, k);
    for (int k = 0; k < count; ++k) {
      const int j = record.columns[first + k];
      if (ran1(ctx.rng) > 0.5) {
        const double before = m.allele(row, j);
        // A locus with 4 alleles gets a value from -1 to -4. The minus sign marks the allele as
        // imputed, and refresh_record finds the column by it next time.
        m.allele(row, j) = -(random2(ctx.input.maxall[locus_of(j)], ctx.rng) + 1);
        if (m.allele(row, j) != before) st.changed = 1;
      }
    }
  } else if (ran1(ctx.rng) > 0.5) {
    single_column = record.columns[first + random2(count, ctx.rng)];
    st.hapscratch[0] = m.allele(row, single_column);
    m.allele(row, single_column) = -(random2(ctx.input.maxall[locus_of(single_column)], ctx.rng) + 1);
    if (m.allele(row, single_column) != st.hapscratch[0]) st.changed = 1;
  }
  // Every re-drawn value equals the old one here, so there is nothing to score or restore.
  if (!st.changed) return;

  loglik.propose(chain.location, p.mapdist, chain.frequencies, chain.root_haplotype, row, NodeTerms::kWithPartner);
  double other = chain.otherhaplogprob;
  // otherhaplogprob is a total, so this row's old contribution is swapped for its new one instead
  // of summing everything again.
  if (other_half) other = chain.otherhaplogprob - old_other + second_haplotype_logprob(m, row, chain.frequencies);
  const auto delta = [&](double proposed, double current) {
    return two_haplotypes ? (proposed + other) - (current + chain.otherhaplogprob) : proposed - current;
  };
  const double scale = two_haplotypes ? std::fabs(other) + std::fabs(chain.otherhaplogprob) : 0.0;
  if (loglik.decide(delta, scale, ctx.rng)) {
    ++tally.accepted;
    if (other_half) {
      chain.otherhaplogprob = other;
      // The second haplotype's alleles have changed, so a bgloglik computed from the old ones no
      // longer holds.
      chain.bgloglik_stale = true;
    }
    return;
  }
  if (single_column >= 0) {
    m.allele(row, single_column) = st.hapscratch[0];
  } else {
    // Copies back the whole saved row, including columns that were not re-drawn.
    for (int k = 0; k < saved_values; ++k) m.allele(row, k) = st.hapscratch[k];
  }
}

}  // namespace

void missing_allele_move(ChainContext& ctx) {
  const ParameterSet& p = ctx.pset();
  const bool two_haplotypes = ctx.run.second_haplotypes;
  ChainState& chain = ctx.chain;
  MoveScratch& st = ctx.scratch;
  // One running likelihood serves all the leaves, so each decision builds on those accepted before
  // it. chain.loglik is out of date until the loop ends and exact() is stored.
  RunningLoglik loglik(chain.treemat, chain.loglik, ctx.allele_error, marks_of(chain));
  for (MissingRecord& record : chain.missinglist) {
    // Must precede both half-proposals, which take their columns and counts from the record.
    refresh_record(record, chain.treemat);
    half_proposal(ctx, record, 0, record.cc, two_haplotypes, false, loglik);
    if (!two_haplotypes) continue;
    for (int k = 0; k < 2 * p.nloci; ++k) st.hapscratch[k] = chain.treemat.allele(record.label, k);
    half_proposal(ctx, record, record.cc, record.oc, two_haplotypes, true, loglik);
  }
  chain.loglik = loglik.exact();
}

}  // namespace hapfine
