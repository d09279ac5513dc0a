#pragma once
// The runner's place on this device's verified recipient lists: the runner anchors exactly the
// heads this device verified (waiting for a runner that lags, failing on one that disagrees),
// proves its enrollment for the family list, and is set on the family list by a signed version
// kept as a pending list operation until the backend accepts it or the list overtakes it.
//
// None of the classes here keeps state or takes a lock: all list state lives in the recipient
// list repository. Every operation but listHead and session blocks; the waits run on the
// calling task's clock and end with its cancellation.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/json/json.hpp"
#include "shared/encryption/crypto_box.hpp"
#include "shared/encryption/protocol/recipient_list_author.hpp"
#include "shared/encryption/protocol/recipient_list_codec.hpp"
#include "shared/encryption/protocol/recipient_list_keys.hpp"
#include "shared/family/device/family_device_access.hpp"
#include "shared/family/lists/recipient_list_repo.hpp"
#include "shared/family/runner_connection/verified_runner_connection.hpp"
#include "shared/runner/client/runner_client.hpp"

namespace vorla::family {

class RunnerLists {
 public:
  static constexpr std::chrono::milliseconds TRUST_RETRY_DELAY{1000};
  static constexpr int TRUST_UNAVAILABLE_ATTEMPTS = 10;
  static constexpr int TRUST_CATCH_UP_ATTEMPTS = 30;
  static constexpr const char* RUNNER_SET_OP = "runner_set";

  RunnerLists(std::shared_ptr<RecipientListRepo> lists, std::shared_ptr<encryption::ICryptoBox> crypto,
              std::shared_ptr<IFamilyRunnerConnection> connection);

  const std::shared_ptr<RecipientListRepo>& lists() const noexcept { return lists_; }

  // The account's own view and its view of the family, both verified and CURRENT.
  // ListUnverifiedException for no family view or another family's (before any sync state is
  // looked at), for an own view without a latest version or a family view without a list;
  // the sync states' own exceptions otherwise.
  std::pair<OwnAccountView, FamilyView> views(const std::string& accountId, const std::string& familyId);
  // Sends [own head, family head] until the runner anchors exactly the family head: a runner
  // reporting one of the family's recent heads is asked again up to 30 passes, 1000 ms apart.
  // UNANCHORED: ListUnverifiedException; CONFLICT, other family heads or still lagging:
  // ListConflictException (FAMILY).
  void trust(const runner::RunnerClientSession& session, const OwnAccountView& own, const FamilyView& family);
  // One trust command, repeated up to 10 times 1000 ms apart while the runner is unavailable.
  runner::RunnerTrust trustLoaded(const runner::RunnerClientSession& session,
                                  const std::vector<runner::RunnerListHead>& heads);
  static runner::RunnerListHead listHead(encryption::ListKind kind, const ListBytes& listId, const Head& head);
  // The runner's enrollment proof for the family list, which must name the identity exactly
  // (else RunnerProofMismatchException).
  runner::RunnerProof proof(const std::string& accountId, const runner::RunnerClientSession& session,
                            const FamilyRunnerIdentity& identity, const FamilyView& family);
  runner::RunnerProof runnerProof(const runner::RunnerClientSession& session, std::int64_t incarnation,
                                  const ListBytes& genesisHash);
  // The next family version setting the runner of the proof: the pending one while it still
  // extends the head with the same entry, else a newly signed one, verified and kept pending.
  SignedVersion runnerSet(const std::string& accountId, const std::string& deviceKeyId,
                          const platform::Bytes& deviceSeed, const FamilyView& family, const runner::RunnerProof& proof);
  // Drops the pending runner-set versions the family list has reached or left behind.
  void settle(const std::string& accountId, const FamilyView& family);
  FamilyView commit(const std::string& accountId, const FamilyView& family, const SignedVersion& version,
                    const ListReceipt& receipt);

  static RunnerEntry entryOf(const runner::RunnerProof& proof);

 private:
  std::shared_ptr<RecipientListRepo> lists_;
  std::shared_ptr<IFamilyRunnerConnection> connection_;
  encryption::RecipientListCodec codec_;
  encryption::RecipientListAuthor author_;
  encryption::ListSigningKeys signingKeys_;
};

// The anchor the runner client holds: on UNANCHORED it re-reads the lists and trusts again.
class RunnerListAnchor final : public runner::IRunnerAnchor {
 public:
  explicit RunnerListAnchor(std::shared_ptr<RunnerLists> runnerLists) : runnerLists_(std::move(runnerLists)) {}
  void present(const runner::RunnerClientSession& session) override;

 private:
  std::shared_ptr<RunnerLists> runnerLists_;
};

class RunnerPersonalRecipients {
 public:
  RunnerPersonalRecipients(std::shared_ptr<IFamilyRunnerConnection> connection,
                           std::shared_ptr<RunnerLists> runnerLists)
      : connection_(std::move(connection)), runnerLists_(std::move(runnerLists)) {}

  // The session for the identity's runner at the connection's endpoint; holds a copy of the
  // device seed and the token. Fails only on a malformed encryption key.
  runner::RunnerClientSession session(const std::string& accountId, const FamilyRunnerIdentity& identity,
                                      const FamilyDeviceIdentity& device, const std::string& accessToken) const;
  // PROTOCOL becomes RunnerNeedsUpdateException; no retry.
  runner::RunnerPersonalRecipientProof recipientProof(const runner::RunnerClientSession& session,
                                                      std::int64_t incarnation);
  // From the proof for the latest own version (ListUnverifiedException without one); no field
  // of the proof is compared here.
  runner::RunnerPersonalRecipient personalRecipient(const runner::RunnerClientSession& session);

 private:
  std::shared_ptr<IFamilyRunnerConnection> connection_;
  std::shared_ptr<RunnerLists> runnerLists_;
};

}  // namespace vorla::family
