#pragma once
// The signed-in account's read markers: its read-state document, published as `state` with
// this device's marks applied at once, and saved after a delay by one merge-and-write that
// takes in whatever the account's other devices stored meanwhile (a conditional write: when
// another device wrote first, the next attempt merges into its record).
//
// `markSeen` never blocks: it only updates the two state streams and signals the save loop.
// `mutex` serialises account switches and saves; `current` and `pending` always belong to
// `heldAccountId` and are cleared, under it, whenever the held account changes.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/async/channel.hpp"
#include "platform/async/mutex.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/account/access/account_access_repo.hpp"
#include "shared/chat/conversation/conversation_read_doc.hpp"

namespace vorla::account {
class IAccountRefresh;
}

namespace vorla::chat {

class IConversationReadRepo {
 public:
  virtual ~IConversationReadRepo() = default;
  // The account's document with this device's marks; absent while none is known.
  virtual platform::StateStream<std::optional<ConversationReadDoc>> state() const = 0;
  // Never blocks. The user has seen the conversation up to revision.
  virtual void markSeen(const std::string& conversationId, std::int64_t revision) = 0;
};

class ConversationReadRepo final : public IConversationReadRepo {
 public:
  using Ready = model::account_access::SpaceReady;

  // Saves run in tasks of a child of `scope`, which the destructor cancels and awaits.
  // `onFailure` hears of a save that failed three times in a row; `now` is the wall clock in
  // milliseconds (empty: the system clock).
  ConversationReadRepo(std::shared_ptr<IConversationReadRecords> records,
                       platform::StateStream<account::AccountAccessStatePtr> access, const platform::Scope& scope,
                       std::function<void(std::exception_ptr)> onFailure, std::function<std::int64_t()> now,
                       std::int64_t saveDelayMs);
  ~ConversationReadRepo() override;
  ConversationReadRepo(const ConversationReadRepo&) = delete;
  ConversationReadRepo& operator=(const ConversationReadRepo&) = delete;

  platform::StateStream<std::optional<ConversationReadDoc>> state() const override {
    return current_.asStateStream();
  }
  void markSeen(const std::string& conversationId, std::int64_t revision) override;

  // Marks made here that no save has confirmed yet.
  platform::StateStream<ReadMarks> pending() const { return pending_.asStateStream(); }

  // Saves on the account refresh's repository step (foreground returns and joined feeds).
  void followRefreshes(account::IAccountRefresh& refresh);
  // Start a save at once and return.
  void onBackgrounded();
  // A change in one of the followed spaces: saves when it is the ready account's personal space.
  void onCommit(const std::string& accountId, const std::string& spaceId);

 private:
  std::optional<Ready> currentReady() const;
  void followAccess(const account::AccountAccessStatePtr& access);
  void sync();
  void syncOnce(const Ready& ready);

  std::shared_ptr<IConversationReadRecords> records_;
  platform::StateStream<account::AccountAccessStatePtr> access_;
  std::function<void(std::exception_ptr)> onFailure_;
  std::function<std::int64_t()> now_;
  std::int64_t saveDelayMs_;

  platform::MutableStateStream<std::optional<ConversationReadDoc>> current_{std::nullopt};
  platform::MutableStateStream<ReadMarks> pending_{ReadMarks{}};
  platform::Channel<bool> saveRequests_{platform::kConflated};
  platform::Mutex mutex_;
  std::optional<std::string> heldAccountId_;
  platform::Scope tasks_;
};

}  // namespace vorla::chat
