#pragma once
// What the chat shows, shared by reference among the chat view model and its components: the
// one screen state, the conversation whose history is fully displayed, and the shown
// generation that work started for an earlier conversation compares to tell it is stale.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/async/state_stream.hpp"
#include "shared/sharedviewmodel/chat/chat_ui_state.hpp"

namespace vorla::sharedviewmodel {

struct ShownChat {
  platform::MutableStateStream<ChatUiState> state{ChatUiState{}};
  // Absent while a new chat is shown.
  platform::MutableStateStream<std::optional<std::string>> displayedConversationId{std::nullopt};
  // Incremented whenever the shown conversation changes.
  std::atomic<std::int32_t> epoch{0};
};

}  // namespace vorla::sharedviewmodel
