/*
 * Replaces a file in one step: the contents go to a temporary file beside the target, are flushed,
 * and are renamed over it. Failures up to the rename leave the target as it was.
 */
#include "platform/core/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/core/errors.hpp"

namespace platform {
namespace {

// write may accept only part of the text, so the loop continues from what was taken, and a call
// interrupted by a signal is repeated.
bool writeAll(int fd, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    auto n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Makes the rename itself durable. Errors are ignored because the target has already been
// replaced.
void syncDirectory(const std::filesystem::path& directory) {
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

void writeFileAtomically(const std::filesystem::path& target, std::string_view contents, mode_t mode,
                         const std::function<void()>& beforeRename) {
  // Staying in the target's folder keeps the rename within one file system.
  auto temp = target;
  temp += ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) throw IoError("Cannot create " + temp.string() + ": " + std::strerror(errno));
  // fchmod: an earlier temporary file may have been left with other permissions.
  bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, contents) && ::fsync(fd) == 0;
  // close comes first in the expression so that it runs even after a failed write.
  ok = (::close(fd) == 0) && ok;
  if (!ok) {
    ::unlink(temp.c_str());
    throw IoError("Cannot write " + temp.string());
  }
  try {
    if (beforeRename) beforeRename();
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    // Saved because unlink may overwrite errno.
    int error = errno;
    ::unlink(temp.c_str());
    throw IoError("Cannot replace " + target.string() + ": " + std::strerror(error));
  }
  auto directory = target.parent_path();
  syncDirectory(directory.empty() ? std::filesystem::path(".") : directory);
}

}  // namespace platform
