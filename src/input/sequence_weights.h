// The sequence-weight section at the end of the input file: the weights of exons, introns
// and non-gene sequence and the segment table of the mutation-location prior.
#pragma once

#include "base/status.h"
#include "input/item_reader.h"
#include "input/parameters.h"

namespace hapfine {

// Reads the section after "Use sequence weights" is 1 and fills the segment table.
Status read_sequence_weights(ItemReader& reader, RunInput& run);

}  // namespace hapfine
