// The sequence-weight section of the input file: three weights, then the segment rows, or
// the name of an annotation file and the markers' positions in its sequence.
#include "input/sequence_weights.h"

#include <array>

#include "input/annotation.h"
#include "input/reader.h"

namespace hapfine {

namespace {

namespace L = labels;

// A line of exactly five nines after the weights is skipped with the character after it,
// unless that character is the initial of the annotation label.
void skip_line_of_nines(Scanner& in) {
  in.skip_space();
  const std::size_t start = in.position();
  int nines = 0;
  while (in.peek() == '9') {
    in.get();
    ++nines;
  }
  if (nines != 5) {
    while (in.position() > start) in.unget('9');
    return;
  }
  const int after = in.get();
  if (upper(after) == input_item(InputItem::kMarkerPositions).initial) in.unget(after);
}

// What stands at `offset`: a word, or the end of the line or of the file.
std::string found_text(const Scanner& in, std::size_t offset) {
  const std::string word = in.word_at(offset);
  if (!word.empty()) return '"' + word + '"';
  return in.at_end() ? "the end of the file" : "the end of the line";
}

Status bad_letter(const ItemReader& r, std::size_t offset) {
  Status error = Status::error(kExitFailure, quoted("", L::kWeights, ": the second column should be i, e or n."));
  return std::move(error).with_diagnostic(
      r.at(offset,
           "found " + found_text(r.scanner(), offset) + ", expected the letter e (exon), i (intron) or n (non-gene)"));
}

Status extra_column(const ItemReader& r, std::size_t offset) {
  return r.found(
      Status::error(kExitFailure, "You should have 2 columns for: \"Weights for exons, introns, non genes\"."), offset,
      r.scanner().word_at(offset), "the end of the line after a position and its letter");
}

// One row: a position and a type letter, alone on its line.
Status read_row(ItemReader& r, std::vector<SegmentEntry>& rows) {
  Scanner& in = r.scanner();
  double position = 0;
  HAPFINE_TRY(r.value(L::kWeights, position));
  while (in.peek() == ' ' || in.peek() == '\t') in.get();
  const std::size_t letter_at = in.position();
  const int letter = in.get();
  if (letter != 'e' && letter != 'i' && letter != 'n') return bad_letter(r, letter_at);
  while (in.peek() == ' ' || in.peek() == '\t') in.get();
  if (in.peek() != '\n' && in.peek() != Scanner::kEnd) return extra_column(r, in.position());
  rows.push_back({position, static_cast<char>(letter)});
  return Status::ok();
}

Status read_marker_positions(ItemReader& r, ParameterSet& p) {
  Scanner& in = r.scanner();
  const auto label = L::kMarkerPositions;
  const Status count_error =
      Status::error(kExitFailure, quoted("You should have #loci positive integer for ", label, "."));
  const std::string wanted = std::to_string(p.nloci) + ": one position for each marker";
  std::vector<double> positions;
  in.skip_space();
  const std::size_t first = in.position();
  for (; !in.at_end(); in.skip_space()) {
    double v = 0;
    HAPFINE_TRY(r.value(label, v));
    if (!(v > 0))
      return r.at_number(Status::error(kExitFailure, quoted("", label, " should be positive integer.")),
                         "a position above 0");
    if (positions.size() == static_cast<std::size_t>(p.nloci)) {
      return r.at_number(Status(count_error),
                         "the end of the file after " + wanted.substr(0, wanted.find(':')) + " positions");
    }
    // The likelihood places the mutation among the markers by their order on the map.
    if (!positions.empty() && !(v > positions.back())) {
      return Status::error(kExitFailure, quoted("", label, " should be increasing."));
    }
    positions.push_back(v);
  }
  if (positions.size() != static_cast<std::size_t>(p.nloci)) {
    return r.wrong_count(Status(count_error), first, positions.size(), wanted);
  }
  std::copy(positions.begin(), positions.end(), p.mapdist.begin() + 1);
  return Status::ok();
}

Status read_annotation_path(ItemReader& r, RunInput& run, std::vector<SegmentEntry>& entries) {
  ParameterSet& p = run.pset;
  Scanner& in = r.scanner();
  in.skip_line();
  std::string filename;
  const std::size_t name_at = in.position();
  for (int c = in.get(); c != '\n' && c != Scanner::kEnd; c = in.get()) filename += static_cast<char>(c);
  HAPFINE_TRY(read_marker_positions(r, p));
  int count = 0;
  Status read = readseq(entries, count, filename, p.mapdist[1]);
  if (!read.is_ok() && read.diagnostic().empty()) {
    return r.found(std::move(read), name_at, filename, "the name of a readable annotation file");
  }
  HAPFINE_TRY(std::move(read));
  const double p1 = p.mapdist[1];
  for (int j = 1; j <= p.nloci; ++j) p.mapdist[j] = (p.mapdist[j] - p1) / 100000000;
  return Status::ok();
}

// The three weights are the location prior's relative densities: none may be negative, and
// one at least must be positive for the prior to be a distribution.
Status read_weights(ItemReader& r, std::array<double, 3>& weights) {
  std::size_t first = 0;
  for (std::size_t k = 0; k < weights.size(); ++k) {
    HAPFINE_TRY(r.value(L::kWeights, weights[k]));
    if (k == 0) first = r.scanner().last_number_start();
    if (weights[k] < 0) {
      return Status::error(kExitFailure, quoted("The numbers of ", L::kWeights, " should be non-negative."));
    }
  }
  if (weights[0] > 0 || weights[1] > 0 || weights[2] > 0) return Status::ok();
  return r.found_described(Status::error(kExitFailure, quoted("The numbers of ", L::kWeights, " should not all be 0.")),
                           first, "the weights 0 0 0", "a weight above 0 for exons, introns or non-genes");
}

}  // namespace

Status read_sequence_weights(ItemReader& r, RunInput& run) {
  ParameterSet& p = run.pset;
  Scanner& in = r.scanner();
  HAPFINE_TRY(r.label(InputItem::kWeights));
  HAPFINE_TRY(read_weights(r, run.segweights));
  skip_line_of_nines(in);
  in.skip_space();

  std::vector<SegmentEntry> entries;
  bool annotation = false;
  while (!in.at_end()) {
    const int c = in.get();
    if (upper(c) == input_item(InputItem::kMarkerPositions).initial) {
      annotation = true;
      break;
    }
    in.unget(c);
    if (entries.size() >= static_cast<std::size_t>(kMaxSegmentEntries)) {
      return Status::error(kExitFailure, quoted("", L::kWeights, " should have at most 10000 segment rows."));
    }
    HAPFINE_TRY(read_row(r, entries));
    in.skip_space();
    if (in.at_end()) entries.pop_back();  // the row that ends the file is read and checked only
  }
  if (annotation) HAPFINE_TRY(read_annotation_path(r, run, entries));

  run.numsegs = static_cast<int>(entries.size());
  p.segstarts.clear();
  p.segwts.clear();
  run.segletters.clear();
  for (const SegmentEntry& e : entries) {
    p.segstarts.push_back(e.position);
    p.segwts.push_back(run.segweights[e.letter == 'e' ? 0 : e.letter == 'i' ? 1 : 2]);
    run.segletters.push_back(e.letter);
  }
  return Status::ok();
}

}  // namespace hapfine
