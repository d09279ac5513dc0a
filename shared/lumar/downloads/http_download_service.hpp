#pragma once
// The downloader behind IDownloadService (see download_service.hpp). Files of a target T:
// T + ".part" receives the bytes; its metadata (T + ".part.meta") holds the "ETag" of a
// sequential transfer; T + ".part.ranges.meta" the range manifest of a parallel one.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/async/mutex.hpp"
#include "platform/async/operators.hpp"
#include "shared/lumar/downloads/download_service.hpp"
#include "shared/lumar/downloads/file_sink.hpp"

namespace lumar {

// Stores the manifest as the metadata of `partialPath` + ".ranges".
void writeManifest(IFileSink& sink, const std::string& partialPath, const RangeManifest& manifest);
// The sequential validator, then the range manifest.
void deleteRangeManifest(IFileSink& sink, const std::string& partialPath);
// The partial file, then deleteRangeManifest.
void deletePartialFiles(IFileSink& sink, const std::string& partialPath);

class HttpDownloadService final : public IDownloadService {
 public:
  // The bookkeeping of one parallel transfer: the ranges in flight with their bytes, and the
  // manifest as last persisted. A completed range reaches the manifest only once its bytes
  // are synced, and completions are written one at a time.
  class ParallelProgressState {
   public:
    ParallelProgressState(IFileSink& sink, std::string partialPath, RangeManifest manifest);

    void start(const CompletedRange& range);
    // Records `bytes` clamped to 0..length of the range.
    void update(const CompletedRange& range, std::int64_t bytes);
    void stop(const CompletedRange& range);
    // Syncs the file, then persists the manifest with the range added. On failure the range
    // is no longer in flight and the manifest stays as it was.
    void complete(const CompletedRange& range);
    // Completed bytes plus the bytes in flight, at most the expected size.
    std::int64_t received() const;
    RangeManifest manifest() const;

   private:
    IFileSink& sink_;
    const std::string partialPath_;
    // Held across the sync and the manifest write, so completions are serialised and the
    // manifest never claims bytes that are not yet synced. Kept apart from the state lock:
    // workers reporting their bytes never wait behind another range's fsync.
    platform::Mutex completionLock_;
    // Short: guards the fields below, never held across file work.
    mutable std::mutex stateLock_;
    RangeManifest manifest_;
    std::int64_t completedBytes_ = 0;
    std::unordered_map<CompletedRange, std::int64_t> active_;
  };

  // `socketTimeout`: the longest silence of a transfer before the attempt fails.
  HttpDownloadService(std::shared_ptr<platform::HttpClient> httpClient, DownloadConfiguration configuration,
                      std::shared_ptr<IFileSink> sink,
                      std::chrono::milliseconds socketTimeout = std::chrono::milliseconds(60000));

  void deleteFinal(const std::string& targetPath) override;
  void discardPartial(const std::string& targetPath) override;
  platform::Flow<DownloadProgress> download(const std::string& url, const std::string& targetPath,
                                            std::int64_t expectedBytes) override;
  std::int64_t fileSize(const std::string& path) override;
  std::int64_t freeDiskSpace(const std::string& dir) override;
  std::optional<std::int64_t> partialBytes(const std::string& url, const std::string& targetPath,
                                           std::int64_t expectedBytes) override;
  std::optional<std::int64_t> reconcilePartialBytes(const std::string& url, const std::string& targetPath,
                                                    std::int64_t expectedBytes) override;

 private:
  using Progress = platform::ProducerScope<DownloadProgress>;
  struct Reusable;

  void executeDownload(Progress& progress, const std::string& url, const std::string& targetPath,
                       std::int64_t expectedBytes);
  ProbeResult probeRangeWithRetry(const std::string& url, std::int64_t expectedBytes,
                                  const std::optional<RemoteValidator>& probeValidator);
  ProbeResult probeRange(const std::string& url, std::int64_t expectedBytes,
                         const std::optional<RemoteValidator>& probeValidator);
  void downloadParallel(Progress& progress, const std::string& url, const std::string& partialPath,
                        const std::string& targetPath, const RangeManifest& manifest);
  void downloadRange(const std::string& url, const RangeManifest& manifest, const CompletedRange& range,
                     ParallelProgressState& state, std::vector<char>& buffer);
  void transferRange(const std::string& url, const RangeManifest& manifest, const CompletedRange& range,
                     ParallelProgressState& state, std::vector<char>& buffer);
  void downloadSequential(Progress& progress, const std::string& url, const std::string& partialPath,
                          const std::string& targetPath, std::int64_t expectedBytes);
  Reusable reusableBytes(const std::string& url, const std::string& partialPath, std::int64_t expectedBytes);

  std::unique_ptr<platform::HttpResponseStream> openRequest(const std::string& url,
                                                            const std::optional<std::string>& range,
                                                            const std::optional<std::string>& ifRange);
  std::int32_t readBuffered(platform::HttpResponseStream& body, std::vector<char>& buffer, std::int32_t length);
  std::int64_t readBodyLength(platform::HttpResponseStream& body, std::int64_t limit);

  const std::shared_ptr<platform::HttpClient> httpClient_;
  const DownloadConfiguration configuration_;
  const std::shared_ptr<IFileSink> sink_;
  const std::chrono::milliseconds socketTimeout_;
  // One download or reconciliation at a time.
  platform::Mutex mutex_;
};

}  // namespace lumar
