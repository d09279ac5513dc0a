#pragma once
// The model library's one door to model files: the downloader's transfers and file facts, and
// the small texts kept beside files (install receipts) through the download metadata store.

#include <memory>
#include <optional>
#include <string>

#include "shared/lumar/downloads/download_metadata_store.hpp"
#include "shared/lumar/downloads/download_service.hpp"

namespace vorla::desktop {

class IDownloadService : public lumar::IDownloadService {
 public:
  // Removes `path` + ".meta" when it exists; IllegalStateError "Could not delete " + that path
  // when the removal fails.
  virtual void deleteMetadata(const std::string& path) = 0;
  // The UTF-8 text of `path` + ".meta"; absent when missing or unreadable.
  virtual std::optional<std::string> readMetadata(const std::string& path) = 0;
  // Replaces `path` + ".meta" atomically, making missing folders; IllegalStateError "Could not
  // persist download metadata for " + `path` when the write fails.
  virtual void writeMetadata(const std::string& path, const std::string& value) = 0;
};

// Holds no state: every operation goes unchanged to the downloader or the metadata store.
class ModelDownloadService final : public IDownloadService {
 public:
  ModelDownloadService(std::shared_ptr<lumar::IDownloadService> downloader,
                       std::shared_ptr<lumar::IDownloadMetadataStore> metadataStore)
      : downloader_(std::move(downloader)), metadataStore_(std::move(metadataStore)) {}

  void deleteFinal(const std::string& targetPath) override { downloader_->deleteFinal(targetPath); }
  void discardPartial(const std::string& targetPath) override { downloader_->discardPartial(targetPath); }
  platform::Flow<lumar::DownloadProgress> download(const std::string& url, const std::string& targetPath,
                                                   std::int64_t expectedBytes) override {
    return downloader_->download(url, targetPath, expectedBytes);
  }
  std::int64_t fileSize(const std::string& path) override { return downloader_->fileSize(path); }
  std::int64_t freeDiskSpace(const std::string& dir) override { return downloader_->freeDiskSpace(dir); }
  std::optional<std::int64_t> partialBytes(const std::string& url, const std::string& targetPath,
                                           std::int64_t expectedBytes) override {
    return downloader_->partialBytes(url, targetPath, expectedBytes);
  }
  std::optional<std::int64_t> reconcilePartialBytes(const std::string& url, const std::string& targetPath,
                                                    std::int64_t expectedBytes) override {
    return downloader_->reconcilePartialBytes(url, targetPath, expectedBytes);
  }

  void deleteMetadata(const std::string& path) override { metadataStore_->remove(path); }
  std::optional<std::string> readMetadata(const std::string& path) override { return metadataStore_->read(path); }
  void writeMetadata(const std::string& path, const std::string& value) override {
    metadataStore_->write(path, value);
  }

 private:
  std::shared_ptr<lumar::IDownloadService> downloader_;
  std::shared_ptr<lumar::IDownloadMetadataStore> metadataStore_;
};

}  // namespace vorla::desktop
