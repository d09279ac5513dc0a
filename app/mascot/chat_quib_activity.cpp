/*
 * Turns the newest relevant message into one activity by reading its content blocks from the end.
 * The first block of a known kind decides: a tool call, a processing stage, thinking or text, and
 * whatever leaves nothing to show falls back to waiting. Generic processing stages are the
 * exception, as they send the search on to the block before them. Titles of tools and stages also
 * pass through a filter that drops details repeating the action's own wording.
 */
#include "app/mascot/chat_quib_activity.hpp"

#include <variant>

#include "app/mascot/quib_action.hpp"
#include "platform/text/case_and_normalization.hpp"
#include "shared/model/presentation/thinking_text.hpp"

namespace vorla::app {

namespace {

using model::ChatMessage;
using model::ContentBlock;
using model::ProcessingStage;
using model::QuibAction;
using model::ToolUseStatus;
namespace block = model::content_block;

constexpr std::string_view kThinkingTitle = "Thinking\u2026";
constexpr std::string_view kEllipsis = "\u2026";

// Shares its title with real thinking; the id, the missing detail and the transient flag tell the
// two apart.
ChatQuibActivity waiting(const ChatMessage& message) {
  return ChatQuibActivity{message.id, "waiting", QuibAction::THINKING, std::string(kThinkingTitle), std::nullopt, true};
}

ChatQuibActivity thinkingActivity(const block::Thinking& thinking, std::size_t position, const std::string& messageID) {
  return ChatQuibActivity{messageID, "thinking-" + std::to_string(position), QuibAction::THINKING,
                          std::string(kThinkingTitle), model::thinkingPreview(thinking.text), false};
}

// Looks past trailing processing blocks. Thinking followed by a generic stage gives "thinking-0",
// but with a text block between them the result is waiting.
ChatQuibActivity thinkingOrWaiting(const ChatMessage& message) {
  const auto& blocks = message.contentBlocks;
  // The test runs before the decrement, so the index is valid inside the loop, an empty list skips
  // it, and the unsigned counter cannot wrap inside.
  for (std::size_t i = blocks.size(); i-- > 0;) {
    if (std::holds_alternative<block::Processing>(blocks[i])) continue;
    if (const auto* thinking = std::get_if<block::Thinking>(&blocks[i])) return thinkingActivity(*thinking, i, message.id);
    break;
  }
  return waiting(message);
}

// The caller handles PROCESSING and PREPARING_RESPONSE first, so READING here stands for the image
// and document stages.
QuibAction stageAction(ProcessingStage stage) {
  return stage == ProcessingStage::SELECTING_CONNECTIONS ? QuibAction::CONNECTION : QuibAction::READING;
}

// Trims spaces, tabs, "…" and "." (never line breaks) from both ends.
std::string_view trimmedOfFiller(std::string_view text) {
  // The ellipsis takes several bytes in UTF-8 and is therefore matched as a whole, not by
  // character. Emptiness is checked on every round because front() and back() need at least one
  // byte.
  auto strip = [&](bool front) {
    for (;;) {
      if (text.empty()) return;
      if (front) {
        if (text.front() == ' ' || text.front() == '\t' || text.front() == '.') { text.remove_prefix(1); continue; }
        if (text.starts_with(kEllipsis)) { text.remove_prefix(kEllipsis.size()); continue; }
      } else {
        if (text.back() == ' ' || text.back() == '\t' || text.back() == '.') { text.remove_suffix(1); continue; }
        if (text.ends_with(kEllipsis)) { text.remove_suffix(kEllipsis.size()); continue; }
      }
      return;
    }
  };
  strip(true);
  strip(false);
  return text;
}

}  // namespace

namespace chat_quib_activity {

std::string stageText(const block::Processing& processing) {
  switch (processing.stage) {
    case ProcessingStage::READING_IMAGE:
      return "Reading image\u2026";
    case ProcessingStage::READING_DOCUMENT:
      // A page is named only when both numbers are known; with one of them missing the plain title
      // is used.
      if (processing.current && processing.total) {
        return "Reading document \u00B7 page " + std::to_string(*processing.current) + " of " +
               std::to_string(*processing.total);
      }
      return "Reading document\u2026";
    case ProcessingStage::UNDERSTANDING_DOCUMENT:
      return "Understanding the document\u2026";
    case ProcessingStage::SELECTING_CONNECTIONS:
      return "Finding connectors\u2026";
    case ProcessingStage::PROCESSING:
    case ProcessingStage::PREPARING_RESPONSE:
      return "";
  }
  return "";
}

std::optional<std::string> meaningfulDetail(const std::optional<std::string>& text, QuibAction action) {
  if (!text) return std::nullopt;
  const std::string_view trimmed = trimmedOfFiller(*text);
  if (trimmed.empty()) return std::nullopt;
  const std::string folded = platform::toLowerCase(trimmed);
  if (folded == platform::toLowerCase(caption(action)) || folded == platform::toLowerCase(label(action))) return std::nullopt;
  // Trimming and lower-casing serve the comparison only; the caller gets the text as it was. A
  // detail of just "…" trims to nothing and is dropped.
  return text;
}

}  // namespace chat_quib_activity

std::optional<ChatQuibActivity> ChatQuibActivity::ofNewest(const ChatMessage& message) {
  if (message.isCurrentUser) return waiting(message);

  const auto& blocks = message.contentBlocks;
  for (std::size_t i = blocks.size(); i-- > 0;) {
    const ContentBlock& current = blocks[i];
    if (const auto* tool = std::get_if<block::ToolUse>(&current)) {
      // Only a running tool is shown. Once the last one has ended, the reply is waiting for its
      // next event.
      if (tool->status != ToolUseStatus::IN_PROGRESS) return waiting(message);
      const QuibAction action = model::quibActionForTool(tool->toolName);
      // A summary that is present is used as it stands; the label with an ellipsis replaces only
      // an absent one.
      std::string title = tool->summary ? *tool->summary : std::string(label(action)) + std::string(kEllipsis);
      return ChatQuibActivity{message.id, tool->toolUseId, action, std::move(title),
                              chat_quib_activity::meaningfulDetail(tool->summary, action), false};
    }
    if (const auto* processing = std::get_if<block::Processing>(&current)) {
      if (processing->stage == ProcessingStage::PROCESSING || processing->stage == ProcessingStage::PREPARING_RESPONSE) {
        return thinkingOrWaiting(message);
      }
      const QuibAction action = stageAction(processing->stage);
      std::string title = chat_quib_activity::stageText(*processing);
      // Must come before the title is moved into the result; the detail is a copy of its own.
      auto detail = chat_quib_activity::meaningfulDetail(title, action);
      return ChatQuibActivity{message.id, "processing-" + std::to_string(i), action, std::move(title),
                              std::move(detail), true};
    }
    if (const auto* thinking = std::get_if<block::Thinking>(&current)) {
      return thinkingActivity(*thinking, i, message.id);
    }
    if (const auto* text = std::get_if<block::Text>(&current)) {
      // Text counts as writing only while it streams and has content; an empty or finished block
      // means waiting.
      if (text->isStreaming && !text->text.empty()) {
        return ChatQuibActivity{message.id, "writing", QuibAction::WRITING, "Putting it into words\u2026",
                                std::nullopt, true};
      }
      return waiting(message);
    }
  }
  // Reached when the message has no blocks, or none of the kinds handled above.
  return waiting(message);
}

}  // namespace vorla::app
