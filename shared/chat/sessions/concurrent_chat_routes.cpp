// How each operation of the chat repository reaches a session: claimed (chosen and claimed
// under the registry lock, run in the session's scope, cleaned up after), direct (the current
// session, no lock), through a registered or temporary session, or across every session.
#include <chrono>
#include <exception>
#include <utility>

#include "platform/async/race.hpp"
#include "platform/async/scope.hpp"
#include "platform/core/errors.hpp"
#include "shared/chat/sessions/concurrent_chat_repo.hpp"
#include "shared/model/agent_tool/native_tool_capabilities.hpp"

namespace vorla::chat {

namespace {

// Chooses nothing: the operation is not claimed.
struct Choice {
  // Passed on to cleanupSession together with the session, so a choice that holds a session has to
  // name the conversation that session serves.
  std::string conversationId;
  // Null means there is nothing to run; claimed then returns its fallback without a claim or a
  // cleanup.
  std::shared_ptr<ChatSession> session;
};

}  // namespace

// The lock covers the choice and the claim but not the block, so a long operation on one
// conversation does not hold up the choice of a session for another. R must be a type that
// std::optional can hold, which is why callers without a result use bool.
template <class R, class Choose, class Block>
R ConcurrentChatRepo::claimed(Choose choose, Block block, R fallback) {
  Choice choice;
  sessionMutex_.withLock([&] {
    // Runs before the choice, so that choose sees a registry and a selection already brought in
    // line with the current account.
    refreshOwner();
    // If choose throws, as currentFor does, the exception leaves from here before anything is
    // claimed, and no cleanup is owed.
    choice = choose();
    // The claim is taken in the same locked step as the choice. With a gap between the two, other
    // code holding the mutex could retire the session before it counts as in use.
    if (choice.session) choice.session->claim();
  });
  if (!choice.session) return fallback;
  // The failure is held back rather than left to propagate, because the cleanup and the mirror
  // update below are due on both outcomes.
  std::exception_ptr failure;
  std::optional<R> result;
  try {
    result.emplace(choice.session->runClaimed([&](IChatRepo& repo) { return block(*choice.session, repo); }));
  } catch (...) {
    failure = std::current_exception();
  }
  // Must stay outside the withLock above, since cleanupSession takes sessionMutex_ itself. It
  // comes before syncMirrors, so the mirrors are read after any change the cleanup makes.
  cleanupSession(choice.conversationId, choice.session);
  syncMirrors();
  if (failure) std::rethrow_exception(failure);
  // The result is set whenever no failure was caught, so the dereference holds here.
  return std::move(*result);
}

// Neither path takes a claim or the registry lock, and the mirrors are not updated. The block gets
// just the repository, whose type of result decides R, void included.
template <class Block>
auto ConcurrentChatRepo::withSessionFor(const std::string& conversationId, Block block)
    -> decltype(block(std::declval<IChatRepo&>())) {
  // The result of registered goes in unchecked, so isCurrentOwner has to answer false for null;
  // the session is dereferenced right after.
  if (auto session = registered(conversationId); isCurrentOwner(session)) return block(*session->repo());
  // Not open for the current owner: a temporary session that never enters the registry.
  auto temporary = createOwnedSession();
  using R = decltype(block(std::declval<IChatRepo&>()));
  std::exception_ptr failure;
  std::optional<platform::detail::ValueOrUnit<R>> result;
  try {
    if constexpr (std::is_void_v<R>) {
      block(*temporary->repo());
      result.emplace();
    } else {
      result.emplace(block(*temporary->repo()));
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // Nothing else holds a reference to close this session by, as it was not registered. It is
  // closed before the rethrow, so a failed block does not leave it open.
  temporary->close();
  if (failure) std::rethrow_exception(failure);
  if constexpr (!std::is_void_v<R>) return std::move(*result);
}

// --- claimed ----------------------------------------------------------------------------------

void ConcurrentChatRepo::sendToConversation(const std::string& conversationId, const std::string& text,
                                            const std::vector<model::PendingAttachment>& attachments,
                                            const std::vector<std::string>& capabilityIds,
                                            const std::vector<model::DraftToolMention>& mentions,
                                            const std::optional<std::string>& turnId,
                                            const std::vector<std::string>& noteIds,
                                            const std::optional<model::AnsweredNotePart>& answering) {
  // The session is picked by sessionFor, which runs under the mutex as it requires. The bool just
  // satisfies claimed: neither the true nor the false reaches the caller.
  claimed<bool>(
      [&] { return Choice{conversationId, sessionFor(conversationId)}; },
      [&](ChatSession& session, IChatRepo& repo) {
        session.connect(conversationId);
        // Checked after connect and before the send, because the account may change once the lock
        // is released. A session made for the earlier access then cancels instead of sending the
        // message under it.
        if (session.access() != accessState_.value()) throw platform::CancellationError("Conversation owner changed");
        repo.sendMessage(text, attachments, capabilityIds, mentions, turnId, noteIds, answering);
        return true;
      },
      false);
}

// With no current session, or one that has no conversation yet, the message is dropped without an
// error.
void ConcurrentChatRepo::sendMessage(const std::string& text, const std::vector<model::PendingAttachment>& attachments,
                                     const std::vector<std::string>& capabilityIds,
                                     const std::vector<model::DraftToolMention>& mentions,
                                     const std::optional<std::string>& turnId, const std::vector<std::string>& noteIds,
                                     const std::optional<model::AnsweredNotePart>& answering) {
  auto session = currentSession();
  if (!session) return;
  auto conversationId = session->repo()->currentConversationId().value();
  if (!conversationId) return;
  // The session read above supplies just the id. The send chooses its session again under the
  // lock, so it also gets the claim and the owner check.
  sendToConversation(*conversationId, text, attachments, capabilityIds, mentions, turnId, noteIds, answering);
}

void ConcurrentChatRepo::historyChanged(const std::string& conversationId, std::int64_t rootRecordRevision) {
  claimed<bool>(
      [&] {
        auto session = registered(conversationId);
        // A conversation that is not open, or is open for another owner, gives a null choice and
        // the notice is ignored. No session is opened for it, unlike in sendToConversation.
        return Choice{conversationId, isCurrentOwner(session) ? session : nullptr};
      },
      [&](ChatSession&, IChatRepo& repo) {
        repo.historyChanged(conversationId, rootRecordRevision);
        return true;
      },
      false);
}

namespace {

// The current session, checked against the conversation a review or recovery names.
Choice currentFor(const std::shared_ptr<ChatSession>& current, const std::string& conversationId) {
  // Throws where other choices return null, so a review or recovery that cannot be applied is
  // reported to the caller. With "a" named while "b" is shown, the IllegalStateError leaves
  // claimed before a claim is taken.
  if (!current) throw platform::NullValueError();
  auto shown = current->repo()->currentConversationId().value();
  if (!shown || *shown != conversationId) throw platform::IllegalStateError();
  return Choice{conversationId, current};
}

}  // namespace

void ConcurrentChatRepo::reviewSharedReply(const SharedReplyReview& review, SharedReplyAction action) {
  // currentSession is read inside the choice, hence after refreshOwner and under the same lock as
  // the claim, so the conversation checked is the one the action runs on.
  claimed<bool>([&] { return currentFor(currentSession(), review.conversationId); },
                [&](ChatSession&, IChatRepo& repo) {
                  repo.reviewSharedReply(review, action);
                  return true;
                },
                false);
}

void ConcurrentChatRepo::recoverCommand(const ChatCommandRecovery& recovery) {
  claimed<bool>([&] { return currentFor(currentSession(), recovery.conversationId); },
                [&](ChatSession&, IChatRepo& repo) {
                  repo.recoverCommand(recovery);
                  return true;
                },
                false);
}

// --- direct -----------------------------------------------------------------------------------

namespace {

// Runs `fn` and then `after`, also when `fn` fails.
template <class F, class After>
auto thenAlways(F fn, After after) -> decltype(fn()) {
  // The destructor runs after the return value of fn is built, or while its exception unwinds,
  // which also covers an fn that returns void. A destructor is noexcept by default, so an
  // exception from `after` would end the process.
  struct Finally {
    After& after;
    ~Finally() { after(); }
  } finally{after};
  return fn();
}

}  // namespace

void ConcurrentChatRepo::retryGeneration(const std::string& messageId) {
  auto session = currentSession();
  if (!session) return;
  // The local shared pointer keeps the session alive through the call even if it is deselected
  // meanwhile. The mirrors are synced on failure too, as the call may have changed state before it
  // threw.
  thenAlways([&] { session->repo()->retryGeneration(messageId); }, [this] { syncMirrors(); });
}

void ConcurrentChatRepo::loadMore() {
  auto session = currentSession();
  if (!session) return;
  thenAlways([&] { session->repo()->loadMore(); }, [this] { syncMirrors(); });
}

void ConcurrentChatRepo::prepareSystemPrefix() {
  auto session = currentSession();
  if (!session) return;
  thenAlways([&] { session->repo()->prepareSystemPrefix(); }, [this] { syncMirrors(); });
}

void ConcurrentChatRepo::stopGeneration() {
  if (auto session = currentSession()) session->repo()->stopGeneration();
}

bool ConcurrentChatRepo::compact() {
  auto session = currentSession();
  if (!session) return false;
  // The result of compact is already fixed when the mirrors are synced. A false can also mean that
  // there was no current session.
  return thenAlways([&] { return session->repo()->compact(); }, [this] { syncMirrors(); });
}

bool ConcurrentChatRepo::clearReturnedDraft(const std::string& draft) {
  auto session = currentSession();
  return session ? session->repo()->clearReturnedDraft(draft) : false;
}

std::optional<platform::Bytes> ConcurrentChatRepo::loadAttachmentImage(const std::string& attachmentId,
                                                                       bool thumbnail) {
  auto session = currentSession();
  return session ? session->repo()->loadAttachmentImage(attachmentId, thumbnail) : std::nullopt;
}

std::optional<platform::Bytes> ConcurrentChatRepo::loadAttachmentDocument(const std::string& attachmentId) {
  auto session = currentSession();
  return session ? session->repo()->loadAttachmentDocument(attachmentId) : std::nullopt;
}

// --- by conversation ----------------------------------------------------------------------------

std::optional<std::vector<model::ChatMessage>> ConcurrentChatRepo::responseFeedbackMessages(
    const std::string& conversationId) {
  auto repo = openRepoFor(conversationId);
  // An absent value can mean that no open repository was found, so reading feedback does not open
  // a conversation.
  return repo ? repo->responseFeedbackMessages(conversationId) : std::nullopt;
}

std::optional<model::ChatMessage> ConcurrentChatRepo::saveResponseFeedback(const std::string& conversationId,
                                                                           const model::ChatMessage& message) {
  auto repo = openRepoFor(conversationId);
  // The read above can answer with nothing, but a save that found no repository has to fail
  // visibly, or the caller would take the feedback as stored.
  if (!repo) throw platform::IllegalStateError("This conversation is not open");
  return repo->saveResponseFeedback(conversationId, message);
}

void ConcurrentChatRepo::prepare(const std::string& conversationId) {
  // Works for a conversation that is not open as well: a temporary session then serves this one
  // call.
  withSessionFor(conversationId, [&](IChatRepo& repo) { repo.prepare(conversationId); });
}

std::optional<std::string> ConcurrentChatRepo::retitle(const std::string& conversationId) {
  return withSessionFor(conversationId, [&](IChatRepo& repo) { return repo.retitle(conversationId); });
}

std::optional<std::string> ConcurrentChatRepo::turnTrace(const std::string& conversationId,
                                                         const std::string& messageId) {
  return withSessionFor(conversationId, [&](IChatRepo& repo) { return repo.turnTrace(conversationId, messageId); });
}

void ConcurrentChatRepo::moveToFamily(const std::string& conversationId) {
  withSessionFor(conversationId, [&](IChatRepo& repo) { repo.moveToFamily(conversationId); });
}

void ConcurrentChatRepo::closeConversation(const std::string& conversationId) {
  // The whole close under the lock, without an owner check.
  sessionMutex_.withLock([&] {
    auto session = registered(conversationId);
    // Leaves the lambda and releases the lock. Closing a conversation twice is therefore harmless:
    // the second call finds no entry.
    if (!session) return;
    // The entry and the selection go first, so nothing can look the session up while its
    // repository is closing, and they stay gone if that close fails.
    removeFromRegistry(conversationId, session);
    clearSelectedIf(session);
    std::exception_ptr failure;
    try {
      session->repo()->closeConversation(conversationId);
    } catch (...) {
      failure = std::current_exception();
    }
    // Reached after a failed repository close as well; the failure is passed on once the session
    // itself is closed.
    session->close();
    if (failure) std::rethrow_exception(failure);
  });
}

// --- every session ------------------------------------------------------------------------------

void ConcurrentChatRepo::interruptGeneration(model::GenerationFinishReason reason) {
  switch (reason) {
    case model::GenerationFinishReason::CONVERSATION_SWITCH:
      // The conversation left stays open in the background; its reply goes on.
      return;
    case model::GenerationFinishReason::MANUAL_STOP:
      // A manual stop concerns the reply on screen, so replies in background sessions keep
      // running.
      if (auto session = currentSession()) session->repo()->interruptGeneration(reason);
      return;
    default:
      break;
  }
  // The registry is replaced as a whole on a change, so this pointer can be walked without the
  // lock; a session added later is not reached.
  const auto registry = sessions_.value();
  platform::withChildScope([&](platform::Scope& scope) {
    for (const auto& entry : *registry) {
      // Captures the repository and the reason by value, since the task may run after the loop has
      // moved on to the next entry.
      scope.launch([repo = entry.second->repo(), reason] { repo->interruptGeneration(reason); });
    }
  });
}

void ConcurrentChatRepo::stopWatching() {
  const auto registry = sessions_.value();
  // Background sessions are included, one after another in the order they were added.
  for (const auto& entry : *registry) entry.second->repo()->stopWatching();
}

struct ConcurrentChatRepo::ActivitySnapshot {
  std::int32_t startingSends = 0;
  // Holding the pointer keeps the old registry alive, so its address cannot be reused and
  // comparing pointers is enough to notice a replacement.
  RegistryPtr registry;
  std::vector<std::int32_t> requests;  // per session of `registry`
};

ConcurrentChatRepo::ActivitySnapshot ConcurrentChatRepo::activitySnapshot() const {
  ActivitySnapshot snapshot;
  snapshot.startingSends = startingSends_.value();
  snapshot.registry = sessions_.value();
  // Counts are taken from the registry just stored, not from a fresh read, so requests[i] belongs
  // to entry i even if the registry is replaced meanwhile.
  for (const auto& entry : *snapshot.registry) snapshot.requests.push_back(entry.second->requests().value());
  return snapshot;
}

void ConcurrentChatRepo::awaitActivityChange(const ActivitySnapshot& snapshot) {
  // Every part of the sessions' activity that can be observed, raced against a time limit for
  // what can only be read (a repository's own active work).
  std::vector<std::function<void()>> changes;
  changes.emplace_back([] { platform::delay(kActivityRecheck); });
  changes.emplace_back([&] {
    startingSends_.waitUntil([&](std::int32_t count) { return count != snapshot.startingSends; });
  });
  // Compares pointers, not contents: a session added, removed or swapped shows up as a new
  // registry object.
  changes.emplace_back([&] { sessions_.waitUntil([&](const RegistryPtr& now) { return now != snapshot.registry; }); });
  for (std::size_t i = 0; i < snapshot.registry->size(); ++i) {
    const auto& session = (*snapshot.registry)[i].second;
    const auto before = snapshot.requests[i];
    // The session and its count are copied, because these loop locals are gone by the time the
    // race runs. The snapshot can be captured by reference above, as the caller keeps it until the
    // race returns.
    changes.emplace_back([session, before] {
      session->requests().waitUntil([before](std::int32_t count) { return count != before; });
    });
    changes.emplace_back([session] {
      // The first value is the one of now; a second one is a change. A stream that ends
      // without one leaves the others to tell.
      int seen = 0;
      // Counting stops the stream at the second value: the first makes seen 1 and goes on, the
      // second makes it 2 and ends the collection.
      platform::collectWhile(session->repo()->replyActivity(), [&seen](const bool&) { return ++seen < 2; });
      // Four times 250 ms is 1000 ms, longer than the time limit in the race, so a stream that
      // ended early does not win it and pass for a change.
      if (seen < 2) platform::delay(kActivityRecheck * 4);
    });
  }
  platform::race(std::move(changes));
}

void ConcurrentChatRepo::awaitSends() {
  // Loops because a send can start, or a session can be added, while the waits of one pass run;
  // the result counts once a check after those waits finds nothing in flight.
  for (;;) {
    startingSends_.waitUntil([](std::int32_t count) { return count == 0; });
    const auto registry = sessions_.value();
    platform::withChildScope([&](platform::Scope& scope) {
      for (const auto& entry : *registry) scope.launch([session = entry.second] { session->awaitRequests(); });
    });
    // Taken before the check, so a change between the two is not missed. If startingSends_ goes
    // from 0 to 1 after the snapshot, the wait compares 1 with 0 and returns at once.
    const auto snapshot = activitySnapshot();
    if (!hasSendInFlight()) return;
    awaitActivityChange(snapshot);
  }
}

void ConcurrentChatRepo::awaitReplyCompletion() {
  for (;;) {
    startingSends_.waitUntil([](std::int32_t count) { return count == 0; });
    const auto registry = sessions_.value();
    platform::withChildScope([&](platform::Scope& scope) {
      // Each task owns its session pointer, so a session dropped from the registry during the wait
      // stays valid until its task ends.
      for (const auto& entry : *registry) scope.launch([session = entry.second] { session->awaitReplyCompletion(); });
    });
    const auto snapshot = activitySnapshot();
    // Asks about active work, a wider question than the sends in flight that awaitSends checks,
    // and again after the snapshot so that no change slips between.
    if (!hasActiveWork()) return;
    // A delivery that runs without a claim keeps the work active while every wait above
    // returns at once: look again only once something changed.
    awaitActivityChange(snapshot);
  }
}

// --- answered here ------------------------------------------------------------------------------

std::optional<std::string> ConcurrentChatRepo::sentMessageId(const std::string& conversationId,
                                                             const std::string& turnId) {
  // This collaborator may be empty, and calling an empty std::function throws
  // std::bad_function_call.
  if (!messageIdFor_) return std::nullopt;
  return messageIdFor_(conversationId, turnId);
}

bool ConcurrentChatRepo::offersCapability(const std::string& capabilityId) const {
  // Answered from the process-wide tool list, so the result does not depend on a session being
  // open or selected.
  return model::HostedRunnerTools::instance().offers(capabilityId);
}

UnreadHistory ConcurrentChatRepo::unreadHistory(const std::string& conversationId) {
  // Needs no session, so it also works for a conversation that is not open. Unlike messageIdFor_,
  // this collaborator is called unchecked and has to be set.
  return readUnreadHistory_(conversationId);
}

}  // namespace vorla::chat
