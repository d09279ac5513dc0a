#pragma once
// How long each step of a secure-chain check takes: one trace at a time, each stage recorded
// once per trace as one log line with the milliseconds since the trace started. Diagnostics
// only; nothing reads the lines back.

#include <boost/describe.hpp>

#include <bitset>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/time/clock.hpp"
#include "shared/runner/trust/release_proofs.hpp"

namespace vorla::runner {

class SecureChainTiming {
 public:
  enum class Stage {
    CHAIN_CREATED,
    CHECK_STARTED,
    HOST_VERIFIED,
    HOST_WITHDRAWN,
    HOST_UNCONFIRMED,
    HOST_UNVERIFIED,
    HOST_OFFLINE,
    KEYS_READY,
    STATUS_SECURE,
    INFERENCE_ASKED,
    INFERENCE_VERIFIED,
    INFERENCE_NOT_APPROVED,
    INFERENCE_UNREPORTED,
    INFERENCE_FAILED,
  };
  BOOST_DESCRIBE_NESTED_ENUM(Stage, CHAIN_CREATED, CHECK_STARTED, HOST_VERIFIED, HOST_WITHDRAWN, HOST_UNCONFIRMED,
                             HOST_UNVERIFIED, HOST_OFFLINE, KEYS_READY, STATUS_SECURE, INFERENCE_ASKED,
                             INFERENCE_VERIFIED, INFERENCE_NOT_APPROVED, INFERENCE_UNREPORTED, INFERENCE_FAILED)

  using Stages = std::bitset<14>;
  static constexpr std::string_view TAG = "SecureChainTiming";
  static bool isHostOutcome(Stage stage);

  // Never changed once made; compared by identity.
  struct Trace {
    std::string id;
    std::chrono::nanoseconds start;
    Stages stages;
    bool holds(Stage stage) const { return stages.test(static_cast<std::size_t>(stage)); }
  };

  using Log = std::function<void(const std::string&)>;
  // Writes each line as an INFO console line tagged TAG.
  static Log defaultLog();

  // `clock` defaults to the process's monotonic clock. Records CHAIN_CREATED.
  explicit SecureChainTiming(Log log = defaultLog(), std::shared_ptr<const platform::MonotonicClock> clock = nullptr);

  // Once per trace; the line goes to the log after the update, outside any lock.
  void record(Stage stage);
  // A host outcome other than one the current trace holds starts a new trace first: a change
  // of outcome between checks (an exchange failed, or reached the host again) is always written.
  void recordHost(HostTrust trust);
  // A new trace when the current one already holds a host outcome, then CHECK_STARTED.
  void beginCheck();
  std::shared_ptr<const Trace> current() const;

 private:
  std::shared_ptr<const Trace> freshTrace() const;
  std::chrono::nanoseconds now() const;

  Log log_;
  std::shared_ptr<const platform::MonotonicClock> clock_;
  mutable std::mutex mutex_;  // guards only the swap of the current trace
  std::shared_ptr<const Trace> trace_;
};

}  // namespace vorla::runner
