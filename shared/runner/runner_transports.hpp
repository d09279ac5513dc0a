#pragma once
// The doors through which the runner clients reach the runner, and the observer that learns
// after every gateway reply whether the host was reached and trusted.

#include <memory>
#include <optional>
#include <string>

#include "platform/async/flow.hpp"
#include "platform/bytes/bytes.hpp"
#include "shared/runner/failures.hpp"

namespace vorla::runner {

// Told on the task that ran the operation, before its result or failure is delivered.
class IRunnerTrustObserver {
 public:
  virtual ~IRunnerTrustObserver() = default;
  // The reply came from a host the library accepted.
  virtual void verified() = 0;
  // The reply failed with the library's error word and its stage.
  virtual void refused(const std::string& word, const std::optional<std::string>& stage) = 0;
};

// All members block the calling task (never the main thread) and are cancellation points.
class IRunnerCommandTransport {
 public:
  virtual ~IRunnerCommandTransport() = default;
  virtual platform::Bytes exchange(const std::string& endpoint, const platform::Bytes& frame) = 0;
  virtual std::shared_ptr<const RunnerHost> host(const std::string& endpoint) = 0;
  // Cold: each collection opens its own library stream and closes it however it ends.
  virtual platform::Flow<platform::Bytes> stream(const std::string& endpoint, const platform::Bytes& frame) = 0;
  virtual void warm(const std::string& endpoint, const platform::Bytes& box) = 0;
};

class IRunnerGuardTransport {
 public:
  virtual ~IRunnerGuardTransport() = default;
  virtual platform::Bytes guard(const std::string& endpoint, const platform::Bytes& frame) = 0;
  virtual std::shared_ptr<const RunnerHost> host(const std::string& endpoint) = 0;
  virtual platform::Bytes recovery(const std::string& endpoint, const platform::Bytes& frame) = 0;
};

class IRunnerJoinTransport {
 public:
  virtual ~IRunnerJoinTransport() = default;
  virtual std::shared_ptr<const RunnerHost> host(const std::string& endpoint) = 0;
  virtual platform::Bytes join(const std::string& endpoint, const platform::Bytes& frame) = 0;
};

}  // namespace vorla::runner
