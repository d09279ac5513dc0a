#pragma once
// Notices of recipient-list changes the user should hear about, kept per account in one small
// JSON record of the secure storage: at most 200 plus the family starts, for 30 days. Every
// changing operation of one account runs under that account's lock, so overlapping writers
// never lose a notice.

#include <boost/describe.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/async/keyed_mutex.hpp"
#include "shared/encryption/protocol/list_state.hpp"
#include "shared/lumar/security/secure_storage.hpp"

namespace vorla::family {

enum class NoticeChange {
  DEVICE_ADD,
  DEVICE_REMOVE,
  RECOVERY_SET,
  RUNNER_PERSONAL_SET,
  RUNNER_PERSONAL_REMOVE,
  MEMBER_ADD,
  MEMBER_REMOVE,
  MEMBER_REACCEPT,
  RUNNER_SET,
  RUNNER_REPLACE,
  RUNNER_REMOVE,
  FAMILY_ADOPTED,
  FAMILY_RESTORED,
  FAMILY_STARTED,
  FAMILY_RESTARTED,
  AGENT_LINK_ADD,
  AGENT_LINK_UPDATE,
  AGENT_LINK_REMOVE,
  CLEARED,
  CONFLICT_PERSONAL,
  CONFLICT_FAMILY,
  RECIPIENTS_UNVERIFIED,
};
BOOST_DESCRIBE_ENUM(NoticeChange, DEVICE_ADD, DEVICE_REMOVE, RECOVERY_SET, RUNNER_PERSONAL_SET, RUNNER_PERSONAL_REMOVE,
                    MEMBER_ADD, MEMBER_REMOVE, MEMBER_REACCEPT, RUNNER_SET, RUNNER_REPLACE, RUNNER_REMOVE,
                    FAMILY_ADOPTED, FAMILY_RESTORED, FAMILY_STARTED, FAMILY_RESTARTED, AGENT_LINK_ADD,
                    AGENT_LINK_UPDATE, AGENT_LINK_REMOVE, CLEARED, CONFLICT_PERSONAL, CONFLICT_FAMILY,
                    RECIPIENTS_UNVERIFIED)

// The stored name: the entry's name in lower case ("device_add").
std::string wireName(NoticeChange change);
std::optional<NoticeChange> noticeChangeOf(std::string_view wireName);

struct RecipientNotice {
  std::string id;
  NoticeChange change = NoticeChange::DEVICE_ADD;
  std::optional<std::int32_t> listKind;
  std::optional<std::string> listId;
  std::optional<std::int64_t> incarnation;
  std::optional<std::int64_t> seq;
  std::optional<std::string> subjectAccount;
  std::optional<std::string> subjectKeyId;
  std::optional<std::string> signerAccount;
  std::optional<std::string> signerKeyId;
  std::optional<std::string> inviterAccount;
  bool signedWithRecovery = false;
  std::optional<std::int32_t> agentSpaces;
  // When this device recorded it; 0 while unknown.
  std::int64_t observedAtMs = 0;
  bool seen = false;
  bool toasted = false;

  // Goes into the list only and never asks the account for attention: a family start, or a
  // recovery key set on another account.
  bool logOnlyFor(const std::string& accountId) const;
  bool operator==(const RecipientNotice&) const = default;
};
BOOST_DESCRIBE_STRUCT(RecipientNotice, (),
                      (id, change, listKind, listId, incarnation, seq, subjectAccount, subjectKeyId, signerAccount,
                       signerKeyId, inviterAccount, signedWithRecovery, agentSpaces, observedAtMs, seen, toasted))

// The notice about a list version: id "<kind code>:<list id>:<incarnation>:<seq>".
RecipientNotice noticeFor(const encryption::Body& version, NoticeChange change);
// The notice about an event its producer keys: id "<wire name>:<key>".
RecipientNotice listNotice(NoticeChange change, const std::string& key);

class RecipientNoticeStore {
 public:
  static constexpr std::int64_t FORMAT = 1;
  static constexpr std::size_t MAX_ENTRIES = 200;
  static constexpr std::int64_t RETENTION_MS = 2592000000LL;
  static constexpr std::int32_t TOASTS_PER_FOREGROUND = 3;
  static constexpr std::int64_t UNKNOWN_TIME = 0;

  using NowMs = std::function<std::int64_t()>;

  // `nowMs` null: the system's wall clock.
  explicit RecipientNoticeStore(std::shared_ptr<lumar::ISecureStorage> storage, NowMs nowMs = nullptr);

  // Every operation blocks; account ids must be canonical ("Failed requirement.").
  // Newest first.
  std::vector<RecipientNotice> all(const std::string& accountId);
  // Adds the notices whose ids are not stored yet, observed at `observedAtMs` (else now).
  void put(const std::string& accountId, const std::vector<RecipientNotice>& notices,
           std::optional<std::int64_t> observedAtMs = std::nullopt);
  // Dates an undated family start with `startedAtMs` (asked without holding the lock).
  bool dateFamilyStart(const std::string& accountId, const std::string& noticeId,
                       const std::function<std::optional<std::int64_t>()>& startedAtMs);
  void dropFamilyStart(const std::string& accountId, const std::string& listId);
  void markAllSeen(const std::string& accountId);
  // The oldest `limit` pending notices and how many more were pending; all of them are toasted.
  std::pair<std::vector<RecipientNotice>, std::int32_t> takeToasts(const std::string& accountId, std::int32_t limit);
  void forget(const std::string& accountId);

 private:
  std::string key(const std::string& accountId) const;
  std::vector<RecipientNotice> read(const std::string& key);
  // Ages out and caps (family starts exempt), then writes newest first.
  void write(const std::string& key, std::vector<RecipientNotice> notices);
  template <class F>
  auto locked(const std::string& key, F&& block) -> decltype(block());

  std::shared_ptr<lumar::ISecureStorage> storage_;
  NowMs nowMs_;
  platform::KeyedMutex<std::string> locks_;
};

}  // namespace vorla::family
