// The registry of sessions, the owner checks, the opens and the state derived from the
// selected session and from all sessions.
#include "shared/chat/sessions/concurrent_chat_repo.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "platform/async/flow.hpp"
#include "platform/async/operators.hpp"
#include "platform/core/errors.hpp"

namespace vorla::chat {

namespace {

const char* const kOwnerChanged = "Conversation owner changed";

// The starting value of the contextUsage_ mirror; the other fields keep the defaults of
// ContextUsage.
ContextUsage emptyContextUsage() {
  ContextUsage usage;
  usage.reserveTokens = 512;
  return usage;
}

}  // namespace

// A negative maxIdleSessions becomes 0, which keeps the casts to size_t in pruneIdleSessions from
// wrapping. knownAccess_ is read from accessState_, so accessState_ must be declared before it in
// the class. Each mirror pairs a default with the repository stream it reads, and a new mirror
// must also be added to mirrors_ to be followed and synced.
ConcurrentChatRepo::ConcurrentChatRepo(Collaborators k)
    : sessionFactory_(std::move(k.sessionFactory)),
      accessState_(std::move(k.accessState)),
      repoScope_(std::move(k.repoScope)),
      maxIdleSessions_(std::max<std::int32_t>(0, k.maxIdleSessions)),
      messageIdFor_(std::move(k.messageIdFor)),
      awaitUnlock_(std::move(k.awaitUnlock)),
      canReadHistory_(std::move(k.canReadHistory)),
      readUnreadHistory_(std::move(k.readUnreadHistory)),
      errorReporting_(std::move(k.errorReporting)),
      knownAccess_(accessState_.value()),
      currentConversationId_(std::nullopt, [](IChatRepo& repo) { return repo.currentConversationId(); }),
      messages_({}, [](IChatRepo& repo) { return repo.messages(); }),
      currentStreamState_(std::nullopt, [](IChatRepo& repo) { return repo.currentStreamState(); }),
      isLoadingMore_(false, [](IChatRepo& repo) { return repo.isLoadingMore(); }),
      hasMoreHistory_(false, [](IChatRepo& repo) { return repo.hasMoreHistory(); }),
      isSyncing_(false, [](IChatRepo& repo) { return repo.isSyncing(); }),
      contextUsage_(emptyContextUsage(), [](IChatRepo& repo) { return repo.contextUsage(); }),
      canCompact_(false, [](IChatRepo& repo) { return repo.canCompact(); }),
      isCompacting_(false, [](IChatRepo& repo) { return repo.isCompacting(); }),
      lastInferenceStats_(std::nullopt, [](IChatRepo& repo) { return repo.lastInferenceStats(); }),
      lastHostedMetrics_(std::nullopt, [](IChatRepo& repo) { return repo.lastHostedMetrics(); },
                         SelectedState<std::optional<HostedReplyMetrics>>::OnSwitch::SkipCurrent),
      mirrors_{&currentConversationId_, &messages_,     &currentStreamState_, &isLoadingMore_,
               &hasMoreHistory_,        &isSyncing_,    &contextUsage_,       &canCompact_,
               &isCompacting_,          &lastInferenceStats_, &lastHostedMetrics_} {
  // The current session also changes when the access does.
  accessSubscription_ = accessState_.subscribe(platform::Dispatchers::defaultDispatcher(),
                                               [this](const AccessStatePtr&) { refreshCurrent(); });
  // The access follower: a new owner retires every session promptly, also when no chat
  // operation follows. A failed retirement is reported and the following goes on.
  repoScope_.launch([this] {
    platform::collect(accessState_.asFlow(), [this](const AccessStatePtr&) {
      try {
        sessionMutex_.withLock([this] { refreshOwner(); });
      } catch (...) {
        // Only the follower's own cancellation ends it. A cancellation error raised by a closing
        // session while this job is live is reported like any other failure.
        if (platform::isCurrentJobCancelled()) throw;
        if (errorReporting_) errorReporting_->captureException(std::current_exception());
      }
    });
  });
}

ConcurrentChatRepo::~ConcurrentChatRepo() {
  // The subscription goes first, so that access changes stop calling refreshCurrent. The scope's
  // tasks capture this, so they are cancelled and waited for before the members are destroyed.
  accessSubscription_.cancel();
  repoScope_.cancel("Chat repository was destroyed");
  repoScope_.job()->joinChildren();
}

// --- ownership and lookups ------------------------------------------------------------------

bool ConcurrentChatRepo::isCurrentOwner(const std::shared_ptr<ChatSession>& session) const {
  return session && session->access() == accessState_.value();
}

std::shared_ptr<ChatSession> ConcurrentChatRepo::currentSession() const {
  // The selection can still hold a former owner's session until refreshOwner retires it; such a
  // session counts as none.
  auto session = selected_.value();
  return isCurrentOwner(session) ? session : nullptr;
}

std::shared_ptr<ChatSession> ConcurrentChatRepo::registered(const std::string& conversationId) const {
  // A registry is never changed once published, only replaced by a new one, so this snapshot can
  // be walked without sessionMutex_.
  auto registry = sessions_.value();
  for (const auto& [id, session] : *registry) {
    if (id == conversationId) return session;
  }
  return nullptr;
}

std::shared_ptr<IChatRepo> ConcurrentChatRepo::openRepoFor(const std::string& conversationId) const {
  auto session = registered(conversationId);
  return isCurrentOwner(session) ? session->repo() : nullptr;
}

void ConcurrentChatRepo::setSelected(std::shared_ptr<ChatSession> session) {
  selected_.set(std::move(session));
  refreshCurrent();
}

void ConcurrentChatRepo::clearSelectedIf(const std::shared_ptr<ChatSession>& session) {
  // If another session was selected in the meantime, the exchange fails and that selection stays.
  selected_.compareAndSet(session, nullptr);
  refreshCurrent();
}

void ConcurrentChatRepo::removeFromRegistry(const std::string& conversationId,
                                            const std::shared_ptr<ChatSession>& session) {
  sessions_.update([&](const RegistryPtr& registry) {
    auto next = std::make_shared<Registry>();
    for (const auto& entry : *registry) {
      // Id and session must both match, so a newer session registered under the same id is kept.
      if (entry.first != conversationId || entry.second != session) next->push_back(entry);
    }
    return RegistryPtr(std::move(next));
  });
}

void ConcurrentChatRepo::refreshCurrent() {
  // One switch at a time, so that the mirrors follow the sessions in the order they became
  // current.
  std::lock_guard lock(currentMutex_);
  auto session = currentSession();
  // The mirrors are switched only when set returns true, so repeated calls for the same session do
  // not make them follow it again.
  if (!current_.set(session)) return;
  for (auto* mirror : mirrors_) mirror->follow(session);
}

// Runs before connectWithSnapshot and refreshAfterForeground return or rethrow. It takes
// currentMutex_, so it cannot fall into the middle of a switch.
void ConcurrentChatRepo::syncMirrors() {
  std::lock_guard lock(currentMutex_);
  for (auto* mirror : mirrors_) mirror->sync();
}

// --- the registry ---------------------------------------------------------------------------

void ConcurrentChatRepo::refreshOwner() {
  // Callers hold sessionMutex_, which guards knownAccess_ and keeps sessions from being added
  // during the retirement.
  if (knownAccess_ == accessState_.value()) return;
  retireSessions();
  // Recorded only after the retirement: if that throws, the next call tries again, finds the
  // registry already empty and records the access. Reading the value afresh is fine, because no
  // session was registered in between.
  knownAccess_ = accessState_.value();
}

void ConcurrentChatRepo::retireSessions() {
  // The registry is emptied before the sessions are closed. A cancellation in between would leave
  // open sessions that no lookup can find any more.
  platform::withNonCancellable([this] {
    auto retired = sessions_.value();
    sessions_.set(std::make_shared<const Registry>());
    setSelected(nullptr);
    if (retired->empty()) return;
    platform::withChildScope([&](platform::Scope& scope) {
      for (const auto& entry : *retired) {
        // The task holds its own pointer to the session, and each session is closed in a task of
        // its own, so one slow close does not hold up the start of the others.
        scope.launch([session = entry.second] {
          std::exception_ptr failure;
          try {
            // Interrupted before the close, which disconnects the repository. A failure here is
            // kept back so that the session is closed all the same.
            session->repo()->interruptGeneration(model::GenerationFinishReason::APP_TERMINATION);
          } catch (...) {
            failure = std::current_exception();
          }
          session->close();
          if (failure) std::rethrow_exception(failure);
        });
      }
    });
  });
}

std::shared_ptr<ChatSession> ConcurrentChatRepo::createOwnedSession() {
  // Taken before the factory runs, since the access can change while it works. The session is
  // handed out only if it was made under this owner and the owner is still current.
  const auto owner = accessState_.value();
  auto session = sessionFactory_();
  if (!session) throw platform::IllegalStateError();
  if (accessState_.value() == owner && session->access() == owner) return session;
  // This session was never registered, so nothing else would close it.
  session->close();
  throw platform::CancellationError(kOwnerChanged);
}

std::shared_ptr<ChatSession> ConcurrentChatRepo::sessionFor(const std::string& conversationId) {
  // The caller holds sessionMutex_; without it two opens of one id could both find nothing and
  // register two sessions.
  if (auto session = registered(conversationId)) return session;
  auto session = createOwnedSession();
  sessions_.update([&](const RegistryPtr& registry) {
    auto next = std::make_shared<Registry>(*registry);
    // Added at the end, so the registry runs from the oldest session to the newest, an order
    // pruneIdleSessions depends on.
    next->emplace_back(conversationId, session);
    return RegistryPtr(std::move(next));
  });
  return session;
}

void ConcurrentChatRepo::cleanupSession(const std::string& conversationId,
                                        const std::shared_ptr<ChatSession>& session) {
  // Callers release their claim first, or the session would still count as active and could not be
  // pruned. A cancelled caller must still clean up, hence the non-cancellable block.
  platform::withNonCancellable([&] {
    sessionMutex_.withLock([&] {
      auto connection = session->connection().value();
      // A session never replaces its connection task, so after a cancelled one each later connect
      // would only fail again. Dropping the session lets the next open make a new one. The
      // registry check leaves a newer session under the same id alone.
      if (connection && connection->job()->isCancelled() && registered(conversationId) == session) {
        removeFromRegistry(conversationId, session);
        clearSelectedIf(session);
        // Closed last, when neither the registry nor the selection leads to it any more.
        session->close();
      }
      pruneIdleSessions();
    });
  });
}

void ConcurrentChatRepo::pruneIdleSessions() {
  const auto registry = sessions_.value();
  const auto selected = selected_.value();
  Registry idle;
  for (const auto& entry : *registry) {
    const auto& session = entry.second;
    // The selected session, one with work or claims, and one holding a returned draft are neither
    // closed nor counted against the limit.
    if (session == selected || session->hasActiveWork() || session->repo()->holdsReturnedDraft()) continue;
    idle.push_back(entry);
  }
  if (idle.size() <= static_cast<std::size_t>(maxIdleSessions_)) return;
  // Keeps the front of the list, the sessions to close. With 5 idle sessions and a limit of 3, the
  // 2 registered first are closed, however recently they were used. The check above makes sure the
  // subtraction cannot wrap.
  idle.resize(idle.size() - static_cast<std::size_t>(maxIdleSessions_));
  for (const auto& [id, session] : idle) {
    removeFromRegistry(id, session);
    session->close();
  }
}

void ConcurrentChatRepo::resumeRetainedSessions() {
  Registry claimed;
  sessionMutex_.withLock([&] {
    refreshOwner();
    const auto current = currentSession();
    for (const auto& entry : *sessions_.value()) {
      if (entry.second == current || !isCurrentOwner(entry.second)) continue;
      // Claimed under the lock, so that a cleanup running before the task starts sees the session
      // as active and does not prune it. The task in resumeClaimed gives the claim back.
      entry.second->claim();
      claimed.push_back(entry);
    }
  });
  for (const auto& [id, session] : claimed) resumeClaimed(id, session);
}

// Takes over one claim that the caller has already made and releases it when the resume ends.
void ConcurrentChatRepo::resumeClaimed(const std::string& conversationId, const std::shared_ptr<ChatSession>& session) {
  // Atomic: the body runs even in a cancelled scope, so the claim is always released.
  repoScope_.launch(
      [this, conversationId, session] {
        try {
          session->repo()->resumeRetained();
        } catch (...) {
          // Resuming only brings a background conversation up to date: its ordinary failures
          // are dropped; a cancellation just ends the task.
        }
        session->release();
        cleanupSession(conversationId, session);
      },
      platform::Start::Atomic);
}

// --- opening and selection ------------------------------------------------------------------

std::vector<model::ChatMessage> ConcurrentChatRepo::connectWithSnapshot(const std::string& conversationId) {
  // Waited for before sessionMutex_ is taken, so that a long wait does not block the other session
  // operations.
  if (awaitUnlock_) awaitUnlock_();
  std::shared_ptr<ChatSession> session;
  sessionMutex_.withLock([&] {
    refreshOwner();
    auto chosen = sessionFor(conversationId);
    // Claimed before the lock is left; otherwise another call's cleanup could close the session as
    // idle once the selection moves on.
    chosen->claim();
    session = std::move(chosen);
    // Selected before connecting, so the chat screen follows the new conversation at once.
    setSelected(session);
  });
  // Read before connect: afterwards the task has completed on a first open too, and the two cases
  // could not be told apart. On a first open it is null.
  const auto connection = session->connection().value();
  const bool wasConnected = connection && connection->job()->isCompletedNormally();
  std::vector<model::ChatMessage> rows;
  std::exception_ptr failure;
  try {
    session->connect(conversationId);
    // The access can change during the wait, and a former owner's rows must not be returned.
    if (!isCurrentOwner(session)) throw platform::CancellationError(kOwnerChanged);
    if (wasConnected) {
      // Back to a conversation that stayed open in the background.
      session->claim();
      resumeClaimed(conversationId, session);
    }
    rows = session->repo()->messages().value().toVector();
  } catch (...) {
    // Kept back so that the release, the cleanup and the sync also run after a failure.
    failure = std::current_exception();
  }
  session->release();
  cleanupSession(conversationId, session);
  syncMirrors();
  if (failure) std::rethrow_exception(failure);
  return rows;
}

void ConcurrentChatRepo::connect(const std::string& conversationId) { connectWithSnapshot(conversationId); }

// Only the selection is cleared. The session stays registered and can go on working until it is
// pruned or retired.
void ConcurrentChatRepo::disconnect() { setSelected(nullptr); }

void ConcurrentChatRepo::refreshAfterForeground() {
  // The background sessions are resumed in tasks of their own; only the current session's refresh
  // is awaited here.
  resumeRetainedSessions();
  std::shared_ptr<ChatSession> session;
  sessionMutex_.withLock([&] {
    refreshOwner();
    session = currentSession();
    if (session) session->claim();
  });
  if (!session) return;
  // Empty when the repository has no conversation id, and then there is no registry entry to look
  // up for the cleanup.
  const auto conversationId = session->repo()->currentConversationId().value();
  std::exception_ptr failure;
  try {
    session->repo()->refreshAfterForeground();
  } catch (...) {
    failure = std::current_exception();
  }
  session->release();
  if (conversationId) cleanupSession(*conversationId, session);
  syncMirrors();
  if (failure) std::rethrow_exception(failure);
}

void ConcurrentChatRepo::resetSessions() {
  platform::withNonCancellable([this] {
    sessionMutex_.withLock([this] {
      // Unlike refreshOwner, this retires the sessions even when the access is unchanged.
      retireSessions();
      knownAccess_ = accessState_.value();
    });
  });
}

void ConcurrentChatRepo::sendStarting() {
  // Must be paired with one sendStarted, also when the send fails, or hasActiveWork and
  // hasSendInFlight stay true.
  startingSends_.update([](std::int32_t count) { return count + 1; });
}

void ConcurrentChatRepo::sendStarted() {
  startingSends_.update([](std::int32_t count) { return count - 1; });
}

// --- derived state --------------------------------------------------------------------------

bool ConcurrentChatRepo::hasActiveWork() const {
  if (startingSends_.value() >= 1) return true;
  const auto registry = sessions_.value();
  return std::any_of(registry->begin(), registry->end(),
                     [](const auto& entry) { return entry.second->hasActiveWork(); });
}

bool ConcurrentChatRepo::hasSendInFlight() const {
  if (startingSends_.value() > 0) return true;
  const auto registry = sessions_.value();
  // Looks at claims alone, so a connection still running without a claim does not count, while a
  // claim held by an open or a resume does.
  return std::any_of(registry->begin(), registry->end(),
                     [](const auto& entry) { return entry.second->requests().value() > 0; });
}

bool ConcurrentChatRepo::isReplyActive() const {
  auto session = currentSession();
  return session && session->repo()->isReplyActive();
}

platform::Flow<ChatDisplayState> ConcurrentChatRepo::displayState() const {
  // On each change of the current session the former session's flow is dropped for the new one.
  // With no session, a single default state is emitted.
  return platform::flatMapLatest(current_.asFlow(), [](const std::shared_ptr<ChatSession>& session) {
    return session ? session->repo()->displayState() : platform::flowOf<ChatDisplayState>({ChatDisplayState{}});
  });
}

platform::Flow<std::optional<ShownRevision>> ConcurrentChatRepo::shownRevision() const {
  return platform::flatMapLatest(current_.asFlow(), [](const std::shared_ptr<ChatSession>& session) {
    return session ? session->repo()->shownRevision()
                   : platform::flowOf<std::optional<ShownRevision>>({std::optional<ShownRevision>()});
  });
}

platform::Flow<std::set<std::string>> ConcurrentChatRepo::conversationsWhere(
    std::function<platform::Flow<bool>(IChatRepo&)> predicate) const {
  using Ids = std::set<std::string>;
  using MaybeId = std::optional<std::string>;
  auto perRegistry = [predicate](const RegistryPtr& registry) -> platform::Flow<Ids> {
    // With no sessions there are no flows to combine, so the empty set is emitted directly.
    if (registry->empty()) return platform::flowOf<Ids>({Ids{}});
    std::vector<platform::Flow<MaybeId>> flows;
    flows.reserve(registry->size());
    for (const auto& [id, session] : *registry) {
      // The id is copied into the lambda, because the flow is used after this loop has ended.
      flows.push_back(platform::map(predicate(*session->repo()),
                                    [id = id](const bool& holds) { return holds ? MaybeId(id) : MaybeId(); }));
    }
    // Each flow gives its id or nothing: for sessions a, b and c with true, false and true the
    // result is {a, c}.
    return platform::map(platform::combine(std::move(flows)), [](const std::vector<MaybeId>& ids) {
      Ids present;
      for (const auto& id : ids) {
        if (id) present.insert(*id);
      }
      return present;
    });
  };
  // Every registry change rebuilds the combination; distinct holds back a set equal to the one
  // before, as when an idle session is pruned.
  return platform::distinct(platform::flatMapLatest(sessions_.asFlow(), perRegistry));
}

platform::Flow<std::set<std::string>> ConcurrentChatRepo::replyingConversationIds() const {
  // Replying from the moment a reply is really coming: a send still on its way (its host may
  // never take it) is not shown as being answered.
  return conversationsWhere([](IChatRepo& repo) { return repo.replyComing(); });
}

platform::Flow<std::set<std::string>> ConcurrentChatRepo::returnedDraftConversationIds() const {
  return conversationsWhere([](IChatRepo& repo) { return repo.returnedDraftHeld(); });
}

}  // namespace vorla::chat
