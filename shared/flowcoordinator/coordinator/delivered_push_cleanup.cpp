/*
 * Turns access states and open screens into calls that remove delivered notifications. One watcher
 * feeds access states to PushAccountWatch and clears everything when it says so; the other reduces
 * the notes, chat and visibility streams to a set of open ids and cancels those that were just
 * added. Each watcher keeps its memory inside its own task.
 */
#include "shared/flowcoordinator/coordinator/delivered_push_cleanup.hpp"

#include <utility>
#include <variant>

#include "platform/async/flow.hpp"
#include "platform/async/operators.hpp"

namespace vorla::flowcoordinator {

namespace access = model::account_access;

bool PushAccountWatch::onAccessState(const model::AccountAccessState& state) {
  if (const auto* ready = std::get_if<access::SpaceReady>(&state)) {
    // The first ready account is only recorded. Ready states for A, A, B give false, false, true,
    // and states in between that are neither ready nor revoked keep A remembered, so the switch is
    // still noticed.
    const bool switched = lastAccountId_.has_value() && *lastAccountId_ != ready->accountId;
    lastAccountId_ = ready->accountId;
    return switched;
  }
  if (std::holds_alternative<access::Revoked>(state)) {
    // With the id forgotten, the next ready account counts as a first one and does not trigger a
    // second removal.
    lastAccountId_.reset();
    return true;
  }
  return false;
}

std::set<std::string> openPushObjects(const NotesFlowState& notes, const ChatFlowState& chat, bool chatShown) {
  std::set<std::string> open;
  if (notes.currentStep == NotesFlowStep::FOCUS && notes.note) open.insert(notes.note->objectId);
  if (chatShown && chat.conversationId) open.insert(*chat.conversationId);
  return open;
}

std::vector<std::string> newlyOpened(const std::set<std::string>& previous, const std::set<std::string>& next) {
  std::vector<std::string> opened;
  for (const auto& id : next) {
    if (!previous.contains(id)) opened.push_back(id);
  }
  return opened;
}

DeliveredPushCleanup::DeliveredPushCleanup(platform::Scope scope, AccessStream access,
                                           platform::StateStream<NotesFlowState> notes,
                                           platform::StateStream<ChatFlowState> chat,
                                           platform::StateStream<bool> chatShown, std::function<void()> cancelAll,
                                           std::function<void(const std::string&)> cancel)
    : scope_(std::move(scope)),
      access_(std::move(access)),
      notes_(std::move(notes)),
      chat_(std::move(chat)),
      chatShown_(std::move(chatShown)),
      cancelAll_(std::move(cancelAll)),
      cancel_(std::move(cancel)) {}

void DeliveredPushCleanup::start() {
  scope_.launch([access = access_, cancelAll = cancelAll_] {
    PushAccountWatch watch;
    platform::collect(access.asFlow(), [&](const std::shared_ptr<const model::AccountAccessState>& state) {
      if (state && watch.onAccessState(*state)) cancelAll();
    });
  });
  scope_.launch([notes = notes_, chat = chat_, shown = chatShown_, cancel = cancel_] {
    using Pair = std::pair<NotesFlowState, ChatFlowState>;
    auto flows = platform::combine(notes.asFlow(), chat.asFlow(),
                                   [](const NotesFlowState& n, const ChatFlowState& c) { return Pair{n, c}; });
    // Without distinct, each change inside a flow state, even one that leaves the open ids alone,
    // would reach the collector.
    auto open = platform::distinct(platform::combine(
        std::move(flows), shown.asFlow(),
        [](const Pair& both, const bool& isShown) { return openPushObjects(both.first, both.second, isShown); }));
    std::set<std::string> previous;
    platform::collect(open, [&](const std::set<std::string>& next) {
      // Going from {n1} to {c1, n1} cancels c1 only. Because previous follows closings too, an
      // object that is closed and reopened is cancelled again, and what is open at the first
      // emission counts as newly opened.
      for (const auto& id : newlyOpened(previous, next)) cancel(id);
      previous = next;
    });
  });
}

}  // namespace vorla::flowcoordinator
