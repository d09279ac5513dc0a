#pragma once
// One open conversation as the concurrent chat repository shares it between callers: the
// conversation's own repository, one connection that every caller awaits, a count of claimed
// requests that tells when the session is idle, a child scope whose cancellation ends all work in
// flight, and a close that runs once.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "platform/async/mutex.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/chat/chat_repo.hpp"
#include "shared/model/account_access.hpp"

namespace vorla::chat {

// The account access a session was made under; owners are compared by pointer.
using AccessStatePtr = std::shared_ptr<const model::AccountAccessState>;

class ChatSession {
 public:
  // The one connection task; published once and never replaced.
  using Connection = std::shared_ptr<const platform::Deferred<void>>;

  ChatSession(std::shared_ptr<IChatRepo> repo, AccessStatePtr access, platform::Scope scope,
              std::function<void()> onClose);
  // Cancels the scope (a session dropped without close ends its work).
  ~ChatSession();
  ChatSession(const ChatSession&) = delete;
  ChatSession& operator=(const ChatSession&) = delete;

  const std::shared_ptr<IChatRepo>& repo() const { return repo_; }
  const AccessStatePtr& access() const { return access_; }
  const platform::Scope& scope() const { return scope_; }
  platform::StateStream<Connection> connection() const { return connection_.asStateStream(); }
  platform::StateStream<std::int32_t> requests() const { return requests_.asStateStream(); }
  bool closed() const;

  // Starts the session's one connection (connectWithSnapshot of the repository, in the scope)
  // on the first call and waits for it; later calls wait for the same task and rethrow its
  // failure or cancellation; it is never retried. IllegalStateError "Check failed." for an id
  // other than the first one, before anything else happens.
  void connect(const std::string& conversationId);

  // Compare-and-set updates of `requests`.
  void claim();
  void release();

  // Runs `block(repo)` as a block of the session's scope and releases one claim when it ends,
  // whatever the outcome. Cancelling the caller does not cancel the block (the caller returns
  // only when it ends); closing the session does.
  template <class F>
  auto runClaimed(F block) -> std::invoke_result_t<F, IChatRepo&> {
    struct Release {
      ChatSession* session;
      ~Release() { session->release(); }
    } releaseOnExit{this};
    // A closed session's scope is cancelled: its blocks fail with that cancellation.
    if (auto cause = scope_.job()->cancellationCause()) std::rethrow_exception(cause);
    return platform::withScope(scope_, [&]() -> std::invoke_result_t<F, IChatRepo&> { return block(*repo_); });
  }

  // Returns when `requests` is 0.
  void awaitRequests();
  // Waits for the claims, then the connection task (its failure is not rethrown), then the
  // repository's reply.
  void awaitReplyCompletion();
  // Claimed requests, a connection still running, or the repository's own active work.
  bool hasActiveWork() const;

  // Non-cancellable; runs once. Disconnects the repository, cancels the scope, cancels and waits
  // for the connection task, runs `onClose`, then marks the session closed (also when the wait
  // or `onClose` failed, whose failure is rethrown afterwards). A failure of the disconnect or
  // of the scope's cancellation leaves the session open for another try.
  void close();

 private:
  const std::shared_ptr<IChatRepo> repo_;
  const AccessStatePtr access_;
  const platform::Scope scope_;
  const std::function<void()> onClose_;
  platform::Mutex closeMutex_;
  platform::Mutex connectMutex_;
  platform::MutableStateStream<Connection> connection_{nullptr};
  std::optional<std::string> connectedId_;  // under connectMutex_
  platform::MutableStateStream<std::int32_t> requests_{0};
  std::atomic<bool> closed_{false};  // written under closeMutex_
};

}  // namespace vorla::chat
