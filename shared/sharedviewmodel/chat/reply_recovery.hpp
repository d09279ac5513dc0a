#pragma once
// Recovering a reply that needs the user's help: a command whose delivery the runner could not
// confirm (retried, refreshed, accepted, denied or cancelled from its card), and an assistant
// reply that failed and can be tried again.
//
// Both check the state first, so a stale tap does nothing; the recovery's busy flag is set by
// one compare-and-set, so two taps start at most one task. Repository work runs in the view
// model's scope; every later write is one update of the state stream, and the shown generation
// keeps a slow failure away from a conversation the user has left.

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/chat/chat_repo.hpp"
#include "shared/model/presentation/toasts.hpp"
#include "shared/sharedviewmodel/chat/shown_chat.hpp"

namespace vorla::sharedviewmodel {

class ReplyRecovery {
 public:
  static constexpr const char* NOT_SENT = "Message was not sent. Please try again.";
  static constexpr const char* NOT_COMPLETED = "Action could not be completed.";

  // `submittedIds`: the ids of the messages this chat screen has submitted.
  ReplyRecovery(std::shared_ptr<chat::IChatRepo> chatRepo, platform::Scope scope,
                platform::StateStream<std::set<std::string>> submittedIds, std::shared_ptr<ShownChat> shownChat,
                model::ToastManager& toasts);

  void recoverCommand(const chat::ChatCommandRecovery& recovery);
  void retryReply(const std::string& messageId);

 private:
  void runRecovery(const chat::ChatCommandRecovery& recovery, std::int32_t generation);
  void showRecoveryFailure(const chat::ChatCommandRecovery& recovery, const std::exception_ptr& failure,
                           std::int32_t generation);
  void runRetry(const std::string& messageId, const std::optional<std::string>& conversationId, AskedReply& asked);

  std::shared_ptr<chat::IChatRepo> chatRepo_;
  platform::Scope scope_;
  platform::StateStream<std::set<std::string>> submittedIds_;
  std::shared_ptr<ShownChat> shownChat_;
  model::ToastManager& toasts_;
};

}  // namespace vorla::sharedviewmodel
