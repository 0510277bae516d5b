// Writing a whole file so that it is either complete or absent: the text goes to a
// temporary file beside it, which is renamed into place only once everything is written.
#pragma once

#include <string>

#include "base/status.h"

namespace hapfine {

// Writes `text` to `path`; on any failure nothing is left behind, neither the file nor the
// temporary, and an existing file at `path` keeps its old contents.
Status write_file_atomically(const std::string& path, const std::string& text);

}  // namespace hapfine
