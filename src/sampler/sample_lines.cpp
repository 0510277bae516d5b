// The lines both samplers write.
#include "sampler/sample_lines.h"

namespace hapfine {

// Turns a chain's state and move tallies into a SampleLine, which the two writers print as
// separated fields for the file or the screen. Several chains can share one file line until
// end_sample_line closes it and reports a failed write, while each screen line ends itself. A move
// without proposals gets 0, which avoids a division by zero.
AcceptanceProportions acceptance_proportions(const MoveTallies& tallies) {
  AcceptanceProportions props{};
  for (std::size_t k = 0; k < kAcceptanceColumns.size(); ++k) {
    const MoveTally& tally = tallies[kAcceptanceColumns[k]];
    props[k] = tally.proposed > 0 ? static_cast<double>(tally.accepted) / static_cast<double>(tally.proposed) : 0.0;
  }
  return props;
}

SampleLine sample_line(const ChainState& chain, const MoveTallies& tallies) {
  SampleLine line{chain.location, chain_log_posterior(chain), chain.age, chain.loglik, acceptance_proportions(tallies)};
  // Without marks, lineages keeps its -1, and write_sample_fields then leaves the column out.
  if (!chain.lineage_marks.empty()) line.lineages = count_lineages(chain.treemat, marks_of(chain)).total();
  return line;
}

void write_sample_fields(TextOut& dat, const ParameterSet& p, int i, int c, const SampleLine& line, double psrf) {
  dat << i << ' ' << line.location << ' ' << line.logposterior << ' ' << line.age << ' ' << line.loglik << ' ';
  if (p.storeprops != 0) {
    for (double prop : line.props) dat << prop << ' ';
  }
  if (line.lineages >= 0) dat << line.lineages << ' ';
  // With 3 chains, psrf follows the fields of c = 2 only.
  if (p.nchains > 1 && c == p.nchains - 1) dat << psrf;
}

Status end_sample_line(TextOut& dat) {
  dat.endl();
  return dat.failed() ? write_failure(dat) : Status::ok();
}

void write_screen_line(TextOut& screen, const ParameterSet& p, int i, int c, const SampleLine& line, double psrf) {
  screen << i << ' ' << line.location << ' ' << line.loglik << ' ' << line.age;
  for (double prop : line.props) screen << ' ' << prop;
  if (p.nchains > 1 && c == 0) screen << "\t\t" << psrf;
  screen.endl();
}

}  // namespace hapfine
