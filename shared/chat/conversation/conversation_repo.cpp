/*
 * Joins the sorted conversation rows with four activity inputs into chat-list items, and forwards
 * the list's reads and writes. The inputs are joined once in the constructor; that one flow feeds
 * both the running state of the whole list and each requested page. No write edits the items here:
 * they change only when the rows or the inputs emit again. Failures go through one helper that
 * turns them into a log line and a fallback value, except in creation, which has its own rule. A
 * deletion also moves the read mark, after the list has accepted it.
 */
#include "shared/chat/conversation/conversation_repo.hpp"

#include <exception>
#include <limits>
#include <utility>

#include "platform/async/job.hpp"
#include "platform/async/operators.hpp"
#include "platform/async/race.hpp"
#include "platform/core/errors.hpp"
#include "shared/lumar/log.hpp"

namespace vorla::chat {

namespace {

constexpr const char* kTag = "ConversationRepo";

using Ids = std::set<std::string>;
using Origins = std::map<std::string, std::string>;
using Read = std::optional<ConversationReadDoc>;

// Runs `fn`; any failure but the caller's own cancellation (and fatal ones) becomes one warning
// and `failed` is returned.
template <class R, class F>
R logged(const char* prefix, R failed, F fn) {
  try {
    return fn();
  } catch (...) {
    auto error = std::current_exception();
    // Tested first, whatever the error is: once the caller's own job is cancelled, a fallback
    // value would let cancelled work carry on as if it had an answer.
    if (platform::isCurrentJobCancelled()) throw;
    // A cancellation that gets this far came from elsewhere, as the caller's job still runs, so it
    // is logged like an ordinary failure. What is neither of the two is rethrown.
    if (!platform::isCancellation(error) && !platform::isOrdinaryFailure(error)) throw;
    lumar::logWarning(kTag, std::string(prefix) + platform::shortTypeName(error));
    return failed;
  }
}

// Stands in for void, because `logged` takes and returns a value of type R.
struct Unit {};

template <class F>
void loggedVoid(const char* prefix, F fn) {
  logged(prefix, Unit{}, [&] {
    fn();
    return Unit{};
  });
}

platform::Flow<ActivityInputs> joinedInputs(platform::Flow<Origins> agentOrigins, platform::Flow<Ids> replying,
                                            platform::Flow<Ids> undelivered, platform::Flow<Read> readState) {
  auto first = platform::combine(std::move(agentOrigins), std::move(replying),
                                 [](const Origins& origins, const Ids& ids) { return std::make_pair(origins, ids); });
  auto second = platform::combine(std::move(undelivered), std::move(readState),
                                  [](const Ids& ids, const Read& read) { return std::make_pair(ids, read); });
  return platform::combine(std::move(first), std::move(second),
                           [](const std::pair<Origins, Ids>& a, const std::pair<Ids, Read>& b) {
                             // The order must match the fields of ActivityInputs. `replying` and
                             // `undelivered` have the same type, so swapping them would still
                             // compile.
                             return ActivityInputs{a.first, a.second, b.first, b.second};
                           });
}

}  // namespace

ConversationRepo::ConversationRepo(Collaborators k)
    : conversationList_(std::move(k.conversationList)),
      scope_(std::move(k.scope)),
      isOnline_(std::move(k.isOnline)),
      activityInputs_(joinedInputs(k.agentOrigins.asFlow(), std::move(k.replying), std::move(k.undelivered),
                                   std::move(k.readState))),
      conversationRead_(std::move(k.conversationRead)) {
  // Uses the member, not `k`, whose pointer has been moved out by now. The list must not be null;
  // the read repository may be.
  auto items = platform::combine(
      conversationList_->conversations().asFlow(), activityInputs_,
      [](const platform::SharedVector<IConversationService::Row>& rows, const ActivityInputs& inputs) {
        return chatListItems(rows, inputs);
      });
  // The task holds the flow and its own copy of the state stream, not `this`, so it never reaches
  // into the repository object. This relies on copies of the stream sharing one state, which
  // `conversations()` reads.
  scope_.launch([items = std::move(items), target = conversations_] {
    items.collect([&](const std::vector<model::ChatListItem>& next) {
      auto state = target;
      state.set(next);
    });
  });
}

platform::Flow<platform::SharedVector<model::ChatListItem>> ConversationRepo::conversationPage(std::int32_t limit) {
  // Called here and not inside the returned flow, so a limit of 0 or less throws at once, before
  // anyone collects.
  auto page = conversationList_->observeConversationPage(limit);
  // Each page keeps the previous page's item for every conversation that did not change.
  return platform::sharingUnchanged(
      platform::combine(std::move(page), activityInputs_,
                        [](const platform::SharedVector<IConversationService::Row>& rows,
                           const ActivityInputs& inputs) { return chatListItems(rows, inputs); }),
      [](const model::ChatListItem& item) { return item.id; });
}

std::optional<std::string> ConversationRepo::createConversation(bool shared,
                                                                const std::optional<std::string>& conversationId) {
  try {
    return conversationList_->createConversation(shared, conversationId);
  } catch (...) {
    // Only a cancellation raised while the caller's own job still runs becomes an absent id.
    // Ordinary failures and the caller's own cancellation are passed on.
    if (!platform::isCancellation(std::current_exception()) || platform::isCurrentJobCancelled()) throw;
    lumar::logWarning(kTag, "Conversation creation was cancelled");
    return std::nullopt;
  }
}

// A deletion writes the conversation's root one last time, its revision one step on, and an
// undo brings that root back. That step is the person's own doing: a chat she had read up to
// the revision listed (or later) is marked read one step further, so that, brought back, it is
// not shown as new, on none of her devices.
bool ConversationRepo::deleteConversation(const std::string& conversationId) {
  // Worked out before the deletion, since the row and its revision may no longer be listed
  // afterwards.
  std::optional<std::int64_t> readUpTo;
  if (conversationRead_) {
    const auto doc = conversationRead_->state().value();
    const auto rows = conversationList_->conversations().value();
    for (const auto& row : rows) {
      if (row.id != conversationId || !row.revision || !doc) continue;
      const std::int64_t* mark = doc->seen.find(conversationId);
      // With revision 7 listed, a mark of 7 or 9 counts as read and leads to a mark of 8 or 10
      // below. A mark of 6 means unread changes, so nothing is marked and the chat stays unread if
      // brought back.
      if (mark != nullptr && *mark >= *row.revision) readUpTo = *mark;
    }
  }
  return logged("Failed to delete conversation: ", false, [&] {
    conversationList_->deleteConversation(conversationId);
    // Reached only when the deletion did not throw. `readUpTo` is set only where
    // `conversationRead_` exists, so this test also guards the pointer; the comparison with the
    // maximum keeps the addition from overflowing.
    if (readUpTo && *readUpTo < std::numeric_limits<std::int64_t>::max())
      conversationRead_->markSeen(conversationId, *readUpTo + 1);
    return true;
  });
}

void ConversationRepo::fetchConversations() {
  if (!isOnline_.value()) return;
  loggedVoid("Failed to fetch conversations: ", [&] {
    // Ends with whichever branch finishes first: the fetch, or the wait for `isOnline_` to turn
    // false. Losing the connection is thus a normal return without a warning. The rows the fetch
    // returns are dropped.
    platform::race<void>({[&] { conversationList_->fetchConversations(); },
                          [&] { isOnline_.waitUntil([](bool online) { return !online; }); }});
  });
}

void ConversationRepo::finalizeExpiredDeletes() {
  loggedVoid("Failed to finalize conversation deletion: ", [&] { conversationList_->finalizeExpiredDeletes(); });
}

bool ConversationRepo::renameConversation(const std::string& conversationId, const std::string& name) {
  return logged("Failed to rename conversation: ", false, [&] {
    // True means only that this call returned without throwing; the pin, title and undo operations
    // below answer in the same way.
    conversationList_->renameConversation(conversationId, name);
    return true;
  });
}

bool ConversationRepo::setConversationPinned(const std::string& conversationId, bool pinned) {
  return logged("Failed to update conversation pin: ", false, [&] {
    conversationList_->setConversationPinned(conversationId, pinned);
    return true;
  });
}

bool ConversationRepo::titleRegenerated(const std::string& conversationId, const std::string& title) {
  return logged("Failed to clear a rename after regenerating a title: ", false, [&] {
    conversationList_->titleRegenerated(conversationId, title);
    return true;
  });
}

bool ConversationRepo::undoDeleteConversation(const std::string& conversationId) {
  return logged("Failed to undo conversation deletion: ", false, [&] {
    conversationList_->undoDeleteConversation(conversationId);
    return true;
  });
}

}  // namespace vorla::chat
