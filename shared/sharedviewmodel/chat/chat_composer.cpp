#include "shared/sharedviewmodel/chat/chat_composer.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "platform/text/code_points.hpp"
#include "platform/text/common_ends.hpp"
#include "platform/text/search.hpp"
#include "platform/text/utf16.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/model/agent_tool/draft_tool_mentions.hpp"
#include "shared/sharedviewmodel/chat/given_back.hpp"

namespace vorla::sharedviewmodel {

namespace {

std::int32_t lengthOf(std::string_view text) { return static_cast<std::int32_t>(platform::utf16Length(text)); }

std::int32_t clampCursor(std::int32_t cursor, std::string_view text) {
  return std::clamp(cursor, 0, lengthOf(text));
}

// The byte offset of a UTF-16 position; a position inside a surrogate pair counts as the end
// of that character.
std::size_t byteOffset(std::string_view text, std::int32_t index) {
  for (std::int32_t i = index; i <= lengthOf(text); ++i) {
    if (auto offset = platform::utf8OffsetOfUtf16Index(text, static_cast<std::size_t>(i))) return *offset;
  }
  return text.size();
}

bool isContinuation(std::string_view text, std::size_t at) {
  return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
}

// What turned `base` into `text`: the part of `text` between the start and the end the two have
// in common, whole characters. The start steps back to a character's first byte before the end
// is counted: bytes of the start's last character that the edit kept may belong to the end (a
// letter typed before another with the same leading byte), and the end may then reach them.
std::string_view typedInto(std::string_view base, std::string_view text) {
  std::size_t start = platform::commonEnds(base, text).start;
  while (start > 0 && isContinuation(text, start)) --start;
  std::size_t end = platform::commonEnd(base, text, start);
  while (end > 0 && isContinuation(text, text.size() - end)) --end;
  return text.substr(start, text.size() - end - start);
}

bool endsInWhitespace(std::string_view text) {
  // Step back to the start of the last UTF-8 sequence.
  std::size_t start = text.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  std::string last(text.substr(start));
  return platform::trim(last).empty();
}

}  // namespace

ChatComposer::ChatComposer(std::shared_ptr<chat::IChatRepo> chatRepo, std::shared_ptr<TurnWarmup> turnWarmup,
                           platform::MutableStateStream<ChatUiState> state)
    : chatRepo_(std::move(chatRepo)), turnWarmup_(std::move(turnWarmup)), state_(std::move(state)) {}

std::vector<model::ToolCapability> ChatComposer::selectionOf(const std::vector<model::DraftToolMention>& mentions) {
  std::vector<model::ToolCapability> kept;
  std::set<std::string> ids;
  for (const auto& mention : mentions) {
    if (ids.insert(mention.capability.id).second) kept.push_back(mention.capability);
  }
  return kept;
}

ChatUiState ChatComposer::withMentionSuggestions(ChatUiState state) {
  state.mentionSuggestions.clear();
  auto query = model::ToolMentionQuery::query(state.inputText, state.inputCursor);
  if (!query) return state;
  for (const auto& mention : state.draftMentions) {
    if (mention.start <= state.inputCursor && state.inputCursor <= mention.end) return state;
  }
  if (state.selectedCapabilities.size() >= MAX_SELECTED) return state;
  for (const auto& capability : state.rest().toolCapabilities) {
    const bool selected = std::any_of(state.selectedCapabilities.begin(), state.selectedCapabilities.end(),
                                      [&](const auto& s) { return s.id == capability.id; });
    // A bare "@" offers every tool.
    if (selected || (!query->empty() && !platform::containsIgnoringCaseAndDiacritics(capability.name, *query))) continue;
    state.mentionSuggestions.push_back(capability);
    if (state.mentionSuggestions.size() == MAX_SUGGESTIONS) break;
  }
  return state;
}

void ChatComposer::setInputText(const std::string& text, std::int32_t cursor) {
  // The draft is compared where the update reads it: a key copies no state just to find out.
  bool edited = false;
  state_.update([&](ChatUiState s) {
    edited = text != s.inputText;
    return withText(std::move(s), text, cursor);
  });
  if (edited && turnWarmup_) turnWarmup_->prepareTurn(false);
}

bool ChatComposer::applyEdit(const std::string& base, const std::string& text, std::int32_t cursor) {
  bool onBase = true;
  bool edited = false;
  state_.update([&](ChatUiState s) {
    onBase = s.inputText == base;
    if (onBase) {
      edited = text != s.inputText;
      // The field shows what was given back by now.
      if (s.rest().givenBack) s.editRest().givenBack.reset();
      return withText(std::move(s), text, cursor);
    }
    // A message given back while the person typed: their text goes on after it, not into it.
    if (auto joined = editAfterGiveBack(s, base, text, cursor)) {
      edited = true;
      auto next = withText(std::move(s), std::move(joined->text), joined->cursor);
      next.editRest().givenBack = GivenBackText{text, next.inputText};
      return next;
    }
    const std::string_view typed = typedInto(base, text);
    edited = !typed.empty();
    const std::int32_t at = clampCursor(s.inputCursor, s.inputText);
    const std::size_t offset = byteOffset(s.inputText, at);
    std::string next;
    next.reserve(s.inputText.size() + typed.size());
    next.append(s.inputText, 0, offset).append(typed).append(s.inputText, offset);
    return withText(std::move(s), std::move(next), at + lengthOf(typed));
  });
  if (edited && turnWarmup_) turnWarmup_->prepareTurn(false);
  return onBase;
}

ChatUiState ChatComposer::withText(ChatUiState s, std::string text, std::int32_t cursor) {
  s.draftMentions = model::DraftToolMentions::afterEdit(s.inputText, text, s.draftMentions);
  s.inputCursor = clampCursor(cursor, text);
  s.selectedCapabilities = selectionOf(s.draftMentions);
  s.inputText = std::move(text);
  return withMentionSuggestions(std::move(s));
}

void ChatComposer::selectCapability(const model::ToolCapability& capability, bool append) {
  if (!chatRepo_->offersCapability(capability.id)) return;
  state_.update([&](ChatUiState s) {
    const bool selected = std::any_of(s.selectedCapabilities.begin(), s.selectedCapabilities.end(),
                                      [&](const auto& c) { return c.id == capability.id; });
    if (append && selected) return s;
    if (s.selectedCapabilities.size() >= MAX_SELECTED) return s;

    std::string base = s.inputText;
    std::int32_t stretchStart = 0;
    std::int32_t stretchEnd = 0;
    if (append) {
      if (!base.empty() && !endsInWhitespace(base)) base += ' ';
      stretchStart = stretchEnd = lengthOf(base);
    } else {
      const std::int32_t end = clampCursor(s.inputCursor, base);
      stretchEnd = end;
      stretchStart = end;
      if (auto query = model::ToolMentionQuery::query(base, end)) stretchStart = end - lengthOf(*query) - 1;
    }
    const std::string mention = "@" + capability.name;
    const std::size_t from = byteOffset(base, stretchStart);
    const std::size_t to = byteOffset(base, stretchEnd);
    std::string next = base.substr(0, from) + mention + " " + base.substr(to);

    auto mentions = model::DraftToolMentions::afterEdit(s.inputText, next, s.draftMentions);
    mentions.push_back(model::DraftToolMention{capability, stretchStart, stretchStart + lengthOf(mention)});
    s.inputText = std::move(next);
    s.draftMentions = std::move(mentions);
    s.selectedCapabilities = selectionOf(s.draftMentions);
    s.inputCursor = stretchStart + lengthOf(mention) + 1;
    return withMentionSuggestions(std::move(s));
  });
}

void ChatComposer::removeCapability(const std::string& capabilityId) {
  state_.update([&](ChatUiState s) {
    std::erase_if(s.draftMentions, [&](const auto& m) { return m.capability.id == capabilityId; });
    s.selectedCapabilities = selectionOf(s.draftMentions);
    return withMentionSuggestions(std::move(s));
  });
}

void ChatComposer::setInputCursor(std::int32_t position) {
  state_.update([&](ChatUiState s) {
    s.inputCursor = clampCursor(position, s.inputText);
    return withMentionSuggestions(std::move(s));
  });
}

}  // namespace vorla::sharedviewmodel
