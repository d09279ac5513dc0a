#pragma once
// Removes delivered notifications once they no longer serve: all of them when the signed-in
// account changes to another or loses its access, and those about a note or a chat as soon as
// that note or chat is open. The application shell hands over the two removals; this decides
// when to call them and with which object ids.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/flowcoordinator/chat_flow.hpp"
#include "shared/flowcoordinator/notes_flow.hpp"
#include "shared/model/account_access.hpp"

namespace vorla::flowcoordinator {

// Whether an access state removes every delivered notification: a switch from one ready
// account to another, or a revocation. Used by one watcher at a time.
class PushAccountWatch {
 public:
  bool onAccessState(const model::AccountAccessState& state);

  const std::optional<std::string>& lastAccountId() const { return lastAccountId_; }

 private:
  std::optional<std::string> lastAccountId_;
};

// The ids of what the user has open: the focused note's object id while the notes flow is at
// FOCUS, and the shown chat's conversation id. At most two.
std::set<std::string> openPushObjects(const NotesFlowState& notes, const ChatFlowState& chat, bool chatShown);

// The ids of `next` that were not in `previous`, in set order.
std::vector<std::string> newlyOpened(const std::set<std::string>& previous, const std::set<std::string>& next);

class DeliveredPushCleanup {
 public:
  using AccessStream = platform::StateStream<std::shared_ptr<const model::AccountAccessState>>;

  // The callbacks are called on the scope's threads and must be safe there.
  DeliveredPushCleanup(platform::Scope scope, AccessStream access, platform::StateStream<NotesFlowState> notes,
                       platform::StateStream<ChatFlowState> chat, platform::StateStream<bool> chatShown,
                       std::function<void()> cancelAll, std::function<void(const std::string&)> cancel);

  // Launches the account watcher and the open-object watcher in the scope and returns; every
  // call launches another pair. The watchers hold what they use, not this object.
  void start();

 private:
  platform::Scope scope_;
  AccessStream access_;
  platform::StateStream<NotesFlowState> notes_;
  platform::StateStream<ChatFlowState> chat_;
  platform::StateStream<bool> chatShown_;
  std::function<void()> cancelAll_;
  std::function<void(const std::string&)> cancel_;
};

}  // namespace vorla::flowcoordinator
