#pragma once
// The one object through which this device enrolls the family's runner, keeps the account's
// runner connection, opens checked runner sessions, adopts an approved replacement runner,
// reseals a space's keys to the runner and manages the runner's grant to the personal space.
//
// Lock order: `writeLock` (held by every writing operation, for all accounts together), then
// the device identity store's own lock (inside withFreshDevice), then the connection store's
// lock. Writing operations forget the account's cached runner status before they release the
// lock, whether they succeeded or not. Sessions, status reads and forgetting take no lock.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/async/flow.hpp"
#include "platform/async/mutex.hpp"
#include "platform/async/shared_stream.hpp"
#include "platform/json/json.hpp"
#include "platform/time/clock.hpp"
#include "shared/encryption/crypto_box.hpp"
#include "shared/encryption/protocol/space_key_envelope.hpp"
#include "shared/family/device/family_device_access.hpp"
#include "shared/family/device/space_key_reads.hpp"
#include "shared/family/lists/seal_permit.hpp"
#include "shared/family/host/family_host_runner.hpp"
#include "shared/family/runner/runner_adoption_operations.hpp"
#include "shared/family/runner/runner_lists.hpp"
#include "shared/family/runner/runner_status_cache.hpp"
#include "shared/family/runner/runner_status_reads.hpp"
#include "shared/family/runner_connection/runner_backend.hpp"
#include "shared/family/runner_connection/runner_connection_store.hpp"
#include "shared/lumar/security/secure_storage.hpp"
#include "shared/lumar/service/network/json_codec.hpp"
#include "shared/runner/enrollment_label.hpp"

namespace vorla::family {

class FamilyRunnerRepo : public IFamilyHostRunner {
 public:
  static constexpr std::chrono::seconds HOST_START_WAIT{90};
  static constexpr std::chrono::seconds HOST_RETRY_INITIAL_DELAY{2};
  static constexpr std::chrono::seconds HOST_RETRY_MAX_DELAY{8};
  // Line 0 of every enrollment challenge: a constant of the runner protocol, the same in the
  // runner and on this device.
  static constexpr const char* ENROLLMENT_LABEL = runner::RUNNER_ENROLLMENT_LABEL;
  static constexpr std::size_t kMaxChallenge = 2'048;
  static constexpr std::size_t kMaxIdentityText = 2'048;
  static constexpr std::int64_t kMaxHistoryEpoch = 4'096;
  static constexpr std::size_t kEnvelopeHex = 2 * encryption::SpaceKeyEnvelopeCodec::ENVELOPE_BYTES;

  // The account's current backend access token, none unless the signed-in session is the
  // account's and its token is not blank. Blocks.
  using AccessToken = std::function<std::optional<std::string>(const std::string& accountId)>;
  using SessionBlock = std::function<void(const runner::RunnerClientSession&)>;

  // The runner's sealed keys of one space, as kept under "runner-history." + account + "." +
  // space + "." + recipient key id.
  struct History {
    std::string publicKey;
    std::vector<std::string> envelopes;

    bool operator==(const History&) const = default;
    std::string toText() const;
  };

  // Everything the repository is built from, by name; all are required.
  struct Collaborators {
    std::shared_ptr<IFamilyRunnerBackend> backend;
    std::shared_ptr<IFamilyDeviceAccess> devices;
    std::shared_ptr<lumar::ISecureStorage> storage;
    std::shared_ptr<encryption::ICryptoBox> crypto;
    std::shared_ptr<lumar::JsonCodec> json;
    std::shared_ptr<IFamilyRunnerConnection> connection;
    std::shared_ptr<RecipientListRepo> lists;
    std::chrono::nanoseconds hostStartWait = HOST_START_WAIT;
    std::shared_ptr<const platform::MonotonicClock> clock;
    std::shared_ptr<RunnerStatusCache> statusCache;
    AccessToken accessToken;
  };

  explicit FamilyRunnerRepo(Collaborators collaborators);
  FamilyRunnerRepo(const FamilyRunnerRepo&) = delete;
  FamilyRunnerRepo& operator=(const FamilyRunnerRepo&) = delete;

  // ---- Enrollment.
  // The identity the runner attests for the status's enrolled runner, else the one it offers
  // at the family's next generation, else none.
  std::optional<FamilyRunnerIdentity> attested(const FamilyRunnerStatus& status) override;
  // FamilyRunnerPairingException (DIFFERENT_FAMILY) when the runner offers no identity.
  FamilyRunnerIdentity prepareConnection(const std::string& accountId, const std::string& familyId) override;
  // Approves, activates, provisions and connects one runner installation; waits for a starting
  // host up to hostStartWait from the call.
  void allowFamily(const std::string& accountId, const FamilyRunnerIdentity& identity) override;
  // Has the backend begin the enrollment and returns the runner's checked challenge.
  std::string approveInstallation(const std::string& accountId, const FamilyRunnerIdentity& identity);
  RunnerAdoptionResult adoptApprovedReplacement(const std::string& accountId, const std::string& accessToken);
  // Puts the runner on the signed family list and seals the family space's keys of every epoch
  // so far to it, then tells the runner to trust the new head (best effort). Under writeLock and
  // with this device lent fresh. RunnerReplacedException when the family names another runner;
  // FamilySpacePausedException when the runner is listed but the family space is not ready yet;
  // IllegalArgumentError "no session" without an access token, before any runner command.
  void provisionFamily(const std::string& accountId, const FamilyRunnerIdentity& identity);

  // ---- Connection and sessions.
  // Saves the connection and offers the account on `connections`; whether the offer was taken.
  bool connect(const std::string& accountId, const FamilyRunnerIdentity& identity, const std::string& endpoint);
  // Runs block with a session of the saved, attested and current runner. "Runner connection
  // changed" when the saved connection was replaced meanwhile (the block's result is lost).
  void withClientSession(const std::string& accountId, const std::string& accessToken, const SessionBlock& block);
  template <class Fn>
  auto withClientSessionResult(const std::string& accountId, const std::string& accessToken, Fn&& fn)
      -> std::invoke_result_t<Fn, const runner::RunnerClientSession&>;
  FamilyRunnerStatus status(const std::string& accountId, const std::string& familyId) override;
  void forget(const std::string& accountId);
  std::optional<std::string> savedEndpoint(const std::string& accountId,
                                           const FamilyRunnerIdentity& identity) override;
  std::optional<std::int64_t> savedGeneration(const std::string& accountId);
  std::optional<runner::RunnerConnectionIdentity> savedCommandIdentity(const std::string& accountId,
                                                                       const std::optional<std::string>& familyId,
                                                                       const std::string& deviceKeyId);
  FamilyRunnerIdentity decodeIdentity(const std::string& value) const;
  // Account ids of stored or replaced connections; no replay, 8 untaken ids per subscriber.
  platform::Flow<std::string> connections() const { return connectionChanges_.asFlow(); }
  std::size_t connectionSubscribers() const { return connectionChanges_.subscriptionCount(); }

  // ---- The personal grant.
  std::optional<FamilyRunnerPersonalAccess> personalAccess(const std::string& accountId,
                                                           const FamilyRunnerIdentity& identity) override;
  bool personalAccessRevoked(const std::string& accountId, const std::string& familyId);
  FamilyRunnerPersonalAccess approvePersonal(const std::string& accountId, const FamilyRunnerPersonalAccess& preview,
                                             const std::string& accessToken) override;
  std::optional<FamilyRunnerPersonalAccess> revokePersonal(const std::string& accountId,
                                                           const FamilyRunnerIdentity& identity) override;
  runner::RunnerPersonalRecipient personalRecipient(const runner::RunnerClientSession& session) override;

  // ---- Shared with provisioning.
  // The "p_history" array: the space's keys of epochs 1 to epoch sealed to the permitted runner
  // recipient, kept on this device so that only new epochs are opened and resealed.
  platform::OrderedJson history(const FamilyDeviceIdentity& device, const std::string& spaceId, std::int64_t epoch,
                                const std::string& recipientKeyId, const SealPermit& permit);
  const std::shared_ptr<RunnerLists>& runnerLists() const noexcept { return runnerLists_; }

 private:
  void requireTrustedIdentity(const FamilyRunnerIdentity& identity);
  FamilyRunnerStatus requireCurrent(const std::string& accountId, const FamilyRunnerIdentity& identity);
  template <class Fn>
  auto writing(const std::string& accountId, Fn&& block) -> decltype(block());
  void waitingForHost(const platform::TimeMark& deadline, const std::function<void()>& block);
  void provisionListed(const std::string& accountId, const FamilyRunnerIdentity& identity,
                       const FamilyDeviceIdentity& device, const FamilyRunnerStatus& status);
  RunnerAdoptionResult adoptLocked(const std::string& accountId, const std::string& accessToken);
  FamilyRunnerPersonalAccess approvePersonalListed(const std::string& accountId, const FamilyDeviceIdentity& device,
                                                   const FamilyRunnerPersonalAccess& current,
                                                   const std::string& accessToken, bool alreadyApproved);
  platform::OrderedJson grantSet(const std::string& accountId, const FamilyRunnerIdentity& identity,
                                 const FamilyRunnerPersonalAccess& current, bool approve,
                                 const platform::OrderedJson& history, const SignedVersion& version);

  std::shared_ptr<IFamilyRunnerBackend> backend_;
  std::shared_ptr<IFamilyDeviceAccess> devices_;
  std::shared_ptr<lumar::ISecureStorage> storage_;
  std::shared_ptr<encryption::ICryptoBox> crypto_;
  std::shared_ptr<lumar::JsonCodec> json_;
  std::shared_ptr<IFamilyRunnerConnection> connection_;
  std::shared_ptr<RecipientListRepo> lists_;
  std::chrono::nanoseconds hostStartWait_;
  std::shared_ptr<const platform::MonotonicClock> clock_;
  std::shared_ptr<RunnerStatusCache> statusCache_;
  AccessToken accessToken_;

  SpaceKeyReads spaceKeys_;
  std::shared_ptr<CheckedRunnerReads> checkedReads_;
  std::shared_ptr<RunnerLists> runnerLists_;
  std::shared_ptr<RunnerPersonalRecipients> personalRecipients_;
  platform::MutableSharedStream<std::string> connectionChanges_{0, 8};
  platform::Mutex writeLock_;
  std::shared_ptr<RunnerConnectionStore> connectionStore_;
  std::unique_ptr<RunnerAdoptionOperations> adoptionOperations_;
  encryption::SpaceKeyEnvelopeCodec envelopeCodec_;
};

template <class Fn>
auto FamilyRunnerRepo::withClientSessionResult(const std::string& accountId, const std::string& accessToken, Fn&& fn)
    -> std::invoke_result_t<Fn, const runner::RunnerClientSession&> {
  using R = std::invoke_result_t<Fn, const runner::RunnerClientSession&>;
  if constexpr (std::is_void_v<R>) {
    withClientSession(accountId, accessToken, [&](const runner::RunnerClientSession& session) { fn(session); });
  } else {
    std::optional<R> result;
    withClientSession(accountId, accessToken,
                      [&](const runner::RunnerClientSession& session) { result.emplace(fn(session)); });
    return std::move(*result);
  }
}

}  // namespace vorla::family
