#pragma once
// Stand-ins for the drafts repository and small helpers the chat view model tests share.

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/async/completable_deferred.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/chat/chat_draft_repo.hpp"

namespace vorla::sharedviewmodel::testing {

inline chat::DraftOwner ownerA() { return chat::DraftOwner{"account-a", "device-a", "space-a"}; }
inline chat::DraftOwner ownerB() { return chat::DraftOwner{"account-b", "device-b", "space-b"}; }

// Drafts kept in a map by owner and slot key; `put` calls are recorded in order. The open
// owner and the agreement are set by the test.
class FakeDraftRepo final : public chat::IChatDraftRepo {
 public:
  struct Put {
    chat::DraftOwner owner;
    chat::ChatDraftSlot slot;
    std::optional<chat::ChatDraft> draft;
    bool operator==(const Put&) const = default;
  };

  platform::MutableStateStream<std::optional<chat::DraftOwner>> ownerState{std::nullopt};
  platform::MutableStateStream<bool> agreed{false};

  std::optional<chat::DraftOwner> openOwner() const override {
    std::lock_guard lock(mutex_);
    return open_;
  }
  platform::StateStream<std::optional<chat::DraftOwner>> owner() const override { return ownerState.asStateStream(); }
  void awaitAgreement() override {
    {
      std::lock_guard lock(mutex_);
      ++waiters_;
    }
    agreed.waitUntil([](bool value) { return value; });
  }
  std::optional<chat::ChatDraft> draft(const chat::DraftOwner& owner, const chat::ChatDraftSlot& slot) const override {
    std::lock_guard lock(mutex_);
    auto found = stored_.find({owner.accountId, slot.key()});
    if (found == stored_.end()) return std::nullopt;
    return found->second;
  }
  void put(const chat::DraftOwner& owner, const chat::ChatDraftSlot& slot,
           const std::optional<chat::ChatDraft>& draft) override {
    std::lock_guard lock(mutex_);
    puts_.push_back(Put{owner, slot, draft});
    if (draft) {
      stored_[{owner.accountId, slot.key()}] = *draft;
    } else {
      stored_.erase({owner.accountId, slot.key()});
    }
  }

  // Opens `owner` at once: both the open owner and the owner stream.
  void open(const std::optional<chat::DraftOwner>& owner) {
    {
      std::lock_guard lock(mutex_);
      open_ = owner;
    }
    ownerState.set(owner);
  }
  void setOpenOwner(const std::optional<chat::DraftOwner>& owner) {
    std::lock_guard lock(mutex_);
    open_ = owner;
  }
  void store(const chat::DraftOwner& owner, const chat::ChatDraftSlot& slot, chat::ChatDraft draft) {
    std::lock_guard lock(mutex_);
    stored_[{owner.accountId, slot.key()}] = std::move(draft);
  }
  std::vector<Put> puts() const {
    std::lock_guard lock(mutex_);
    return puts_;
  }
  int waiters() const {
    std::lock_guard lock(mutex_);
    return waiters_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<chat::DraftOwner> open_;
  std::map<std::pair<std::string, std::string>, chat::ChatDraft> stored_;
  std::vector<Put> puts_;
  int waiters_ = 0;
};

// Waits (at most ten seconds) until the stream's value satisfies `pred`.
template <class T, class Pred>
T eventually(const platform::StateStream<T>& stream, Pred pred) {
  return platform::withTimeout(std::chrono::seconds(10), [&] { return stream.waitUntil(pred); });
}

}  // namespace vorla::sharedviewmodel::testing
