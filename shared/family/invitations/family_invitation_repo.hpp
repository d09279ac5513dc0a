#pragma once
// The one repository of family invitations. The inviter creates an invitation for an address
// (the record is stored in the personal space before the server is told, and never rolled
// back), shares its link again, has the family host e-mail it and cancels it (record, ended
// memory and row first, then the server); the rows join the server's listing with the local
// records and are published as InvitationsState. The invitee's side (preview, accept, waiting)
// and the refresh passes, which hand accepted invitations to the completion, live beside it
// (invitee_join.cpp, invitation_passes.cpp, invitation_completion.cpp).
//
// Locking: the pass mutex (one pass runner at a time, and `complete`) comes before the state
// mutex; runners never wait for it. The state mutex serialises every computation that reads or replaces `seen` and
// every change of the published state; under it a record read may borrow the device identity
// (state mutex, then the device identity lock). The record store's mutex is a leaf. Secrets
// (the link secret, the authentication secret, decoded copies) live in one operation and are
// zeroed on every way out; links are never logged.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/async/mutex.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/shared_cell.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/core/ordered_map.hpp"
#include "shared/account/status/account_refresh.hpp"
#include "shared/encryption/crypto_box.hpp"
#include "shared/encryption/protocol/recipient_list_author.hpp"
#include "shared/encryption/protocol/recipient_list_codec.hpp"
#include "shared/encryption/protocol/recipient_list_keys.hpp"
#include "shared/family/device/family_device_access.hpp"
#include "shared/family/family_repo.hpp"
#include "shared/family/family_state.hpp"
#include "shared/family/invitations/invitation_records.hpp"
#include "shared/family/invitations/invitation_values.hpp"
#include "shared/family/invitations/invitations_state.hpp"
#include "shared/family/lists/recipient_list_repo.hpp"
#include "shared/family/lists/seal_permit.hpp"
#include "shared/lumar/security/secure_storage.hpp"
#include "shared/model/account_access.hpp"
#include "shared/services/rpc/app_rpc.hpp"

namespace vorla::family {

// One entry of the server's invitation list.
struct ListedInvitation {
  std::string invitationId;
  std::string email;
  std::string state;
  std::string expiresAt;
  bool emailed = false;

  bool operator==(const ListedInvitation&) const = default;
};
BOOST_DESCRIBE_STRUCT(ListedInvitation, (), (invitationId, email, state, expiresAt, emailed))

struct SeenRow {
  ListedInvitation listed;
  std::optional<RecordSummary> record;

  bool operator==(const SeenRow&) const = default;
};
BOOST_DESCRIBE_STRUCT(SeenRow, (), (listed, record))

using SeenRows = platform::OrderedMap<std::string, SeenRow>;

// The last computed view of one account.
struct Seen {
  std::string accountId;
  std::string familyId;
  bool canInvite = false;
  bool paused = false;
  SeenRows rows;

  bool operator==(const Seen&) const = default;
};
BOOST_DESCRIBE_STRUCT(Seen, (), (accountId, familyId, canInvite, paused, rows))

struct RowsRead {
  SeenRows rows;
  platform::OrderedMap<std::string, std::optional<InvitationRecord>> accepted;
};

// The account's personal space id, looked up at most once per computation. No lock.
class PersonalSpaceOnce {
 public:
  explicit PersonalSpaceOnce(std::function<std::optional<std::string>()> source) : source_(std::move(source)) {}
  // IllegalStateError "Required value was null." when the source gives none.
  const std::string& get();

 private:
  std::function<std::optional<std::string>()> source_;
  std::optional<std::string> value_;
};

// What a completion run changed: the refreshed summary of every record it changed or found
// completed, and how many invitations it completed itself.
struct Completed {
  std::unordered_map<std::string, RecordSummary> summaries = std::unordered_map<std::string, RecordSummary>(8);
  std::int32_t count = 0;
};

// The invitation's authorization and the invitee's acceptance, both checked.
struct AcceptedEvidence {
  encryption::Authorization authorization;
  encryption::Acceptance acceptance;
};

// What the member add needs, in hand after the evidence, the invitee's chain and the delivery
// plan were checked.
struct MemberDelivery {
  FamilyView family;
  AcceptedEvidence evidence;
  platform::OrderedJson plan;
  std::vector<encryption::Recipient> recipients;
  SealPermit permit;
};

// Every reason to distrust an acceptance or the invitee's account: the record is marked failed.
class InviteeUnverifiedException : public platform::IllegalStateError {
 public:
  InviteeUnverifiedException() : IllegalStateError("Invitee account not verified") {}
};

// Completes accepted invitations on the inviter's side: checks the acceptance against the
// record's authorization and the invitee's account list from its genesis, signs and queues the
// member add, seals every key epoch of the family space to the invitee's recipients and submits
// both in one call; records success, failure, or a completion that landed on another device.
// No state and no lock of its own: the repository runs it under its pass mutex. Opened space
// keys live only while they are sealed and are wiped on every way out.
class InvitationCompletion {
 public:
  static constexpr std::int64_t WINDOW_MS = 604'800'000;
  static constexpr std::int64_t MAX_EPOCH = 4'096;

  // Everything it is built from, by name.
  struct Collaborators {
    std::shared_ptr<services::IAccountRpc> rpc;
    std::shared_ptr<RecipientListRepo> lists;
    std::shared_ptr<IFamilyDeviceAccess> devices;
    std::shared_ptr<encryption::ICryptoBox> crypto;
    // Borrowed: the codec, author and keys outlive this object.
    const encryption::RecipientListCodec* codec = nullptr;
    const encryption::RecipientListAuthor* author = nullptr;
    const encryption::ListSigningKeys* signingKeys = nullptr;
    std::shared_ptr<InvitationRecordStore> records;
    std::function<std::int64_t()> nowMs;
  };

  explicit InvitationCompletion(Collaborators collaborators);

  // Blocks. Tries every listing in state "accepted" (server order) whose record is open, not
  // flagged and younger than seven days; `accepted` holds the records a pass already read (a
  // value of none: no usable record). Failures other than the ones recorded end the run.
  Completed completeListed(const std::string& accountId, PersonalSpaceOnce& personal,
                           const std::vector<ListedInvitation>& listed,
                           const platform::OrderedMap<std::string, std::optional<InvitationRecord>>& accepted);

  // Blocks. Every epoch from 1 to `epoch` of the space sealed to every recipient, in that
  // order: {"key_id", "epoch", "kind", "ciphertext"} each. IllegalArgumentError "Failed
  // requirement." for an epoch outside 1 to 4,096.
  platform::OrderedJson seal(const FamilyDeviceIdentity& device, const std::string& spaceId, std::int64_t epoch,
                             const std::vector<encryption::Recipient>& recipients, const SealPermit& permit);

 private:
  bool completeRecording(const std::string& accountId, const std::string& personalSpaceId,
                         const InvitationRecord& record, std::unordered_map<std::string, RecordSummary>& summaries);
  bool completeOne(const std::string& accountId, const std::string& personalSpaceId, const InvitationRecord& record,
                   std::int32_t attempts);
  std::optional<AcceptedEvidence> acceptedEvidence(const std::string& accountId, const InvitationRecord& record);
  encryption::AccountChain inviteeChain(const std::string& accountId, const encryption::Acceptance& acceptance,
                                        const FamilyView& family);
  bool landedElsewhere(const std::string& accountId, const InvitationRecord& record);
  void markCompleted(const std::string& accountId, const std::string& personalSpaceId, const std::string& invitationId);
  bool addMember(const std::string& accountId, const std::string& personalSpaceId, const InvitationRecord& record,
                 MemberDelivery& delivery, std::int32_t attempts);
  // True when done; none when the family list moved and the completion starts again.
  std::optional<bool> memberAddStep(const FamilyDeviceIdentity& device, const std::string& accountId,
                                    const std::string& personalSpaceId, const InvitationRecord& record,
                                    MemberDelivery& delivery, std::int32_t attempts);

  std::shared_ptr<services::IAccountRpc> rpc_;
  std::shared_ptr<RecipientListRepo> lists_;
  std::shared_ptr<IFamilyDeviceAccess> devices_;
  std::shared_ptr<encryption::ICryptoBox> crypto_;
  const encryption::RecipientListCodec& codec_;
  const encryption::RecipientListAuthor& author_;
  const encryption::ListSigningKeys& signingKeys_;
  std::shared_ptr<InvitationRecordStore> records_;
  std::function<std::int64_t()> nowMs_;
};

// The invitee's side of joining: preview, accept with a signed acceptance kept in the keychain
// before the server sees it, and each wait check (resend, ask the host, adopt the family list
// once it names the account). No state and no lock of its own; every secret copy is wiped on
// every way out.
class InviteeJoinOperations {
 public:
  static constexpr const char* KEY_PREFIX = "invitation-accepted.";
  static constexpr std::int64_t WAIT_MS = 604'800'000;

  // The accepted invitation waited on; it holds the link secret and prints redacted.
  struct AcceptedInvitation {
    std::string invitationId;
    std::string familyId;
    // 64 lower-case hexadecimal digits.
    std::string secret;
    std::optional<encryption::ListBytes> acceptance;
    std::optional<std::string> inviterName;
    std::int64_t acceptedAtMs = 0;
    std::optional<bool> hosted;

    bool operator==(const AcceptedInvitation&) const = default;
    std::string toText() const { return "AcceptedInvitation(REDACTED)"; }
  };

  // Everything it is built from, by name.
  struct Collaborators {
    std::shared_ptr<services::IAccountRpc> rpc;
    std::shared_ptr<RecipientListRepo> lists;
    std::shared_ptr<encryption::ICryptoBox> crypto;
    // Borrowed: the codec, author and keys outlive this object.
    const encryption::RecipientListCodec* codec = nullptr;
    const encryption::RecipientListAuthor* author = nullptr;
    const encryption::ListSigningKeys* signingKeys = nullptr;
    const encryption::RecipientListKeys* listKeys = nullptr;
    std::shared_ptr<lumar::ISecureStorage> storage;
    std::shared_ptr<IFamilyRepo> familyRepo;
    std::shared_ptr<IInviteeHostJoin> hostJoin;
    std::function<std::int64_t()> nowMs;
  };

  explicit InviteeJoinOperations(Collaborators collaborators);

  // Each blocks.
  InvitationPreview preview(const std::string& accountId, const InvitationLink& link);
  void accept(const std::string& accountId, const InvitationLink& link, const InvitationPreview& preview);
  std::optional<InvitationWait> waiting(const std::string& accountId);
  void send(const std::string& accountId, const AcceptedInvitation& invitation);
  std::optional<AcceptedInvitation> readAccepted(const std::string& accountId);
  void writeAccepted(const std::string& accountId, const AcceptedInvitation& invitation);
  void forgetAccepted(const std::string& accountId);

 private:
  std::optional<platform::OrderedJson> invitationStatus(const std::string& accountId, const std::string& invitationId);
  bool resendAccepted(const std::string& accountId, const AcceptedInvitation& invitation);
  bool askHost(const std::string& accountId, const std::string& invitationId);
  std::optional<InvitationWait> adopt(const std::string& accountId, const AcceptedInvitation& invitation);
  void joined(const std::string& accountId);
  std::string keyOf(const std::string& accountId) const;
  // The invitation authentication secret of the link secret and the invitation id.
  platform::Bytes authSecret(const platform::Bytes& secret, const std::string& invitationId) const;

  std::shared_ptr<services::IAccountRpc> rpc_;
  std::shared_ptr<RecipientListRepo> lists_;
  std::shared_ptr<encryption::ICryptoBox> crypto_;
  const encryption::RecipientListCodec& codec_;
  const encryption::RecipientListAuthor& author_;
  const encryption::ListSigningKeys& signingKeys_;
  const encryption::RecipientListKeys& listKeys_;
  std::shared_ptr<lumar::ISecureStorage> storage_;
  std::shared_ptr<IFamilyRepo> familyRepo_;
  std::shared_ptr<IInviteeHostJoin> hostJoin_;
  std::function<std::int64_t()> nowMs_;
};

class FamilyInvitationRepo final : public IInvitationsRepo, public IInvitationJoinRepo {
 public:
  static constexpr std::string_view OP_MEMBER_ADD = "member_add";
  static constexpr std::int64_t DAY_MS = 86'400'000;
  static constexpr std::int64_t SEVEN_DAYS_MS = 604'800'000;

  using OpenSpace = std::function<std::optional<model::account_access::SpaceReady>()>;
  // The e-mail address the account is signed in with, when it is the one signed in.
  using OwnEmail = std::function<std::optional<std::string>(const std::string& accountId)>;
  using RowsTransform = std::function<SeenRows(const SeenRows&)>;

  // Everything it is built from, by name.
  struct Collaborators {
    std::shared_ptr<services::IAccountRpc> rpc;
    std::shared_ptr<RecipientListRepo> lists;
    std::shared_ptr<IFamilyDeviceAccess> devices;
    std::shared_ptr<lumar::ISecureStorage> storage;
    std::shared_ptr<encryption::ICryptoBox> crypto;
    std::shared_ptr<IInvitationRecords> records;
    std::function<std::int64_t()> nowMs;
    std::shared_ptr<IFamilyRepo> familyRepo;
    OpenSpace openSpace;
    std::shared_ptr<IInvitationEmailSender> emailSender;
    std::shared_ptr<IInviteeHostJoin> hostJoin;
    // None: no address counts as the inviter's own.
    OwnEmail ownEmail;
  };

  explicit FamilyInvitationRepo(Collaborators collaborators);

  // ---- the inviter's side ----
  platform::StateStream<InvitationsState> state() const override { return state_.asStateStream(); }
  bool canEmail(const std::string& accountId) override;
  void cancel(const std::string& accountId, const std::string& invitationId) override;
  CreatedInvitation create(const std::string& accountId, const std::string& email) override;
  InviteEmailResult sendEmail(const std::string& accountId, const std::string& invitationId) override;
  std::optional<std::string> shareLink(const std::string& accountId, const std::string& invitationId) override;

  // ---- the invitee's side ----
  bool isFamilyInvitation(const std::string& accountId, const std::string& familyId,
                          const std::string& invitationId) override;
  std::optional<std::string> memberFamily(const std::string& accountId) override;

  InviteAvailability availability(const std::string& accountId);
  std::optional<std::string> familyId(const std::string& accountId);

  // ---- rows and publishing ----
  // The account's rows, not published; neither `seen` nor the state changes.
  std::vector<InvitationRow> rows(const std::string& accountId);
  std::vector<ListedInvitation> listed(const std::string& accountId, const std::string& familyId);
  std::string personalSpace(const std::string& accountId);
  // The caller holds the state mutex (withStateLock).
  RowsRead withRecords(const std::string& accountId, const std::string& familyId,
                       const std::vector<ListedInvitation>& listed, PersonalSpaceOnce& personal, bool canInvite);
  static std::optional<InvitationRow> rowOf(const SeenRow& row, std::int64_t nowMs);
  static InvitationRow bareRow(const ListedInvitation& listed, InvitationRowState state);
  void edit(const std::string& accountId, const std::optional<std::string>& familyId, const RowsTransform& transform);
  static SeenRows editRow(const SeenRows& rows, const std::string& invitationId,
                          const std::function<SeenRow(const SeenRow&)>& change);
  // The caller holds the state mutex.
  void publishSeen();
  void publish(const InvitationsState& state);
  // Runs block with `seen` under the state mutex (released on every way out): the passes'
  // and the tests' door to the last computed view.
  void withStateLock(const std::function<void(std::optional<Seen>& seen)>& block);

  // ---- the invitee's join ----
  InvitationPreview preview(const std::string& accountId, const InvitationLink& link) override;
  void accept(const std::string& accountId, const InvitationLink& link, const InvitationPreview& preview) override;
  std::optional<InvitationWait> waiting(const std::string& accountId) override;

  // ---- refresh passes ----
  // Requests a pass for the account and runs pending passes; returns at once while another
  // task runs them (that runner serves the request).
  void refresh(const std::string& accountId) override;
  // Completes the account's accepted invitations now, waiting for a running pass; then serves
  // the refreshes requested meanwhile. 0 without a family.
  std::int32_t complete(const std::string& accountId);
  // Holds the account's passes back until its next refresh and clears what is kept for it.
  void forget(const std::string& accountId);
  // Called once by the wiring: refreshes on INVITATIONS and MEMBERSHIP changes.
  void followRefreshes(account::IAccountRefresh& refresh);
  // Called once by the wiring: one task in scope feeds membership changes of the same account.
  std::shared_ptr<platform::Job> followFamily(const platform::Scope& scope);
  void familyChanged(const FamilyMembership& membership);

  InviteeJoinOperations& join() { return join_; }
  InvitationCompletion& completion() { return completion_; }
  InvitationRecordStore& recordStore() { return *recordStore_; }

 private:
  std::shared_ptr<services::IAccountRpc> rpc_;
  std::shared_ptr<RecipientListRepo> lists_;
  std::shared_ptr<IFamilyDeviceAccess> devices_;
  std::shared_ptr<lumar::ISecureStorage> storage_;
  std::shared_ptr<encryption::ICryptoBox> crypto_;
  std::shared_ptr<IInvitationRecords> records_;
  std::function<std::int64_t()> nowMs_;
  std::shared_ptr<IFamilyRepo> familyRepo_;
  OpenSpace openSpace_;
  std::shared_ptr<IInvitationEmailSender> emailSender_;
  std::shared_ptr<IInviteeHostJoin> hostJoin_;
  OwnEmail ownEmail_;

  encryption::RecipientListCodec codec_;
  encryption::RecipientListAuthor author_;
  encryption::ListSigningKeys signingKeys_;
  encryption::RecipientListKeys listKeys_;
  std::shared_ptr<InvitationRecordStore> recordStore_;
  InvitationCompletion completion_;
  InviteeJoinOperations join_;
  platform::MutableStateStream<InvitationsState> state_;
  InvitationsStateStore stateStore_;
  platform::Mutex stateMutex_;
  platform::Mutex passMutex_;
  std::optional<Seen> seen_;

  // The pass bookkeeping: immutable values replaced by compare-and-set loops.
  using Counts = platform::OrderedMap<std::string, std::int64_t>;
  platform::SharedCell<const Counts> requested_{std::make_shared<const Counts>()};
  platform::SharedCell<const Counts> covered_{std::make_shared<const Counts>()};
  platform::SharedCell<const std::set<std::string>> forgotten_{std::make_shared<const std::set<std::string>>()};

  // What a pass hands to the completion.
  struct Completion {
    std::string familyId;
    std::vector<ListedInvitation> listed;
    platform::OrderedMap<std::string, std::optional<InvitationRecord>> accepted;
    std::shared_ptr<PersonalSpaceOnce> personal;
  };
  void runRequestedPasses();
  std::optional<std::pair<std::string, std::int64_t>> nextRequested() const;
  void coveredPass(const std::string& accountId, std::int64_t count);
  void pass(const std::string& accountId);
  std::optional<Completion> show(const std::string& accountId);
  void restore(const std::string& accountId);
  void applyCompletion(const std::string& accountId, const std::string& familyId, const Completed& completed);
  InvitationsState clearedState(const std::optional<std::string>& accountId) const;
};

}  // namespace vorla::family
