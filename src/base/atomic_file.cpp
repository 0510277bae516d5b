// Whole-file writes through a temporary file and a rename.
#include "base/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace hapfine {

namespace {

// Writes all of `text` to `f` and closes it; false (with errno set) when any of it failed.
bool write_and_close(std::FILE* f, const std::string& text) {
  // An empty text counts as written, since fwrite then returns 0, which equals its size.
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  const int write_errno = errno;
  // Closing flushes the buffer, so a full disk may show up only here. It is done even after a
  // failed write, so the stream is released either way.
  const bool closed = std::fclose(f) == 0;
  // fclose may have changed errno; the first failure is the one to report.
  if (!written) errno = write_errno;
  return written && closed;
}

}  // namespace

Status write_file_atomically(const std::string& path, const std::string& text) {
  // The process id keeps two jobs that write the same file from sharing a temporary.
  const std::string tmp = path + ".tmp" + std::to_string(static_cast<long>(getpid()));
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (f == nullptr) return Status::error(kExitFailure, "cannot create " + tmp + ": " + std::strerror(errno));
  if (!write_and_close(f, text)) {
    // Copied at once, because remove may overwrite errno before the message is built.
    const int e = errno;
    std::remove(tmp.c_str());
    return Status::error(kExitFailure, "cannot write " + tmp + ": " + std::strerror(e));
  }
  // The temporary has the same directory as the target, so the rename stays within one file system
  // and replaces an existing file in one step.
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    const int e = errno;
    std::remove(tmp.c_str());
    return Status::error(kExitFailure, "cannot rename " + tmp + " to " + path + ": " + std::strerror(e));
  }
  return Status::ok();
}

// The name depends on the path alone, so create_partial, commit_partial and the clean-up in
// replace_file all arrive at the same file.
std::string partial_path(const std::string& path) { return path + ".partial"; }

std::FILE* create_partial(const std::string& path) {
  // Truncation discards what an interrupted run left behind. With a umask of 022, mode 0664
  // becomes 0644.
  const int fd = ::open(partial_path(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0664);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "w");
  // The descriptor passes to the stream only when fdopen succeeds; until then it has to be closed
  // here.
  if (f == nullptr) ::close(fd);
  return f;
}

Status commit_partial(const std::string& path) {
  const std::string tmp = partial_path(path);
  if (std::rename(tmp.c_str(), path.c_str()) == 0) return Status::ok();
  const int e = errno;
  std::remove(tmp.c_str());
  return Status::error(kExitFailure, path + " can't be replaced by " + tmp + ": " + std::strerror(e) + ".");
}

Status replace_file(const std::string& path, const std::string& text) {
  std::FILE* f = create_partial(path);
  if (f == nullptr) return Status::error(kExitFailure, path + " can't be opened.");
  if (!write_and_close(f, text)) {
    const int e = errno;
    std::remove(partial_path(path).c_str());
    return Status::error(kExitFailure, path + " could not be written completely: " + std::strerror(e) + ".");
  }
  return commit_partial(path);
}

}  // namespace hapfine
