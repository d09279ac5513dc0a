#pragma once
// The composer's fields of the chat state: text, cursor, tool mentions, the selected tools and
// the suggestions for the mention being typed. Positions count UTF-16 units. Every change is
// one update of the state stream.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/async/state_stream.hpp"
#include "shared/chat/chat_repo.hpp"
#include "shared/sharedviewmodel/chat/chat_ui_state.hpp"
#include "shared/sharedviewmodel/chat/turn_warmup.hpp"

namespace vorla::sharedviewmodel {

class ChatComposer {
 public:
  static constexpr std::size_t MAX_SELECTED = 6;
  static constexpr std::size_t MAX_SUGGESTIONS = 6;

  ChatComposer(std::shared_ptr<chat::IChatRepo> chatRepo, std::shared_ptr<TurnWarmup> turnWarmup,
               platform::MutableStateStream<ChatUiState> state);

  void setInputText(const std::string& text, std::int32_t cursor);
  // Adds a mention of `capability`: at the "@" query before the cursor, or at the end of the
  // text when `append` (unless the capability is already selected).
  void selectCapability(const model::ToolCapability& capability, bool append);
  // Drops the mentions of the capability; their characters stay as plain text.
  void removeCapability(const std::string& capabilityId);
  void setInputCursor(std::int32_t position);

  // `state` with its suggestions recomputed.
  static ChatUiState withMentionSuggestions(ChatUiState state);
  // The capabilities of the mentions, each id once, in mention order.
  static std::vector<model::ToolCapability> selectionOf(const std::vector<model::DraftToolMention>& mentions);

 private:
  std::shared_ptr<chat::IChatRepo> chatRepo_;
  std::shared_ptr<TurnWarmup> turnWarmup_;
  platform::MutableStateStream<ChatUiState> state_;
};

}  // namespace vorla::sharedviewmodel
