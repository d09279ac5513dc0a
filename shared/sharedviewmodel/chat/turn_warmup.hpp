#pragma once
// Warms the runner for the next turn while the user is still typing. The warming itself is
// completed with the history loader; here it holds the next new conversation's id.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/chat/chat_repo.hpp"
#include "shared/sharedviewmodel/chat/chat_ui_state.hpp"

namespace vorla::sharedviewmodel {

// Whether `name` may go into an analytics event as a name: "^[a-z][a-z0-9_]{0,47}$", ASCII only.
bool isTelemetryName(std::string_view name);

class TurnWarmup {
 public:
  TurnWarmup(std::shared_ptr<chat::IChatRepo> chatRepo, platform::Scope scope, std::function<std::int64_t()> nowMillis,
             platform::MutableStateStream<ChatUiState> state);
  virtual ~TurnWarmup() = default;

  // Returns at once.
  virtual void prepareTurn(bool force);

  // The id the next new conversation is created with; a fresh random id at first.
  std::string draftConversationId() const;
  void setDraftConversationId(std::string id);

 protected:
  std::shared_ptr<chat::IChatRepo> chatRepo_;
  platform::Scope scope_;
  std::function<std::int64_t()> nowMillis_;
  platform::MutableStateStream<ChatUiState> state_;

 private:
  mutable std::mutex mutex_;
  std::string draftConversationId_;
};

}  // namespace vorla::sharedviewmodel
