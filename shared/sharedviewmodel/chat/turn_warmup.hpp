#pragma once
// Warms the runner for the next turn as soon as the user is about to write: when the composer
// takes the focus (always) and while the user types (at most once per chat every 20 seconds).
// A new chat is warmed under the id the next new conversation will be created with, so the
// warmed turn is the one that conversation's first message takes. Warm-ups run in the view
// model's scope; nothing waits for them and their failures are dropped.
//
// `prepareTurn` is called on the user interface's thread only: the last warm-up is a plain
// field read and written there.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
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

  static constexpr std::int64_t TYPING_WINDOW_MILLIS = 20000;

  // Returns at once. `focused`: the composer took the focus (always warms); otherwise an edit
  // that changed the text.
  virtual void prepareTurn(bool focused);

  // The id the next new conversation is created with; a fresh random id at first.
  std::string draftConversationId() const;
  void setDraftConversationId(std::string id);

 protected:
  std::shared_ptr<chat::IChatRepo> chatRepo_;
  platform::Scope scope_;
  std::function<std::int64_t()> nowMillis_;
  platform::MutableStateStream<ChatUiState> state_;

 private:
  struct Warmup {
    std::string key;
    std::int64_t atMillis = 0;
  };

  mutable std::mutex mutex_;
  std::string draftConversationId_;
  std::optional<Warmup> lastWarmup_;
};

}  // namespace vorla::sharedviewmodel
