#pragma once
// The shared core's only door into the runner client library: every runner operation becomes
// one gateway request handed to the native call, every library error word one runner failure,
// and every reply of a runner operation tells the trust observer whether the host was trusted.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>

#include "shared/account/versions/app_versions.hpp"
#include "shared/runner/router_records.hpp"
#include "shared/runner/runner_transports.hpp"
#include "shared/runner/wire_codec.hpp"

namespace vorla::runner {

// The host document the gateway serves: its id and its two public keys (lower-case hex).
struct RunnerHostDocument {
  std::string hostId;
  std::string signingPublicKey;
  std::string routingPublicKey;
  bool operator==(const RunnerHostDocument&) const = default;
};

inline constexpr auto jsonSchema(std::type_identity<RunnerHostDocument>) {
  using namespace model::codec;
  using R = RunnerHostDocument;
  return recordSchema<R>("HostDocument", requiredField("host_id", &R::hostId),
                         requiredField("signing_public_key", &R::signingPublicKey),
                         requiredField("routing_public_key", &R::routingPublicKey));
}

// The library's answer to a router check: a verdict word and the list version it used.
struct RunnerRouterCheckAnswer {
  std::string verdict;
  std::int64_t listVersion = 0;
  bool operator==(const RunnerRouterCheckAnswer&) const = default;
};

inline constexpr auto jsonSchema(std::type_identity<RunnerRouterCheckAnswer>) {
  using namespace model::codec;
  using R = RunnerRouterCheckAnswer;
  return recordSchema<R>("RouterCheckAnswer", requiredField("verdict", &R::verdict),
                         requiredField("list_version", &R::listVersion));
}

// Gateway request text in, gateway reply text out; blocks the calling task (the wiring moves
// the library call off it) and fails only for its own faults.
using RunnerNativeCall = std::function<std::string(const std::string&)>;

class VerifiedRunnerTransport final : public IRunnerCommandTransport,
                                      public IRunnerGuardTransport,
                                      public IRunnerJoinTransport {
 public:
  static constexpr std::size_t kCommandFrameLimit = 2'097'394;
  static constexpr std::size_t kGuardFrameLimit = 65'778;
  static constexpr std::size_t kWarmBoxLimit = 1'024;
  // The session-box header's 6 leading bytes and its largest header.
  static constexpr std::size_t kEnvelopeAllowance = 20'486;

  // The gateway reply, every key optional.
  struct NativeResponse {
    std::optional<std::string> body;
    std::optional<std::string> error;
    std::optional<std::string> stage;
    std::optional<std::string> stream;
    bool waiting = false;
    bool done = false;
    std::optional<Json> minimum;
  };

  VerifiedRunnerTransport(std::shared_ptr<account::IRunnerAppMinimumCheck> appMinimum, RunnerNativeCall nativeCall);

  // Held weakly: the observer (the secure-chain repository) may go first.
  void setTrust(std::weak_ptr<IRunnerTrustObserver> trust);

  platform::Bytes exchange(const std::string& endpoint, const platform::Bytes& frame) override;
  platform::Bytes guard(const std::string& endpoint, const platform::Bytes& frame) override;
  platform::Bytes recovery(const std::string& endpoint, const platform::Bytes& frame) override;
  platform::Bytes join(const std::string& endpoint, const platform::Bytes& frame) override;
  void warm(const std::string& endpoint, const platform::Bytes& box) override;
  // PROTOCOL for a host document that breaks a rule, APP_OUTDATED when the app is below the
  // runner's minimum. The library may answer from the document it keeps while the host answers
  // its exchanges.
  std::shared_ptr<const RunnerHost> host(const std::string& endpoint) override;
  // The same document read from the host itself, never from what the library keeps: for a check
  // of the connection, whose answer tells whether the host is reached now.
  std::shared_ptr<const RunnerHost> checkHost(const std::string& endpoint);
  platform::Flow<platform::Bytes> stream(const std::string& endpoint, const platform::Bytes& frame) override;
  // The family's identity document as JSON text; none when the runner has none.
  std::optional<std::string> identity(const std::string& endpoint, const std::string& familyId,
                                      std::int64_t generation);
  std::string activate(const std::string& endpoint, const std::string& challengeJson);
  // Library-local: none when the approved-release list is unavailable.
  std::optional<RunnerRouterCheck> routerCheck(const RunnerRouterReport& report);
  // Library-local: none when no host has been attested.
  std::optional<RunnerHostRelease> hostRelease();

  // Throws IllegalArgumentError "Failed requirement." unless the frame starts with the
  // session-box header and has at most limit + 20,486 bytes.
  static void requireSealedFrame(const platform::Bytes& frame, std::size_t limit);
  // Strict reading of a gateway reply; the JSON layer's error for anything else.
  static NativeResponse decodeNativeResponse(std::string_view text);

 private:
  std::optional<NativeResponse> response(const std::string& endpoint, std::string_view operation,
                                         const platform::Bytes& body, bool allowAbsent);
  platform::Bytes request(const std::string& endpoint, std::string_view operation, const platform::Bytes& body);
  std::optional<NativeResponse> localResponse(std::string_view operation, const std::string& body,
                                              std::string_view absentWord);
  std::shared_ptr<IRunnerTrustObserver> trust() const;
  std::shared_ptr<const RunnerHost> readHost(const std::string& endpoint, std::string_view operation);

  std::shared_ptr<account::IRunnerAppMinimumCheck> appMinimum_;
  RunnerNativeCall nativeCall_;
  mutable std::mutex trustMutex_;
  std::weak_ptr<IRunnerTrustObserver> trust_;
};

}  // namespace vorla::runner
