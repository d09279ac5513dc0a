#pragma once
// The unsent drafts of the signed-in account: in memory per slot key, bounded (50 drafts, each
// of any length the composer holds), stored in the account's space cache one write delay after
// the first change of a batch (at once when the scope ends first: a change made just before the
// quit is kept), and dropped for conversations that left the fully loaded list.
// `put` and `draft` never block and never fail: typing calls them on every keystroke.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/async/flow.hpp"
#include "platform/async/mutex.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/account/access/account_access_repo.hpp"
#include "shared/chat/conversation/listed_conversations.hpp"
#include "shared/chat/drafts/chat_drafts.hpp"

namespace vorla::chat {

using DraftOwner = model::account_access::SpaceReady;

// An insertion-ordered map from slot key to draft that is cheap to copy: the drafts are shared,
// never changed in place. A replaced key keeps its place. Equal by value.
class DraftEntries {
 public:
  using Entry = std::pair<std::string, std::shared_ptr<const ChatDraft>>;

  const ChatDraft* find(const std::string& key) const;
  // A copy with the key set (kept in place when present, else appended) or removed.
  DraftEntries with(const std::string& key, std::shared_ptr<const ChatDraft> draft) const;
  DraftEntries without(const std::string& key) const;

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const std::vector<Entry>& entries() const { return entries_; }
  ChatDraftMap toMap() const;
  static DraftEntries of(const ChatDraftMap& drafts);
  // More than `limit` entries: the newest `limit` by `updatedAt`, a stable sort (equal times
  // keep the map's order); otherwise unchanged.
  DraftEntries bounded(std::size_t limit) const;

  bool operator==(const DraftEntries& other) const;
  std::string toText() const;

 private:
  std::vector<Entry> entries_;
};

class IChatDraftRepo {
 public:
  virtual ~IChatDraftRepo() = default;
  // The open session's owner while it belongs to the current access.
  virtual std::optional<DraftOwner> openOwner() const = 0;
  // The owner whose drafts were last loaded.
  virtual platform::StateStream<std::optional<DraftOwner>> owner() const = 0;
  // Blocks until `owner` is absent or equals the current access.
  virtual void awaitAgreement() = 0;
  virtual std::optional<ChatDraft> draft(const DraftOwner& owner, const ChatDraftSlot& slot) const = 0;
  // Absent or an empty text clears the slot.
  virtual void put(const DraftOwner& owner, const ChatDraftSlot& slot, const std::optional<ChatDraft>& draft) = 0;
};

class ChatDraftRepo final : public IChatDraftRepo {
 public:
  static constexpr std::size_t MAX_DRAFTS = 50;
  static constexpr std::chrono::milliseconds WRITE_DELAY{500};

  struct Session {
    DraftOwner owner;
    DraftEntries drafts;
    std::int64_t revision = 0;

    bool operator==(const Session&) const = default;
    std::string toText() const;
  };

  struct Listing {
    DraftOwner owner;
    std::set<std::string> seen;
    std::optional<std::set<std::string>> listed;

    bool operator==(const Listing&) const = default;
    std::string toText() const;
  };

  using NowMillis = std::function<std::int64_t()>;

  // Starts the access and list followers in `scope`; they run as long as it.
  ChatDraftRepo(std::shared_ptr<IChatDraftStore> store, platform::StateStream<account::AccountAccessStatePtr> access,
                platform::Flow<ListedConversations> conversations, platform::Scope scope, NowMillis nowMillis = nullptr,
                std::chrono::milliseconds writeDelay = WRITE_DELAY);

  std::optional<DraftOwner> openOwner() const override;
  platform::StateStream<std::optional<DraftOwner>> owner() const override { return owner_.asStateStream(); }
  void awaitAgreement() override;
  std::optional<ChatDraft> draft(const DraftOwner& owner, const ChatDraftSlot& slot) const override;
  void put(const DraftOwner& owner, const ChatDraftSlot& slot, const std::optional<ChatDraft>& draft) override;

  // The open session, whatever the access (for tests and the benchmark).
  std::shared_ptr<const Session> session() const { return session_.value(); }
  platform::StateStream<std::shared_ptr<const Session>> sessions() const { return session_.asStateStream(); }

 private:
  using SessionPtr = std::shared_ptr<const Session>;

  SessionPtr currentSession() const;
  void open(const DraftOwner& owner);
  void list(const ListedConversations& listed);
  void prune();
  void scheduleWrite();
  void write();

  std::shared_ptr<IChatDraftStore> store_;
  platform::StateStream<account::AccountAccessStatePtr> access_;
  platform::Scope scope_;
  NowMillis nowMillis_;
  std::chrono::milliseconds writeDelay_;
  // Compared by identity: every change is a new immutable session.
  platform::MutableStateStream<SessionPtr> session_{nullptr, [](const SessionPtr& a, const SessionPtr& b) { return a == b; }};
  platform::MutableStateStream<std::optional<Listing>> listing_{std::nullopt};
  platform::MutableStateStream<std::optional<DraftOwner>> owner_{std::nullopt};
  std::atomic<bool> writeScheduled_{false};
  platform::Mutex writeMutex_;
  platform::MutableStateStream<std::optional<std::pair<DraftOwner, std::int64_t>>> lastWritten_{std::nullopt};
};

}  // namespace vorla::chat
