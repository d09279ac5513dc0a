/*
 * Shares one conversation's repository through two observable values, the connection task and the
 * count of claims. The task is published under connectMutex_ and awaited outside it, while the
 * waiting, activity and close methods read the published value without that lock. Each claim needs
 * exactly one release, because awaitRequests returns only at a count of zero.
 */
#include "shared/chat/sessions/chat_session.hpp"

#include <exception>
#include <utility>

#include "platform/core/errors.hpp"

namespace vorla::chat {

ChatSession::ChatSession(std::shared_ptr<IChatRepo> repo, AccessStatePtr access, platform::Scope scope,
                         std::function<void()> onClose)
    : repo_(std::move(repo)), access_(std::move(access)), scope_(std::move(scope)), onClose_(std::move(onClose)) {}

ChatSession::~ChatSession() { scope_.cancel("Chat session was dropped"); }

bool ChatSession::closed() const { return closed_.load(); }

void ChatSession::connect(const std::string& conversationId) {
  Connection task;
  connectMutex_.withLock([&] {
    if (connectedId_ && *connectedId_ != conversationId) throw platform::IllegalStateError();
    task = connection_.value();
    if (task) return;
    auto repo = repo_;
    // Lazy, so nothing runs until the task is published and the lock is left. The body holds the
    // repository and the id by value and does not touch the session.
    task = std::make_shared<const platform::Deferred<void>>(
        scope_.async([repo, conversationId] { repo->connectWithSnapshot(conversationId); }, platform::Start::Lazy));
    connectedId_ = conversationId;
    connection_.set(task);
  });
  // Started and awaited outside the lock: a caller cancelled while waiting leaves the task to
  // the session's scope.
  task->start();
  task->await();
}

void ChatSession::claim() {
  requests_.update([](std::int32_t count) { return count + 1; });
}

void ChatSession::release() {
  requests_.update([](std::int32_t count) { return count - 1; });
}

void ChatSession::awaitRequests() {
  requests_.waitUntil([](std::int32_t count) { return count == 0; });
}

void ChatSession::awaitReplyCompletion() {
  awaitRequests();
  if (auto task = connection_.value()) task->job()->join();
  repo_->awaitReplyCompletion();
}

bool ChatSession::hasActiveWork() const {
  if (requests_.value() > 0) return true;
  if (auto task = connection_.value(); task && !task->job()->isCompleted()) return true;
  return repo_->hasActiveWork();
}

void ChatSession::close() {
  platform::withNonCancellable([this] {
    closeMutex_.withLock([this] {
      // A second caller waits on the mutex, then leaves here without repeating the teardown.
      if (closed_.load()) return;
      repo_->disconnect();
      scope_.cancel("Chat session was closed");
      std::exception_ptr failure;
      try {
        if (auto task = connection_.value()) task->job()->cancelAndJoin("Chat session was closed");
        if (onClose_) onClose_();
      } catch (...) {
        // Kept until closed_ is set, so that a close after this failure also returns at the check
        // above.
        failure = std::current_exception();
      }
      closed_.store(true);
      if (failure) std::rethrow_exception(failure);
    });
  });
}

}  // namespace vorla::chat
