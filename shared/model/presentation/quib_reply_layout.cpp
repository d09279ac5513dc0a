/*
 * Splits a reply's content blocks into sections, a closed one ending in a text or a tool with a
 * rich result. The block list is first cut into index ranges, then each range is walked in order
 * and its finished tools and thoughts become receipts, which appendReceipt may merge within that
 * section. The live activity decides which thought is held back from the receipts. Nothing is
 * stored, so the sections are built anew on each call.
 */
#include "shared/model/presentation/quib_reply_layout.hpp"

#include <utility>

#include "platform/text/whitespace.hpp"
#include "shared/model/presentation/thinking_text.hpp"

namespace vorla::model {

namespace {

QuibReceipt toolReceipt(const content_block::ToolUse& tool, bool richCards) {
  const QuibAction action = quibActionForTool(tool.toolName);
  // Tools with an action of their own, such as "get_weather", stay without a group and so never
  // merge. CONNECTION here means that the name has no entry in quibActionForTool.
  std::optional<QuibReceiptGroup> group;
  if (tool.toolName == "web_search") {
    group = QuibReceiptGroup::SEARCH;
  } else if (tool.toolName == "read_source") {
    group = QuibReceiptGroup::READING;
  } else if (action == QuibAction::CONNECTION) {
    group = QuibReceiptGroup::CONNECTORS;
  }
  const bool failed = tool.status == ToolUseStatus::FAILED;
  const bool location = QuibReplyLayout::hasLocationResult(tool);

  // A location step shows the address, if there is one, while the raw result goes to `place`. A
  // rich result gets no body, since its block becomes the section's content; with rich cards off
  // its result is shown as the body.
  std::optional<std::string> body;
  if (location) {
    if (tool.presentation && tool.presentation->location) body = tool.presentation->location->address;
  } else if (!QuibReplyLayout::hasRichResult(tool, richCards)) {
    body = tool.result;
  }

  QuibReceipt receipt;
  receipt.id = tool.toolUseId;
  receipt.action = action;
  receipt.group = group;
  receipt.failed = failed;
  if (tool.presentation) {
    if (tool.presentation->connectors) receipt.connectors = *tool.presentation->connectors;
    if (tool.presentation->sources) receipt.sources = *tool.presentation->sources;
  }
  // The step has its own failed flag because merging joins the receipts' flags: the step still
  // tells which call failed.
  receipt.steps.push_back(QuibReceipt::Step{tool.toolUseId, tool.summary, std::move(body), failed});
  if (location) receipt.place = tool.result;
  return receipt;
}

QuibReceipt thoughtReceipt(const content_block::Thinking& thinking, std::size_t index) {
  std::string id = "thinking-" + std::to_string(index);
  QuibReceipt receipt;
  receipt.id = id;
  receipt.action = QuibAction::THINKING;
  receipt.group = QuibReceiptGroup::THINKING;
  std::optional<std::string> body;
  if (!thinking.text.empty()) body = thinking.text;
  receipt.steps.push_back(QuibReceipt::Step{std::move(id), thoughtForLabel(thinking.durationMs), std::move(body), false});
  receipt.durationMs = thinking.durationMs;
  return receipt;
}

// With rich cards off, text alone closes a section.
bool closesSection(const ContentBlock& block, bool richCards) {
  if (std::holds_alternative<content_block::Text>(block)) return true;
  const auto* tool = std::get_if<content_block::ToolUse>(&block);
  return tool != nullptr && QuibReplyLayout::hasRichResult(*tool, richCards);
}

}  // namespace

bool QuibReplyLayout::hasLocationResult(const content_block::ToolUse& tool) {
  return tool.status == ToolUseStatus::COMPLETED &&
         (tool.toolName == "get_location" || tool.toolName == "resolve_location") && tool.result &&
         !tool.result->empty();
}

bool QuibReplyLayout::hasRichResult(const content_block::ToolUse& tool, bool richCards) {
  // The type and its own payload must agree: a WEATHER presentation that holds just places is not
  // rich.
  if (!richCards || !tool.presentation || tool.status != ToolUseStatus::COMPLETED) return false;
  const ToolPresentation& presentation = *tool.presentation;
  return (presentation.type == ToolPresentationType::WEATHER && presentation.weather) ||
         (presentation.type == ToolPresentationType::PLACES && presentation.places) ||
         (presentation.type == ToolPresentationType::SPORTS && presentation.sports);
}

// Ids such as "thinking-0" recur in different messages, so an activity must be matched by message
// before its id is compared with a block's.
std::optional<QuibActivity> QuibReplyLayout::liveActivity(std::string_view messageId,
                                                          const std::optional<QuibActivity>& activity) {
  if (activity && activity->messageId == messageId) return activity;
  return std::nullopt;
}

bool QuibReplyLayout::ridesBeneath(std::string_view messageId, const std::optional<QuibActivity>& activity) {
  return activity && activity->messageId == messageId && activity->action == QuibAction::WRITING;
}

std::vector<QuibSection> QuibReplyLayout::sections(const std::vector<ContentBlock>& blocks,
                                                   std::string_view messageId,
                                                   const std::optional<QuibActivity>& activity, bool richCards) {
  const auto live = liveActivity(messageId, activity);

  // Groups as index ranges [first, end) of the block list.
  std::vector<std::pair<std::size_t, std::size_t>> groups;
  // Thought, tool without a rich result, text, thought gives [0, 3) and [3, 4).
  std::size_t groupStart = 0;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (closesSection(blocks[i], richCards)) {
      groups.emplace_back(groupStart, i + 1);
      groupStart = i + 1;
    }
  }
  // Takes the blocks after the last closing one. An empty list gets the range [0, 0), so the
  // result always has at least one section.
  if (groupStart < blocks.size() || groups.empty()) groups.emplace_back(groupStart, blocks.size());

  std::vector<QuibSection> sections;
  sections.reserve(groups.size());
  for (const auto& [first, end] : groups) {
    QuibSection section;
    // The index of the first block, so blocks added at the end leave the ids of earlier sections
    // as they were.
    section.id = first < end ? static_cast<std::int32_t>(first) : 0;
    for (std::size_t i = first; i < end; ++i) {
      const ContentBlock& block = blocks[i];
      if (const auto* tool = std::get_if<content_block::ToolUse>(&block)) {
        // A tool still running leaves no receipt. One with a rich result gives both a receipt and,
        // below, the content.
        if (tool->status != ToolUseStatus::IN_PROGRESS) appendReceipt(toolReceipt(*tool, richCards), section.receipts);
      } else if (const auto* thinking = std::get_if<content_block::Thinking>(&block)) {
        const bool isLive = live && live->id == "thinking-" + std::to_string(i);
        // A thought waits until it has stopped streaming and is no longer the live activity, so it
        // isn't shown in both places.
        if (!thinking->isStreaming && !isLive && !platform::isBlank(thinking->text) &&
            hasMeaningfulThinkingText(thinking->text)) {
          appendReceipt(thoughtReceipt(*thinking, i), section.receipts);
        }
      }
    }
    // Tested again because the last range may be unclosed, and its section then has no content.
    // The check for an empty range keeps end - 1 from wrapping.
    if (first < end && closesSection(blocks[end - 1], richCards)) section.content = blocks[end - 1];
    sections.push_back(std::move(section));
  }
  return sections;
}

}  // namespace vorla::model
