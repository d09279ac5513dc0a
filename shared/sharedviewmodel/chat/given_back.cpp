/*
 * Composes what the composer holds once an unsent message comes back, working on plain values with
 * no locks or stored drafts involved. joinGivenBack is the one place where message and typed text
 * are put together, and both giveBackToComposer and editAfterGiveBack go through it.
 * giveBackToComposer leaves the text before and after in givenBack, and editAfterGiveBack relies
 * on that pair to split the message off again, so a change to the break or to the joining order
 * touches both.
 */
#include "shared/sharedviewmodel/chat/given_back.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "platform/text/utf16.hpp"
#include "shared/runner/attachments.hpp"

namespace vorla::sharedviewmodel {

namespace {

// Carets and mention spans count UTF-16 units while std::string sizes count bytes, so every shift
// of a position has to go through here.
std::int32_t givenBackUnits(const std::string& text) { return static_cast<std::int32_t>(platform::utf16Length(text)); }

// Merges by id in order of first appearance: {a, b} and {b, c} give a, b, c, with b taken from the
// first list.
std::vector<model::ToolCapability> joinedCapabilities(const std::vector<model::ToolCapability>& first,
                                                      const std::vector<model::ToolCapability>& second) {
  std::vector<model::ToolCapability> joined;
  std::set<std::string> ids;
  for (const auto* list : {&first, &second}) {
    for (const auto& capability : *list) {
      if (ids.insert(capability.id).second) joined.push_back(capability);
    }
  }
  return joined;
}

}  // namespace

void clearComposer(ChatUiState& s) {
  s.inputText.clear();
  s.selectedCapabilities.clear();
  s.mentionSuggestions.clear();
  s.editRest().pendingAttachments.clear();
  s.draftMentions.clear();
  s.inputCursor = 0;
}

ComposedText joinGivenBack(const ComposedText& given, const ComposedText& typed) {
  // Only the text decides: the caret and mentions of an empty typed text are dropped with it.
  if (typed.text.empty()) return given;
  ComposedText joined;
  joined.text = given.text + GIVEN_BACK_BREAK + typed.text;
  // Given "Hi" and typed "you" with caret 1, the shift is 2 + 1 = 3, the text "Hi\nyou" and the
  // caret 4.
  const std::int32_t shift = givenBackUnits(given.text) + givenBackUnits(GIVEN_BACK_BREAK);
  // Clamped before the shift, so a caret outside the typed text still lands within the typed part
  // and not in the message.
  joined.cursor = shift + std::clamp<std::int32_t>(typed.cursor, 0, givenBackUnits(typed.text));
  joined.mentions = given.mentions;
  for (auto mention : typed.mentions) {
    mention.start += shift;
    mention.end += shift;
    joined.mentions.push_back(std::move(mention));
  }
  return joined;
}

bool giveBackToComposer(ChatUiState& s, const ChatUiState& sentFrom,
                        const std::vector<model::PendingAttachment>& attachments) {
  const auto& added = s.rest().pendingAttachments;
  // Selected capabilities alone do not count as something written; they are replaced by those of
  // the message.
  if (s.inputText.empty() && added.empty()) {
    // Nothing written since: the composer as it was.
    s.inputText = sentFrom.inputText;
    s.selectedCapabilities = sentFrom.selectedCapabilities;
    s.inputCursor = sentFrom.inputCursor;
    s.draftMentions = sentFrom.draftMentions;
    s.mentionSuggestions.clear();
    s.editRest().pendingAttachments = attachments;
    // An empty first text records that the whole composer is the message, with no break to cut off
    // later.
    s.editRest().givenBack = GivenBackText{"", s.inputText};
    return true;
  }
  // Checked before the first write, which is what keeps the state unchanged on false.
  if (attachments.size() + added.size() > static_cast<std::size_t>(runner::RunnerAttachmentLimits::MAX_ATTACHMENTS))
    return false;
  // Copied now because inputText is overwritten below, while givenBack needs the text from before
  // the join.
  const std::string before = s.inputText;
  const auto joined = joinGivenBack(ComposedText{sentFrom.inputText, sentFrom.inputCursor, sentFrom.draftMentions},
                                    ComposedText{s.inputText, s.inputCursor, s.draftMentions});
  s.inputText = joined.text;
  s.inputCursor = joined.cursor;
  s.draftMentions = joined.mentions;
  s.selectedCapabilities = joinedCapabilities(sentFrom.selectedCapabilities, s.selectedCapabilities);
  s.mentionSuggestions.clear();
  std::vector<model::PendingAttachment> all = attachments;
  all.insert(all.end(), added.begin(), added.end());
  s.editRest().pendingAttachments = std::move(all);
  s.editRest().givenBack = GivenBackText{before, s.inputText};
  return true;
}

std::optional<ComposedText> editAfterGiveBack(const ChatUiState& s, const std::string& base, const std::string& text,
                                              std::int32_t cursor) {
  const auto& given = s.rest().givenBack;
  // Both ends must match: the edit started from the text before the give-back, and the composer
  // still holds exactly what the give-back left.
  if (!given || given->before != base || given->after != s.inputText) return std::nullopt;
  // What the composer held in front of the person's own text: the message given back.
  std::string message = given->after;
  if (!base.empty()) {
    // With base "you" and composer "Hi\nyou" the tail is "\nyou", leaving "Hi"; an edit to "your"
    // with caret 4 then gives "Hi\nyour" with caret 7.
    const std::string tail = GIVEN_BACK_BREAK + base;
    if (message.size() < tail.size() || message.compare(message.size() - tail.size(), tail.size(), tail) != 0)
      return std::nullopt;
    message.resize(message.size() - tail.size());
  }
  // No mentions are passed for either part, so the result carries none.
  ComposedText messageText{message, givenBackUnits(message), {}};
  if (text.empty()) return messageText;
  return joinGivenBack(messageText, ComposedText{text, cursor, {}});
}

}  // namespace vorla::sharedviewmodel
