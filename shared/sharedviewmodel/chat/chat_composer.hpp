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
  // An edit of the field that showed `base`: it gave `text`, the caret at `cursor`. While the
  // draft is `base` the edit is taken as the field has it. The draft may have gone on without
  // the field (a send cleared it, another draft was shown in its place) before the field showed
  // that: the draft then stays and takes what the edit typed (what it put in place of part of
  // `base`, their common start and end aside) at the draft's caret, which moves past it; what the
  // edit removed of `base` is not in the draft. False then: the field must show the draft.
  bool applyEdit(const std::string& base, const std::string& text, std::int32_t cursor);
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
  // `s` with `text` for its draft, the caret at `cursor`, its mentions and selection following.
  static ChatUiState withText(ChatUiState s, std::string text, std::int32_t cursor);

  std::shared_ptr<chat::IChatRepo> chatRepo_;
  std::shared_ptr<TurnWarmup> turnWarmup_;
  platform::MutableStateStream<ChatUiState> state_;
};

}  // namespace vorla::sharedviewmodel
