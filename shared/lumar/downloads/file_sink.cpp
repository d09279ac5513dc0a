/*
 * Carries out the downloader's file work with POSIX calls on a single descriptor, `fd_`. Both open
 * methods go through openFile, which first closes whatever was open; writeAt writes at explicit
 * offsets, while append adds the running `position_` on top of it. Renaming, deleting, sizing and
 * the metadata texts work on paths and leave the open descriptor alone, so a caller has to sync
 * and close before it promotes. Most failures become exceptions with fixed messages, but size and
 * free-space queries answer 0.
 */
#include "shared/lumar/downloads/file_sink.hpp"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>

#include "platform/core/atomic_file.hpp"
#include "platform/core/errors.hpp"
#include "platform/text/utf16.hpp"

namespace lumar {

namespace fs = std::filesystem;
using platform::IllegalArgumentError;
using platform::IllegalStateError;

namespace {

std::string metadataPath(const std::string& path) { return path + ".meta"; }

// Something is there, a dangling link included.
bool existsAt(const std::string& path) {
  // symlink_status looks at the link itself instead of following it. A status that cannot be read
  // counts as nothing there.
  std::error_code error;
  return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

// The folders above `path`; a folder that cannot be made shows up as the failure of the
// creation, rename or write that follows.
void ensureParentDirectory(const std::string& path) {
  // For "a/b/c.part" this creates "a/b". A bare name or a file directly under the root has no
  // folder to make.
  auto slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return;
  std::error_code ignored;
  fs::create_directories(path.substr(0, slash), ignored);
}

// O_EXCL leaves an existing file untouched. EEXIST counts as success because someone else may have
// created the file after the existsAt check, and openFile only needs it to be there.
bool createEmptyFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno == EEXIST;
  ::close(fd);
  return true;
}

}  // namespace

AppleDownloadSink::~AppleDownloadSink() { close(); }

// Closing first avoids leaking the earlier descriptor and resets the position. A dangling link
// passes existsAt, so nothing is created and the open below reports the failure.
void AppleDownloadSink::openFile(const std::string& path) {
  close();
  ensureParentDirectory(path);
  if (!existsAt(path) && !createEmptyFile(path)) throw IllegalStateError("Could not create " + path);
  // O_CLOEXEC: a child process started meanwhile must not inherit the partial file.
  fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ == -1) throw IllegalStateError("Could not open " + path + " for writing");
}

// ftruncate keeps existing bytes below `length`, which is what makes resuming possible, and fills
// any extension with zeros. From here on the file's size says nothing about how much has been
// downloaded; that is the manifest's job.
void AppleDownloadSink::openRandomAccess(const std::string& path, std::int64_t length) {
  openFile(path);
  int result;
  do {
    result = ::ftruncate(fd_, static_cast<off_t>(length));
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    // Closing before the throw means a failed open leaves no file open behind it.
    close();
    throw IllegalStateError("Could not size " + path + " to " + std::to_string(length) + " bytes");
  }
  position_ = 0;
}

void AppleDownloadSink::openAppend(const std::string& path) {
  openFile(path);
  off_t end = ::lseek(fd_, 0, SEEK_END);
  if (end < 0) {
    close();
    throw IllegalStateError("Could not seek to the end of " + path);
  }
  // With 300 bytes already in the file, the next append of 100 goes to offset 300 and moves the
  // position to 400.
  position_ = end;
}

// pwrite takes its own offset and does not use the descriptor's file position, so several range
// workers can share one descriptor.
void AppleDownloadSink::writeAt(std::int64_t offset, std::span<const char> bytes, std::int32_t length) {
  if (length < 0 || static_cast<std::size_t>(length) > bytes.size()) {
    throw IllegalArgumentError("Length must fit the source buffer");
  }
  // Ensures offset + length cannot overflow. It relies on the check above having ruled out a
  // negative length.
  if (offset < 0 || offset > std::numeric_limits<std::int64_t>::max() - length) {
    throw IllegalArgumentError("Invalid write offset");
  }
  if (fd_ == -1) throw IllegalStateError("writeAt before openRandomAccess");
  std::int64_t written = 0;
  // pwrite may write less than asked. If 600 of 1000 bytes go out, the next turn writes the
  // remaining 400 at offset + 600.
  while (written < length) {
    auto result = ::pwrite(fd_, bytes.data() + written, static_cast<std::size_t>(length - written),
                           static_cast<off_t>(offset + written));
    if (result < 0 && errno == EINTR) continue;
    // A result of 0 counts as failure too, since retrying it could loop forever.
    if (result <= 0) {
      throw IllegalStateError("Could not write download bytes at offset " + std::to_string(offset + written));
    }
    written += result;
  }
}

void AppleDownloadSink::append(std::span<const char> bytes, std::int32_t length) {
  writeAt(position_, bytes, length);
  // Moves only after the whole write succeeded; a throw from writeAt leaves the position where it
  // was.
  position_ += length;
}

void AppleDownloadSink::sync() {
  if (fd_ == -1) return;
  int result;
  do {
    result = ::fsync(fd_);
  } while (result != 0 && errno == EINTR);
  if (result != 0) throw IllegalStateError("Could not flush download file");
}

void AppleDownloadSink::close() {
  if (fd_ != -1) {
    ::close(fd_);
    // Makes a repeated call harmless, which openFile and the destructor depend on.
    fd_ = -1;
  }
  position_ = 0;
}

void AppleDownloadSink::promote(const std::string& fromPath, const std::string& toPath) {
  ensureParentDirectory(toPath);
  // rename swaps the target in one step, so readers see either the old file or the complete new
  // one. Both paths must be on the same file system.
  if (::rename(fromPath.c_str(), toPath.c_str()) != 0) {
    throw IllegalStateError("Could not atomically promote " + fromPath + " to " + toPath);
  }
}

void AppleDownloadSink::remove(const std::string& path) {
  if (!existsAt(path)) return;
  std::error_code error;
  // Removes a symbolic link itself, not what it points to.
  fs::remove_all(path, error);
  if (error) throw IllegalStateError("Could not delete " + path);
}

void AppleDownloadSink::deleteMetadata(const std::string& path) { remove(metadataPath(path)); }

// A missing file and an empty one both give 0, so callers cannot tell them apart by size.
std::int64_t AppleDownloadSink::size(const std::string& path) {
  std::error_code error;
  auto bytes = fs::file_size(path, error);
  if (error || bytes > static_cast<std::uintmax_t>(std::numeric_limits<std::int64_t>::max())) return 0;
  return static_cast<std::int64_t>(bytes);
}

std::int64_t AppleDownloadSink::freeDiskSpace(const std::string& path) {
  struct statvfs volume {};
  if (::statvfs(path.c_str(), &volume) != 0) return 0;
  // The product is formed in 128 bits so that it cannot wrap before it is compared with the 64-bit
  // maximum.
  unsigned __int128 bytes = static_cast<unsigned __int128>(volume.f_bavail) * volume.f_frsize;
  if (bytes > static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max())) {
    return std::numeric_limits<std::int64_t>::max();
  }
  return static_cast<std::int64_t>(bytes);
}

std::optional<std::string> AppleDownloadSink::readMetadata(const std::string& path) {
  const auto file = metadataPath(path);
  if (!existsAt(file)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  // Only a read error counts here. An empty file sets the fail bit on `text`, not on `in`.
  if (in.bad()) return std::nullopt;
  auto value = std::move(text).str();
  if (!platform::isValidUtf8(value)) return std::nullopt;
  return value;
}

void AppleDownloadSink::writeMetadata(const std::string& path, const std::string& value) {
  const auto file = metadataPath(path);
  ensureParentDirectory(file);
  try {
    // Any standard exception from the write is replaced by one fixed message naming the original
    // path, not the ".meta" one.
    platform::writeFileAtomically(file, value, 0644);
  } catch (const std::exception&) {
    throw IllegalStateError("Could not persist download metadata for " + path);
  }
}

}  // namespace lumar
