#pragma once
// Whether a runner chat repository may still act for its conversation (it was not
// disconnected and its chat session still belongs to the signed-in account), and the watch
// that shows the title the runner reports during a turn after a shared reply was reviewed.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/async/job.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/chat/runner/runner_chat_execution.hpp"

namespace vorla::chat {

class SessionOwnership {
 public:
  using IsCurrent = std::function<bool()>;

  explicit SessionOwnership(IsCurrent isCurrent) : isCurrent_(std::move(isCurrent)) {}

  // IllegalStateError "Conversation owner changed" once disconnected (without asking
  // `isCurrent`) or while `isCurrent` answers false.
  void requireOwner() const;
  // Set by the repository's disconnect; never reset.
  void markOwnerChanged() { ownerChanged_.set(true); }
  platform::StateStream<bool> ownerChanged() const { return ownerChanged_.asStateStream(); }
  // Whether the session still belongs to the signed-in account (asked as is).
  bool isCurrent() const { return isCurrent_(); }
  // The check as a function for the collaborators.
  std::function<void()> check() const {
    return [this] { requireOwner(); };
  }

 private:
  IsCurrent isCurrent_;
  platform::MutableStateStream<bool> ownerChanged_{false};
};

class TitleWatch {
 public:
  static constexpr std::chrono::milliseconds LIMIT{45'000};
  using ApplyTitle = std::function<void(const std::string& conversationId, const std::string& title)>;

  TitleWatch(platform::Scope scope, std::shared_ptr<IRunnerChatExecution> execution,
             platform::StateStream<std::optional<std::string>> conversationId, ApplyTitle applyTitle);

  // Starts (or restarts) the watch of the turn in the conversation shown now; nothing without
  // one. Returns at once.
  void watchTitle(const std::string& turnId);
  // Cancels the running watch, without waiting for it.
  void cancel();
  // The running watch, for tests.
  std::shared_ptr<platform::Job> job() const;

 private:
  platform::Scope scope_;
  std::shared_ptr<IRunnerChatExecution> execution_;
  platform::StateStream<std::optional<std::string>> conversationId_;
  ApplyTitle applyTitle_;
  mutable std::mutex mutex_;
  std::shared_ptr<platform::Job> job_;
};

}  // namespace vorla::chat
