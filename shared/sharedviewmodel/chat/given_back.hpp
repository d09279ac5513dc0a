#pragma once
// A message that did not go out, given back to the person who wrote it: into its chat's composer
// while that chat shows, else into that chat's draft. It never runs into what they typed since:
// with nothing typed it comes back as it was; with something typed, the message comes first and
// their own text follows it on a line of its own, the caret where it was in their own text.
//
// A field that has not shown the given-back text yet still reports edits of the text it showed
// before: `editAfterGiveBack` reads such an edit as the person's own text going on after the
// message, never as typing into it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/model/agent_tool/draft_tool_mention.hpp"
#include "shared/model/chat_message.hpp"
#include "shared/sharedviewmodel/chat/chat_ui_state.hpp"

namespace vorla::sharedviewmodel {

// A composer's text as a draft keeps it.
struct ComposedText {
  std::string text;
  std::int32_t cursor = 0;  // UTF-16
  std::vector<model::DraftToolMention> mentions;

  bool operator==(const ComposedText&) const = default;
};

// What goes between the message given back and the person's own text.
inline constexpr const char* GIVEN_BACK_BREAK = "\n";

// The composer of `s` emptied, as a message sent from it leaves it: text, caret, mentions,
// capabilities and attachments.
void clearComposer(ChatUiState& s);

// `given` put back in front of `typed`: `given` itself when `typed` is empty, else `given`, a
// line break, then `typed` with its caret and mentions moved along.
ComposedText joinGivenBack(const ComposedText& given, const ComposedText& typed);

// The composer of `s` with the message sent from `sentFrom` (its text, caret, mentions and
// capabilities) and `attachments` given back, the attachments in front of any added since; false,
// `s` unchanged, when the two sets of attachments together are more than one message takes.
bool giveBackToComposer(ChatUiState& s, const ChatUiState& sentFrom,
                        const std::vector<model::PendingAttachment>& attachments);

// The composer's text after the field's edit of `base` into `text` (caret `cursor`), when the
// composer changed under the field only by a give-back onto `base`: the message, then `text`.
std::optional<ComposedText> editAfterGiveBack(const ChatUiState& s, const std::string& base, const std::string& text,
                                              std::int32_t cursor);

}  // namespace vorla::sharedviewmodel
