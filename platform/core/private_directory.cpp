#include "platform/core/private_directory.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/core/errors.hpp"

namespace platform {
namespace {

// Empty when the status describes a private folder, else why not.
std::string refusal(const struct stat& status) {
  if (S_ISLNK(status.st_mode)) return "is a symbolic link";
  if (!S_ISDIR(status.st_mode)) return "is not a directory";
  if (status.st_uid != ::geteuid()) return "belongs to another user";
  if ((status.st_mode & 07777) != 0700) return "is not private (mode 0700)";
  return {};
}

}  // namespace

bool isPrivateDirectory(const std::filesystem::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && refusal(status).empty();
}

void ensurePrivateDirectory(const std::filesystem::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    if (errno != ENOENT) throw IoError("Cannot inspect " + path.string() + ": " + std::strerror(errno));
    if (::mkdir(path.c_str(), 0700) != 0) {
      if (errno != EEXIST) throw IoError("Cannot create " + path.string() + ": " + std::strerror(errno));
    } else {
      // The umask may have taken bits from the new folder; it is ours, so it is put right.
      // (Its parent is where the caller keeps its files, so nobody swapped it meanwhile.)
      ::chmod(path.c_str(), 0700);
    }
    // Whatever is there now (ours, or what won a race) must pass the same check.
    if (::lstat(path.c_str(), &status) != 0) throw IoError("Cannot inspect " + path.string() + ": " + std::strerror(errno));
  }
  if (auto why = refusal(status); !why.empty()) throw IoError("Refusing " + path.string() + ": it " + why);
}

}  // namespace platform
