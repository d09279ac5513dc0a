/*
 * Names, creates, fills and removes the private folders and files that hold copies of attachments.
 * Callers run ensurePrivateFolders() before writePrivateFile(), which itself makes no folder, and
 * end with removeFolderQuietly(). The logger is the one object shared between calls.
 */
#include "app/composer/intake_files.hpp"

#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/bytes/random.hpp"
#include "platform/core/atomic_file.hpp"
#include "platform/core/errors.hpp"
#include "platform/core/private_directory.hpp"

namespace vorla::app {

// Allocated once and never freed, so code that runs during static destruction can still log.
const platform::SystemLogger& attachmentsLogger() {
  static const auto* logger = new platform::SystemLogger("ai.vorlaapp.vorla.macos", "Attachments");
  return *logger;
}

std::string newFolderName() {
  auto id = platform::randomUuidV4();
  std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return id;
}

std::string attachmentFileName(std::string_view name) {
  auto last = std::filesystem::path(name).filename().string();
  // A trailing slash ends up here too: "photos/" has an empty last component and becomes
  // "attachment", while "photos/a.png" gives "a.png".
  if (last.empty() || last == "." || last == "..") return "attachment";
  return last;
}

void ensurePrivateFolders(const std::filesystem::path& base, const std::filesystem::path& relative) {
  if (base.has_parent_path()) {
    std::error_code ignored;
    std::filesystem::create_directories(base.parent_path(), ignored);
  }
  platform::ensurePrivateDirectory(base);
  auto folder = base;
  for (const auto& part : relative) {
    // Skipped parts add no level: "a/../b" makes base/a and then base/a/b.
    if (part.empty() || part == "." || part == "..") continue;
    folder /= part;
    platform::ensurePrivateDirectory(folder);
  }
}

void writePrivateFile(const std::filesystem::path& path, platform::ByteView bytes) {
  // The copy's own name may already be as long as a name can be, leaving no room for a
  // temporary suffix: the temporary file gets a short name of its own in the same folder.
  const auto partial = path.parent_path() / ".partial";
  platform::writeFileAtomically(partial, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), 0600);
  // A copy itself named ".partial" is already in place, so there is nothing to rename.
  if (partial != path && ::rename(partial.c_str(), path.c_str()) != 0) {
    // Saved before unlink(), which may overwrite errno.
    const int error = errno;
    ::unlink(partial.c_str());
    throw platform::IoError("Cannot write " + path.string() + ": " + std::strerror(error));
  }
}

void removeFolderQuietly(const std::filesystem::path& folder) noexcept {
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace vorla::app
