// The sequence annotation reader: the mRNA features of a feature table turned into a sorted,
// merged list of exon, intron and non-gene segment boundaries, in map units relative to the
// first marker, written to "exons.txt" and returned.
#pragma once

#include <string>
#include <vector>

#include "base/status.h"

namespace hapfine {

struct SegmentEntry {
  double position;
  char letter;  // 'e' exon, 'i' intron, 'n' non-gene
};

inline constexpr int kMaxSegmentEntries = 10000;

// Parses the annotation text into merged exon and gene ranges and builds the entries with
// marker 1 at sequence position p1. `count` receives the number of merged exons + 1.
Status parse_annotation(const std::string& text, const std::string& name, double p1, std::vector<SegmentEntry>& entries,
                        int& count);

// "exons.txt": one line per entry, the position in the default notation, a blank, the letter.
std::string exons_text(const std::vector<SegmentEntry>& entries);

// Reads the named annotation file, writes "exons.txt" in the working directory and returns
// the entries.
Status readseq(std::vector<SegmentEntry>& entries, int& count, const std::string& filename, double p1);

}  // namespace hapfine
