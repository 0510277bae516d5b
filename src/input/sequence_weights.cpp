// The sequence-weight section of the input file.
#include "input/sequence_weights.h"

namespace hapfine {

Status read_sequence_weights(ItemReader&, RunInput& run) {
  // The section is the last thing in the file; it is not read yet.
  run.numsegs = 0;
  return Status::ok();
}

}  // namespace hapfine
