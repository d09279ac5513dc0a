#pragma once
// Preview copies of attachments, for a viewer that needs a real file: the bytes are written
// into a private folder of their own and live exactly as long as the AttachmentPreviewFile
// that owns them. Layout: runtime home / "VorlaAttachmentPreviews" / <run UUID> / <file UUID> /
// <name>; folders 0700, copies 0600, the run folder tagged as a cache (CACHEDIR.TAG), so
// backups skip it. What an earlier run left is cleared once at start-up and before this run's
// first copy.
//
// Calls are serialised by one platform Mutex and block (they write files): call them from a
// job, never on the main thread.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/async/mutex.hpp"
#include "platform/bytes/bytes.hpp"

namespace vorla::app {

// Owns one preview copy; destroying it removes the copy's folder (failures ignored), on
// whatever thread lets go of it last.
class AttachmentPreviewFile {
 public:
  AttachmentPreviewFile(std::filesystem::path url, std::filesystem::path directory)
      : url_(std::move(url)), directory_(std::move(directory)) {}
  ~AttachmentPreviewFile();
  AttachmentPreviewFile(const AttachmentPreviewFile&) = delete;
  AttachmentPreviewFile& operator=(const AttachmentPreviewFile&) = delete;

  const std::filesystem::path& url() const { return url_; }
  const std::filesystem::path& directory() const { return directory_; }

 private:
  std::filesystem::path url_;
  std::filesystem::path directory_;
};

class AttachmentPreviewFiles {
 public:
  // The copies go under `base` / "VorlaAttachmentPreviews"; `base` must be (or become) a
  // private folder.
  explicit AttachmentPreviewFiles(std::filesystem::path base);
  AttachmentPreviewFiles(const AttachmentPreviewFiles&) = delete;
  AttachmentPreviewFiles& operator=(const AttachmentPreviewFiles&) = delete;

  // The process's instance over the runtime home, made on first use, never destroyed.
  static AttachmentPreviewFiles& shared();

  const std::filesystem::path& root() const { return root_; }
  std::optional<std::filesystem::path> sessionDirectory() const;

  // Before this run's first copy: removes the root with everything in it (nothing when the
  // base is not a private folder). Once this run has a run folder: nothing.
  void removeAll();
  // Writes `data` as the last component of `name` ("attachment" when that names no file) in
  // a folder of its own. Throws (IoError) when a folder or the copy cannot be made; a
  // half-written copy's folder is removed first, and a run folder that could not be made is
  // tried again by the next call.
  std::shared_ptr<AttachmentPreviewFile> makeFile(platform::ByteView data, const std::string& name);

 private:
  void removeAllLocked();

  std::filesystem::path base_;
  std::filesystem::path root_;
  mutable platform::Mutex mutex_;
  std::optional<std::filesystem::path> sessionDirectory_;
};

}  // namespace vorla::app
