// Every move of the sampler, one header each. A move is a Metropolis-Hastings move of one
// chain, a function of the chain's context (sampler/move.h): it draws from the chain's
// stream in the order its algorithm fixes, accepts by the common rule
// (sampler/acceptance.h), counts its proposals and acceptances in the chain's tally, and on
// rejection restores everything it changed. Which moves an iteration makes, in which order
// and how often, is the business of the schedules (sampler/schedule.cpp), not of the moves.
//
// The default sampler's moves: allele frequencies, missing alleles, genealogy (with the
// age), location, ancestral haplotype, internal nodes, genotype phases. The exploring
// sampler adds the age move, the regraft move and the location jump, and with founder
// lineages the founder-lineage move.
#pragma once

#include "sampler/age_move.h"
#include "sampler/ancestral_move.h"
#include "sampler/founder_lineage_move.h"
#include "sampler/frequency_move.h"
#include "sampler/genealogy_move.h"
#include "sampler/internal_node_move.h"
#include "sampler/location_jump.h"
#include "sampler/location_move.h"
#include "sampler/missing_allele_move.h"
#include "sampler/phase_move.h"
#include "sampler/regraft_move.h"
