#pragma once
// A small UTF-8 text kept beside any file (the path followed by ".meta"), through a file sink
// of the store's own.

#include <memory>
#include <optional>
#include <string>

#include "shared/lumar/downloads/file_sink.hpp"

namespace lumar {

class IDownloadMetadataStore {
 public:
  virtual ~IDownloadMetadataStore() = default;
  // "Could not delete " + path + ".meta" when removal fails; a missing file is success.
  virtual void remove(const std::string& path) = 0;
  // Absent when there is none, or it cannot be read as UTF-8.
  virtual std::optional<std::string> read(const std::string& path) = 0;
  // Atomic replacement; "Could not persist download metadata for " + path on failure.
  virtual void write(const std::string& path, const std::string& value) = 0;
};

class DownloadMetadataStore final : public IDownloadMetadataStore {
 public:
  explicit DownloadMetadataStore(std::unique_ptr<IFileSink> sink) : sink_(std::move(sink)) {}
  void remove(const std::string& path) override { sink_->deleteMetadata(path); }
  std::optional<std::string> read(const std::string& path) override { return sink_->readMetadata(path); }
  void write(const std::string& path, const std::string& value) override { sink_->writeMetadata(path, value); }

 private:
  std::unique_ptr<IFileSink> sink_;
};

// A new store with a new AppleDownloadSink of its own.
std::shared_ptr<IDownloadMetadataStore> createDownloadMetadataStore();

}  // namespace lumar
