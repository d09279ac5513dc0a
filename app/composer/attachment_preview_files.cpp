/*
 * Writes attachment bytes to disk as short-lived private copies and hands each out as a shared
 * owner whose destructor deletes the copy's folder. The first copy clears what is under the root
 * and creates this run's folder; later copies go into that same folder. Once the run folder is
 * recorded, clearing does nothing, so live copies are not swept away.
 */
#include "app/composer/attachment_preview_files.hpp"

#include "app/composer/intake_files.hpp"
#include "platform/core/app_paths.hpp"
#include "platform/core/errors.hpp"
#include "platform/core/private_directory.hpp"

namespace vorla::app {

namespace fs = std::filesystem;

namespace {

// The cache-directory tag (https://bford.info/cachedir/): backup tools leave the folder out.
constexpr std::string_view kCacheDirectoryTag =
    "Signature: 8a477f597d28d172789f06886806bc55\n"
    "# This file is a cache directory tag created by Vorla.\n"
    "# Its folder holds preview copies that are removed when the application no longer needs them.\n";

}  // namespace

AttachmentPreviewFile::~AttachmentPreviewFile() { removeFolderQuietly(directory_); }

// root_ is built from base_, so base_ has to stay declared before it in the class.
AttachmentPreviewFiles::AttachmentPreviewFiles(fs::path base)
    : base_(std::move(base)), root_(base_ / kAttachmentPreviewsFolder) {}

AttachmentPreviewFiles& AttachmentPreviewFiles::shared() {
  static auto* files = new AttachmentPreviewFiles(platform::applicationRuntimeHome());
  return *files;
}

std::optional<fs::path> AttachmentPreviewFiles::sessionDirectory() const {
  return mutex_.withLock([&] { return sessionDirectory_; });
}

void AttachmentPreviewFiles::removeAll() {
  mutex_.withLock([&] { removeAllLocked(); });
}

void AttachmentPreviewFiles::removeAllLocked() {
  if (sessionDirectory_) return;
  // Only inside a base that is ours: a planted link or someone else's folder is left alone.
  if (!platform::isPrivateDirectory(base_)) return;
  removeFolderQuietly(root_);
}

std::shared_ptr<AttachmentPreviewFile> AttachmentPreviewFiles::makeFile(platform::ByteView data, const std::string& name) {
  return mutex_.withLock([&] {
    if (!sessionDirectory_) {
      // The variant without locking, because the mutex is already held here.
      removeAllLocked();
      const auto run = newFolderName();
      ensurePrivateFolders(base_, fs::path(kAttachmentPreviewsFolder) / run);
      const auto session = root_ / run;
      writePrivateFile(session / "CACHEDIR.TAG", platform::asBytes(kCacheDirectoryTag));
      // Recorded only after the folder and its tag exist; if either step throws, the next call
      // starts again from the clearing.
      sessionDirectory_ = session;
    } else {
      ensurePrivateFolders(base_, fs::path(kAttachmentPreviewsFolder) / sessionDirectory_->filename());
    }
    // A fresh folder for each copy lets two attachments with the same name exist side by side.
    const auto directory = *sessionDirectory_ / newFolderName();
    platform::ensurePrivateDirectory(directory);
    const auto url = directory / attachmentFileName(name);
    try {
      writePrivateFile(url, data);
    } catch (...) {
      removeFolderQuietly(directory);
      throw;
    }
    return std::make_shared<AttachmentPreviewFile>(url, directory);
  });
}

}  // namespace vorla::app
