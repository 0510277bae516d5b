// Writing a whole file so that it is either complete or absent: the text goes to a
// temporary file beside it, which is renamed into place only once everything is written.
#pragma once

#include <cstdio>
#include <string>

#include "base/status.h"

namespace hapfine {

// Writes `text` to `path`; on any failure nothing is left behind, neither the file nor the
// temporary, and an existing file at `path` keeps its old contents.
Status write_file_atomically(const std::string& path, const std::string& text);

// The same in steps, for a file written as a stream: the text goes to `partial_path(path)`,
// which replaces `path` only when `commit_partial` renames it. The name says what it is to a
// user who finds it after a crash; a run that could not finish removes it.
std::string partial_path(const std::string& path);
// Creates (or truncates) the temporary of `path`, rw-rw-r-- before the umask; nullptr when it
// can't be created.
std::FILE* create_partial(const std::string& path);
// Renames the (closed) temporary of `path` into place; when that fails the temporary is
// removed and `path` keeps what it held.
Status commit_partial(const std::string& path);
// Writes `text` through the temporary of `path` and renames it into place.
Status replace_file(const std::string& path, const std::string& text);

}  // namespace hapfine
