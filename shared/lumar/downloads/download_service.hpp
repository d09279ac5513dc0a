#pragma once
// Downloading one remote file of known size to a local path: resumable, in parallel byte
// ranges when the server honours them, whole otherwise; the file appears at its path only when
// every byte is on disk.

#include <boost/describe.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/async/flow.hpp"
#include "platform/http/http_client.hpp"
#include "shared/lumar/downloads/download_records.hpp"

namespace lumar {

// The constructor refuses, in member order, a value outside its rule with IllegalArgumentError
// "Failed requirement.".
struct DownloadConfiguration {
  // Byte-range requests in flight at once; at least 1.
  std::int32_t maxParallelRequests;
  // Size of the ranges missing bytes are cut into; 1 to 2^30.
  std::int64_t segmentBytes;
  // Size of each transfer buffer; at least 1.
  std::int32_t bufferBytes;
  // Interval between progress reports; at least 1.
  std::int64_t progressIntervalMillis;

  DownloadConfiguration(std::int32_t maxParallelRequests, std::int64_t segmentBytes, std::int32_t bufferBytes,
                        std::int64_t progressIntervalMillis);
  bool operator==(const DownloadConfiguration&) const = default;
};
BOOST_DESCRIBE_STRUCT(DownloadConfiguration, (), (maxParallelRequests, segmentBytes, bufferBytes, progressIntervalMillis))

class IDownloadService {
 public:
  virtual ~IDownloadService() = default;

  // Removes the finished file and its metadata text.
  virtual void deleteFinal(const std::string& targetPath) = 0;
  // Removes the partial file, its sequential validator and its range manifest.
  virtual void discardPartial(const std::string& targetPath) = 0;
  // Each collection runs one download (one at a time per service): progress values, ending
  // after (expectedBytes, expectedBytes) once the file is at `targetPath`, or with the
  // download's failure.
  virtual platform::Flow<DownloadProgress> download(const std::string& url, const std::string& targetPath,
                                                    std::int64_t expectedBytes) = 0;
  // 0 when the size cannot be read.
  virtual std::int64_t fileSize(const std::string& path) = 0;
  // Free bytes of the volume holding `dir`; 0 when unknown.
  virtual std::int64_t freeDiskSpace(const std::string& dir) = 0;
  // The bytes a download of the same url and size into `targetPath` would keep, or nothing.
  virtual std::optional<std::int64_t> partialBytes(const std::string& url, const std::string& targetPath,
                                                   std::int64_t expectedBytes) = 0;
  // The same, waiting for a running download, and deleting what cannot be kept.
  virtual std::optional<std::int64_t> reconcilePartialBytes(const std::string& url, const std::string& targetPath,
                                                            std::int64_t expectedBytes) = 0;
};

// The service over `httpClient` with a new file sink of its own.
std::shared_ptr<IDownloadService> createHttpDownloadService(std::shared_ptr<platform::HttpClient> httpClient,
                                                            DownloadConfiguration configuration);

}  // namespace lumar
