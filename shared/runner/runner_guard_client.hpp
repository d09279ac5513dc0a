#pragma once
// The runner's PIN guard: install the guard values of a registration and read its state over
// the device's trusted session; present a check and read the attempt counters over a pending
// session of a device in PIN recovery. The released share never becomes text.

#include <memory>
#include <string>

#include "shared/encryption/crypto_box.hpp"
#include "shared/runner/pin_guard_records.hpp"
#include "shared/runner/runner_client_session.hpp"
#include "shared/runner/runner_transports.hpp"
#include "shared/runner/sealed_exchange.hpp"

namespace vorla::runner {

class RunnerGuardClient {
 public:
  static constexpr std::size_t MAX_FRAME_BYTES = SealedRunnerExchange::MAX_FRAME_BYTES;

  RunnerGuardClient(std::shared_ptr<IRunnerGuardTransport> transport, std::shared_ptr<encryption::ICryptoBox> crypto);

  // The caller keeps check and share; they are read, never changed. Argument and session
  // faults are IllegalArgumentError "Failed requirement." before anything is sent; a reply
  // that breaks a rule is PROTOCOL; a known guard refusal is RunnerGuardException.
  PinInstallResult install(const RunnerClientSession& session, const std::string& registrationId,
                           const platform::Bytes& check, const platform::Bytes& share);
  PinGuardStatus status(const RunnerClientSession& session);
  // A Released reply owns its share; the receiver wipes it after use.
  PinAttemptReply attempt(const PendingRunnerSession& session, const std::string& registrationId,
                          const platform::Bytes& check);
  PinAttemptStatus attemptStatus(const PendingRunnerSession& session, const std::string& registrationId);

  void setReleaseObserverForTests(SealedRunnerExchange::ReleaseObserver observer) {
    exchange_.setReleaseObserverForTests(std::move(observer));
  }

 private:
  Json trusted(const RunnerClientSession& session, platform::Bytes& command);
  Json pending(const PendingRunnerSession& session, platform::Bytes& command,
               const SealedRunnerExchange::ReplyHook& hook = {});
  Json exchange(platform::Bytes& command, const std::string& accessToken, const FrameIdentity& identity,
                const SealedRunnerExchange::ReplyHook& hook, const SealedRunnerExchange::Send& send);
  platform::Bytes boxed(const std::string& endpoint, const platform::Bytes& deviceSeed,
                        const std::string& accessToken, const platform::Bytes& frame);

  std::shared_ptr<IRunnerGuardTransport> transport_;
  SealedRunnerExchange exchange_;
};

}  // namespace vorla::runner
