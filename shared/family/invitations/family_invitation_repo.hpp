#pragma once
// The one repository of family invitations. The inviter creates an invitation for an address
// (the record is stored in the personal space before the server is told, and never rolled
// back), shares its link again, has the family host e-mail it and cancels it (record, ended
// memory and row first, then the server); the rows join the server's listing with the local
// records and are published as InvitationsState. The invitee's side (preview, accept, waiting)
// and the refresh passes belong to the completion and join code and fail as unsupported here.
//
// Locking: the state mutex serialises every computation that reads or replaces `seen` and
// every change of the published state; under it a record read may borrow the device identity
// (state mutex, then the device identity lock). The record store's mutex is a leaf. Secrets
// (the link secret, the authentication secret, decoded copies) live in one operation and are
// zeroed on every way out; links are never logged.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/mutex.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/core/ordered_map.hpp"
#include "shared/encryption/crypto_box.hpp"
#include "shared/encryption/protocol/recipient_list_author.hpp"
#include "shared/encryption/protocol/recipient_list_codec.hpp"
#include "shared/encryption/protocol/recipient_list_keys.hpp"
#include "shared/family/device/family_device_access.hpp"
#include "shared/family/family_repo.hpp"
#include "shared/family/invitations/invitation_records.hpp"
#include "shared/family/invitations/invitation_values.hpp"
#include "shared/family/invitations/invitations_state.hpp"
#include "shared/family/lists/recipient_list_repo.hpp"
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

// Declared for the completion of accepted invitations; it builds over these.
class InvitationCompletion {
 public:
  InvitationCompletion(std::shared_ptr<services::IAccountRpc> rpc, std::shared_ptr<RecipientListRepo> lists,
                       std::shared_ptr<IFamilyDeviceAccess> devices, std::shared_ptr<encryption::ICryptoBox> crypto,
                       const encryption::RecipientListCodec& codec, const encryption::RecipientListAuthor& author,
                       const encryption::ListSigningKeys& signingKeys, std::shared_ptr<InvitationRecordStore> records,
                       std::function<std::int64_t()> nowMs);

 private:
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

// Declared for the invitee's join; it builds over these.
class InviteeJoinOperations {
 public:
  InviteeJoinOperations(std::shared_ptr<services::IAccountRpc> rpc, std::shared_ptr<RecipientListRepo> lists,
                        std::shared_ptr<encryption::ICryptoBox> crypto, const encryption::RecipientListCodec& codec,
                        const encryption::RecipientListAuthor& author, const encryption::ListSigningKeys& signingKeys,
                        const encryption::RecipientListKeys& listKeys, std::shared_ptr<lumar::ISecureStorage> storage,
                        std::shared_ptr<IFamilyRepo> familyRepo, std::shared_ptr<IInviteeHostJoin> hostJoin,
                        std::function<std::int64_t()> nowMs);

 private:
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
  using RowsTransform = std::function<SeenRows(const SeenRows&)>;

  FamilyInvitationRepo(std::shared_ptr<services::IAccountRpc> rpc, std::shared_ptr<RecipientListRepo> lists,
                       std::shared_ptr<IFamilyDeviceAccess> devices, std::shared_ptr<lumar::ISecureStorage> storage,
                       std::shared_ptr<encryption::ICryptoBox> crypto, std::shared_ptr<IInvitationRecords> records,
                       std::function<std::int64_t()> nowMs, std::shared_ptr<IFamilyRepo> familyRepo, OpenSpace openSpace,
                       std::shared_ptr<IInvitationEmailSender> emailSender, std::shared_ptr<IInviteeHostJoin> hostJoin);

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

  // ---- the completion's and the join's (not part of the inviter's build) ----
  InvitationPreview preview(const std::string& accountId, const InvitationLink& link) override;
  void accept(const std::string& accountId, const InvitationLink& link, const InvitationPreview& preview) override;
  std::optional<InvitationWait> waiting(const std::string& accountId) override;
  void refresh(const std::string& accountId) override;
  void complete(const std::string& accountId);
  void forget(const std::string& accountId);
  void followRefreshes();
  void followFamily();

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
};

}  // namespace vorla::family
