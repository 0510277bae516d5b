// What both samplers write while they run, in one format: the lines of the sample file and
// of the screen, with their acceptance columns, and the iterations at which each is due.
#pragma once

#include <array>

#include "base/status.h"
#include "base/text_output.h"
#include "input/parameters.h"
#include "sampler/chain.h"
#include "sampler/move_id.h"

namespace hapfine {

// The acceptance columns, in their order: each the share of its move's proposals accepted
// so far, 0 for a move that has proposed nothing.
inline constexpr std::array<MoveId, 5> kAcceptanceColumns = {MoveId::kGenealogy, MoveId::kLocation, MoveId::kAncestral,
                                                             MoveId::kInternalNodes, MoveId::kFrequencies};
using AcceptanceProportions = std::array<double, kAcceptanceColumns.size()>;
AcceptanceProportions acceptance_proportions(const MoveTallies& tallies);

// What the lines show of one chain at one iteration.
struct SampleLine {
  double location = 0;
  double logposterior = 0;
  double age = 0;
  double loglik = 0;
  AcceptanceProportions props{};
  int lineages = -1;  // with founder lineages: the further lineages that hold a chromosome
};
SampleLine sample_line(const ChainState& chain, const MoveTallies& tallies);

// Which iterations of a run of `total` iterations write what.
struct LinePlan {
  const ParameterSet& p;
  int total;

  bool file(int i) const { return i % p.fileupdate == 0 || i == total - 1; }
  bool screen(int i) const { return i % p.screenupdate == 0 || i == total - 1; }
  // After a screen-update iteration the screen gets an empty line.
  bool screen_break(int i) const { return i % p.screenupdate == 0; }
  // The chains' location sums grow from iteration 1 on (with more than one chain), and the
  // convergence statistic is taken from them at iteration 1 and every file update.
  bool sums(int i) const { return p.nchains > 1 && i > 0; }
  bool convergence(int i) const { return sums(i) && (i == 1 || i % p.fileupdate == 0); }
};

// Chain c's fields of iteration i's line of the sample file (the number of further lineages
// after the acceptance proportions, with founder lineages); the last chain's end with the
// convergence statistic `psrf`. The caller ends the line.
void write_sample_fields(TextOut& dat, const ParameterSet& p, int i, int c, const SampleLine& line, double psrf);

// Ends iteration i's line of the sample file; the failure when the file could not be written.
Status end_sample_line(TextOut& dat);

// Chain c's line on the screen at iteration i; the first chain's shows `psrf`.
void write_screen_line(TextOut& screen, const ParameterSet& p, int i, int c, const SampleLine& line, double psrf);

}  // namespace hapfine
