#pragma once
// The chat-session factory of tests, made as the application's wiring makes it: for the account
// that is space-ready now ("Unlock your account first" otherwise), its history access, an owner
// check that is true while that very access object is current and the signed-in user is its
// account (a cancellation "Conversation owner changed" when it fails at once), a child scope of
// its own, then the conversation's execution, its runner chat repository and the session.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/core/errors.hpp"
#include "shared/chat/runner/runner_chat_repo.hpp"
#include "shared/chat/sessions/chat_session.hpp"

namespace vorla::chat::testing {

struct RunnerChatSessionInputs {
  using MakeExecution = std::function<std::shared_ptr<IRunnerChatExecution>(
      const space::ConversationHistoryAccess& access, const std::string& deviceKeyId, std::function<bool()> isCurrent)>;
  // Everything of the repository but the execution, access, owner check and scope.
  using MakeRepo = std::function<RunnerChatRepo::Collaborators(const space::ConversationHistoryAccess& access)>;

  platform::StateStream<AccessStatePtr> accessState{nullptr};
  // Blocking: the history access of the signed-in account.
  std::function<space::ConversationHistoryAccess()> sessionAccess;
  // The user of the backend's sign-in session, absent without one.
  std::function<std::optional<std::string>()> signedInUser;
  // The scope under which each session gets a child scope of its own.
  platform::Scope parent{std::shared_ptr<platform::Job>()};
  MakeExecution execution;
  MakeRepo repo;
};

// Builds one session; a ConcurrentChatRepo calls it whenever it needs one.
inline std::shared_ptr<ChatSession> openRunnerChatSession(const RunnerChatSessionInputs& in) {
  const AccessStatePtr owner = in.accessState.value();
  const auto* ready = owner ? std::get_if<model::account_access::SpaceReady>(owner.get()) : nullptr;
  if (!ready) throw platform::IllegalArgumentError("Unlock your account first");
  const auto access = in.sessionAccess();
  const std::string accountId = ready->accountId;
  std::function<bool()> isCurrent = [stream = in.accessState, owner, signedIn = in.signedInUser, accountId] {
    return stream.value() == owner && signedIn() == std::optional(accountId);
  };
  if (!isCurrent()) throw platform::CancellationError("Conversation owner changed");
  const auto scope = platform::Scope::child(in.parent.job());

  auto collaborators = in.repo(access);
  collaborators.execution = in.execution(access, ready->deviceKeyId, isCurrent);
  collaborators.access = access;
  collaborators.isCurrent = isCurrent;
  collaborators.scope = scope;
  auto repo = std::make_shared<RunnerChatRepo>(std::move(collaborators));
  return std::make_shared<ChatSession>(std::move(repo), owner, scope, [] {});
}

}  // namespace vorla::chat::testing
