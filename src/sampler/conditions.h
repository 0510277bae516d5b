// What the input decides about a run beyond its single switches, derived once where the
// run is built and read everywhere else: the initialisation, the moves, the samplers and
// the auditor all ask here instead of combining the parameters themselves.
#pragma once

#include "input/parameters.h"
#include "likelihood/priors.h"

namespace hapfine {

struct RunConditions {
  // Genotypes under genetic model 0: every leaf carries the individual's second haplotype,
  // whose background probability is part of the posterior.
  bool second_haplotypes = false;
  // Sequence weights weigh the location, which the run samples: the location prior is part
  // of the posterior, and a segment of weight 0 is never entered.
  bool weighted_location_prior = false;
  // The run samples the mutation age (a star genealogy holds it fixed).
  bool age_sampled = false;
  // The run samples the location, in an interval of positive width: it can jump, and a
  // rebuilt genealogy or a companion can start elsewhere.
  bool location_has_room = false;
  int maxallele = 0;  // largest allele label over the loci of the data
  // Founder lineages (--founders, asked for on the command line, not in the input): every
  // node but the root may start a further founder lineage, with this prior on the marks.
  FounderPrior founders;
};

RunConditions run_conditions(const RunInput& input);

}  // namespace hapfine
