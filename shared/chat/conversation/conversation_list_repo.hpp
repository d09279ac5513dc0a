#pragma once
// The conversation list of the signed-in account: the conversations of its personal space and,
// while it belongs to a family that is not held back, of the family space. All list state is
// one immutable snapshot (Projection) in one state stream; rows, the syncing flag and the
// listing derive from it and from the account access state. Shown is the live account's list
// or, while the access is not evaluated yet, the list kept on this device for the kept owner.
//
// Owners are the account access repository's shared state objects: "the same owner" is
// pointer identity, "equal" is value equality. Lock order: mutationMutex, readMutex,
// stateMutex; stateMutex is never held across a backend call, the unlock wait or a cache read.

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/async/flow.hpp"
#include "platform/async/mutex.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/core/ordered_map.hpp"
#include "platform/core/shared_vector.hpp"
#include "shared/account/access/account_access_repo.hpp"
#include "shared/chat/conversation/conversation_service.hpp"
#include "shared/chat/conversation/listed_conversations.hpp"
#include "shared/runner/conversation_records.hpp"
#include "shared/space/authority_events.hpp"
#include "shared/space/conversation_cache.hpp"
#include "shared/space/conversation_delete_receipt.hpp"
#include "shared/space/history_access.hpp"
#include "shared/space/own_writes.hpp"
#include "shared/space/space_conversation_entry.hpp"
#include "shared/space/space_conversations_interface.hpp"

namespace vorla::family {
struct FamilyMembership;
}

namespace vorla::chat {

using OwnerPtr = account::AccountAccessStatePtr;

class ConversationListRepo final : public IConversationListRepo {
 public:
  using Row = model::dto::ConversationListRow;
  using Entry = space::SpaceConversationEntry;
  // Space id to conversation id to the revisions the backend lists.
  using ListedRevisions =
      platform::OrderedMap<std::string, platform::OrderedMap<std::string, space::ConversationRevisions>>;
  // Space id to conversation ids, each list in code-unit order.
  using SpaceIds = platform::OrderedMap<std::string, std::vector<std::string>>;

  // A deletion on this device that can still be undone.
  struct Deleted {
    std::optional<space::ConversationDeleteReceipt> receipt;  // absent while the delete runs
    Entry entry;
    std::int64_t undoUntil = 0;
    bool operator==(const Deleted&) const = default;
  };

  // The list state. Equality compares owners by value; "the same owner" rules compare pointers.
  // The entries are shared between snapshots: a change to one entry makes a snapshot that holds
  // the very same objects for all the others.
  struct Projection {
    OwnerPtr owner;
    std::optional<space::ConversationHistoryAccess> access;
    platform::SharedVector<Entry> entries;
    std::map<std::string, Deleted> deleted;
    std::int64_t revision = 0;
    bool confirmed = false;
    bool kept = false;
    bool settled = false;
    bool listRead = false;
    bool familyHeld = false;

    bool operator==(const Projection& other) const;
    std::string toText() const;
  };

  // The runner's latest turn of a conversation.
  struct Turn {
    std::string authorId;
    runner::RunnerTurnStatus status;
  };

  // Everything it is built from, by name.
  struct Collaborators {
    std::shared_ptr<space::ISpaceConversations> backend;
    platform::StateStream<OwnerPtr> owner;
    platform::Scope scope{std::shared_ptr<platform::Job>()};
    std::function<void()> onRefreshFailure;
    std::function<std::int64_t()> nowMillis;
    std::shared_ptr<space::IConversationCache> cache;
    std::shared_ptr<space::IConversationHistory> history;
    std::function<void(std::exception_ptr)> onCacheFailure;
    platform::StateStream<OwnerPtr> keptOwner;
    std::function<void()> awaitUnlock;
  };

  // `owner`: the live access state (never null). `keptOwner`: a SpaceReady state kept on this
  // device, or null. `awaitUnlock` returns once the access no longer waits for an unlock.
  // `nowMillis` empty: the system clock.
  explicit ConversationListRepo(Collaborators collaborators);
  ~ConversationListRepo() override;

  platform::StateStream<platform::SharedVector<Row>> conversations() const override { return conversations_; }
  platform::StateStream<bool> isSyncing() const override { return isSyncing_; }
  platform::StateStream<Projection> projection() const { return projection_.asStateStream(); }
  // Each observer computes its own listing; absent while no list is shown.
  platform::Flow<std::optional<ListedConversations>> listed() const;

  // The list's writes and deletions. Each holds mutationMutex throughout and acts for the owner
  // that was live when it began; a replaced owner ends it with CancellationError
  // "Conversation owner changed", leaving the new owner's list alone.
  std::string createConversation(bool shared, const std::optional<std::string>& conversationId) override;
  void deleteConversation(const std::string& conversationId) override;
  void finalizeExpiredDeletes() override;
  void renameConversation(const std::string& conversationId, const std::string& name) override;
  void setConversationPinned(const std::string& conversationId, bool pinned) override;
  void titleRegenerated(const std::string& conversationId, const std::string& title) override;
  void undoDeleteConversation(const std::string& conversationId) override;
  // A title stored with the conversation by the chat side: applied to the list of `current`
  // (only while it is the live state) in a task of the repository's scope; writes nothing to
  // the backend.
  std::shared_ptr<platform::Job> titleSaved(OwnerPtr current, const std::string& conversationId,
                                            const std::string& title);

  // Rows and reads.
  static std::vector<Row> rows(const Projection& snapshot);
  // Shares the rows it takes.
  static platform::SharedVector<Row> page(const platform::SharedVector<Row>& rows, std::int32_t limit);
  platform::Flow<platform::SharedVector<Row>> observeConversationPage(std::int32_t limit) const override;
  std::vector<Row> fetchConversations() override;
  std::int64_t readMark();
  std::vector<Row> fetchConversationsUnlessReadSince(std::int64_t mark);

  // Reads from the backend following the space watcher.
  void authorityChanged(const space::AuthorityEvent& event);
  void refreshIfBehind(const ListedRevisions& listed);
  static SpaceIds changedIds(const platform::SharedVector<Entry>& held, const ListedRevisions& listed,
                             const std::map<std::string, Deleted>& deleted);

  // Inputs from the rest of the application.
  std::optional<space::WatchedSpace> watchedSpaces() const;
  // The kept owner the list was built with, for others that show kept data while the access
  // is not evaluated yet.
  platform::StateStream<OwnerPtr> keptOwners() const { return keptOwner_; }
  void ownWrite(const std::string& accountId, const space::OwnWrite& write);
  std::shared_ptr<platform::Job> followFamily(platform::Flow<family::FamilyMembership> membership);
  void familyChanged(const std::string& accountId, const std::optional<std::string>& familyId, bool held);
  space::ConversationHistoryAccess sessionAccess();
  void conversationUpdated(OwnerPtr current, const std::string& conversationId,
                           std::optional<std::int64_t> lastActivityAtMs, std::optional<std::int64_t> revision,
                           std::optional<Turn> turn);

 private:
  // Owners and the first load.
  void followOwner(const OwnerPtr& shown);
  void showKept(const OwnerPtr& kept);
  void refresh(const OwnerPtr& owner);
  Projection projectionFor(const OwnerPtr& owner);
  OwnerPtr requireSpaceReady() const;
  void requireOwner(const OwnerPtr& owner) const;
  void requireListAccess(const OwnerPtr& owner, const space::ConversationHistoryAccess& access) const;
  static Projection replacingEntry(const Projection& snapshot, const Entry& entry);
  // `entries` as the next entries of `snapshot`, each unchanged one the very same object as before.
  static platform::SharedVector<Entry> sharingHeld(const Projection& snapshot, std::vector<Entry> entries);
  void cached(const std::function<void()>& step);
  void persist(const Projection& snapshot);
  // The place in `entries` of the one entry of `conversationId`; none when it is not listed or
  // listed more than once. Under stateMutex_.
  std::optional<std::size_t> placeOf(const platform::SharedVector<Entry>& entries, const std::string& conversationId);

  // The steps every write goes through.
  OwnerPtr beginMutation();
  std::pair<space::ConversationHistoryAccess, Entry> entry(const OwnerPtr& owner, const std::string& conversationId);
  void finish(const OwnerPtr& owner, const std::function<Projection(const Projection&)>& transform);
  void forgetConfirmedAccess(const OwnerPtr& owner);
  // Applies `transform` to each listed entry of the conversation.
  void finishEntries(const OwnerPtr& owner, const std::string& conversationId,
                     const std::function<Entry(const Entry&)>& transform);

  // Reads.
  std::vector<Row> readLocked(const OwnerPtr& owner);
  bool readChangedLocked(const OwnerPtr& owner, const Projection& start, const space::ConversationHistoryAccess& access,
                         const SpaceIds& changed);
  void readLabelsLocked(const OwnerPtr& owner, const space::ConversationHistoryAccess& access, const SpaceIds& stale);

  // History backfill.
  void backfill(const OwnerPtr& owner);
  void backfillConversation(space::IConversationHistory& history, const space::ConversationHistoryAccess& access,
                            const Entry& entry, const OwnerPtr& owner);
  static bool holdsWholeConversation(space::IConversationHistory& history,
                                     const space::ConversationHistoryAccess& access, const Entry& entry);

  std::shared_ptr<space::ISpaceConversations> backend_;
  platform::StateStream<OwnerPtr> owner_;
  platform::Scope scope_;
  std::function<void()> onRefreshFailure_;
  std::function<std::int64_t()> nowMillis_;
  std::shared_ptr<space::IConversationCache> cache_;
  std::shared_ptr<space::IConversationHistory> history_;
  std::function<void(std::exception_ptr)> onCacheFailure_;
  platform::StateStream<OwnerPtr> keptOwner_;
  std::function<void()> awaitUnlock_;

  platform::MutableStateStream<Projection> projection_;
  platform::Mutex stateMutex_;
  platform::Mutex mutationMutex_;
  platform::Mutex readMutex_;
  std::int64_t readSerial_ = 0;
  std::optional<std::pair<OwnerPtr, std::int64_t>> lastRead_;
  std::atomic<std::int64_t> authorityEpoch_{0};
  std::int64_t readAuthorityEpoch_ = 0;
  // The places by conversation id of the entries last looked up in (the ids viewed in them),
  // kListedTwice for an id listed more than once. Under stateMutex_.
  static constexpr std::size_t kListedTwice = static_cast<std::size_t>(-1);
  platform::SharedVector<Entry> indexedEntries_;
  std::unordered_map<std::string_view, std::size_t> placeById_;

  platform::Flow<OwnerPtr> shownOwner_;
  platform::StateStream<platform::SharedVector<Row>> conversations_;
  platform::StateStream<bool> isSyncing_;
};

// The shown owner for the live access value and the kept owner (null: nothing).
OwnerPtr shownOwnerOf(const OwnerPtr& live, const OwnerPtr& kept);
// Whether `snapshot` belongs to the shown owner `shown` (null never has one).
bool belongsTo(const ConversationListRepo::Projection& snapshot, const OwnerPtr& shown, const OwnerPtr& kept);

}  // namespace vorla::chat
