#pragma once
// What the chat screen's benchmarks share: a conversation's settled messages and the chat
// screen's view model fed states by hand, as its observation would apply them.

#include <string>
#include <utility>
#include <vector>

#include "app/chat/chat_view_model.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/model/chat_message.hpp"
#include "shared/sharedviewmodel/chat/chat_ui_state.hpp"

namespace vorla::app::chat::bench {

// `count` messages, the user's and the assistant's in turn, each a sentence long.
inline std::vector<model::ChatMessage> settledMessages(int count) {
  std::vector<model::ChatMessage> settled(count);
  for (int i = 0; i < count; ++i) {
    auto& message = settled[i];
    message.id = "m" + std::to_string(i);
    message.isCurrentUser = i % 2 == 0;
    message.senderName = message.isCurrentUser ? "You" : "Vorla";
    message.text = "A message of the conversation, number " + std::to_string(i) + ", long enough to be a sentence.";
  }
  return settled;
}

class AppliedChat : public ChatViewModel {
 public:
  explicit AppliedChat(const platform::MutableStateStream<sharedviewmodel::ChatUiState>& states)
      : ChatViewModel(nullptr, states.asStateStream(), nullptr) {}
  using ChatViewModel::apply;
};

}  // namespace vorla::app::chat::bench
