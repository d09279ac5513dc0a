#pragma once
// The six failures of a download. Each carries a message and an optional cause, nothing else.

#include <cstdint>
#include <exception>
#include <string>

#include "platform/core/errors.hpp"

namespace lumar {

// A status that is neither expected nor retryable; never retried.
class DownloadHttpException : public platform::Error {
 public:
  explicit DownloadHttpException(long status, std::exception_ptr cause = nullptr)
      : Error("Download request failed with HTTP " + std::to_string(status), std::move(cause)) {}
};

// 408, 429 or 5xx to the probe or a range request: retried.
class RetryableRangeException : public platform::Error {
 public:
  explicit RetryableRangeException(long status, std::exception_ptr cause = nullptr)
      : Error("Range request failed with HTTP " + std::to_string(status), std::move(cause)) {}
};

// The server no longer serves the expected ranges: the download starts again sequentially.
class ParallelFallbackException : public platform::Error {
 public:
  explicit ParallelFallbackException(std::string reason, std::exception_ptr cause = nullptr)
      : Error(std::move(reason), std::move(cause)) {}
};

// Wraps a failed write of a range transfer, so that the range's retries let it through; the
// cause is what ends the download.
class DownloadSinkWriteException : public platform::Error {
 public:
  explicit DownloadSinkWriteException(std::exception_ptr cause)
      : Error(platform::messageOf(cause).value_or(platform::shortTypeName(cause)), cause) {}
};

class DownloadIncompleteException : public platform::Error {
 public:
  DownloadIncompleteException(std::int64_t received, std::int64_t expected, std::exception_ptr cause = nullptr)
      : Error("Download incomplete: received " + std::to_string(received) + " of " + std::to_string(expected) +
                  " bytes",
              std::move(cause)) {}
};

// The sequential answer contradicts the expected size.
class DownloadProtocolException : public platform::Error {
 public:
  explicit DownloadProtocolException(std::string reason, std::exception_ptr cause = nullptr)
      : Error(std::move(reason), std::move(cause)) {}
};

}  // namespace lumar
