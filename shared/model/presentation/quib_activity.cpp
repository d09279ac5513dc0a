/*
 * Works out what the mascot is doing from the last content block of the newest message that is not
 * a family member's, and joins consecutive receipts of one kind. The activity side maps tool names
 * and processing stages to actions, and uses the phrase table to drop tool summaries that add
 * nothing. The receipt side is separate: it changes the caller's list, so receipts have to be
 * handed over in display order. The lookup tables are built on first use and stay constant.
 */
#include "shared/model/presentation/quib_activity.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "platform/text/case_and_normalization.hpp"
#include "platform/text/code_points.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/model/presentation/thinking_text.hpp"

namespace vorla::model {

namespace {

struct ActionTraits {
  std::string_view animationState;
  std::vector<std::string_view> genericPhrases;
};

// The action's value is the index here, so rows must stand in the order QuibAction declares:
// SPORTS is 10 and picks the eleventh row. A new action needs its row at the same place and a
// larger array. Phrases must be lower case and without outer full stops, or isTrivialSummary can't
// match them.
const std::array<ActionTraits, 13>& actionTraits() {
  static const std::array<ActionTraits, 13> traits = {{
      {"weather", {"checking the weather", "weather"}},
      {"search", {"searching", "exploring"}},
      {"reading", {"reading"}},
      {"connection", {"working in your apps", "connecting"}},
      {"writing", {"writing", "composing"}},
      {"ready", {"all yours"}},
      {"thinking", {"thinking"}},
      {"preparing", {"getting ready", "preparing"}},
      {"location", {"finding you", "location"}},
      {"places", {"looking around", "places"}},
      {"sports", {"checking the score", "sports"}},
      {"noting", {"keeping a note", "notes"}},
      {"remembering", {"remembering", "recall"}},
  }};
  return traits;
}

// The id is fixed, so successive waiting activities on one message compare equal.
QuibActivity waitingActivity(const std::string& messageId) {
  return QuibActivity{messageId, std::string(QuibActivity::WAITING_ID), QuibAction::THINKING, std::nullopt,
                      std::nullopt};
}

// `index` is the block's place in the whole message. QuibReplyLayout::sections builds the same id
// to recognise the live thought, so the two formats must change together.
QuibActivity thinkingActivity(const content_block::Thinking& block, std::size_t index, const std::string& messageId) {
  return QuibActivity{messageId, "thinking-" + std::to_string(index), QuibAction::THINKING,
                      thinkingPreview(block.text), std::nullopt};
}

bool isTrimmedFromSummary(char32_t c) { return platform::isWhitespace(c) || c == U'.' || c == U'\u2026'; }

// The summary without white space, full stops and ellipses at both ends.
std::string_view trimSummary(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    auto decoded = platform::decodeCodePoint(text, start);
    if (!isTrimmedFromSummary(decoded.value)) break;
    start += decoded.byteLength;
  }
  // Code points vary in length, so the end is found walking forward: keptEnd moves past each one
  // that is kept, which leaves inner stops alone. "St. Ives..." gives "St. Ives", and a text of
  // dots alone gives an empty view.
  std::size_t end = start;
  std::size_t keptEnd = start;
  while (end < text.size()) {
    auto decoded = platform::decodeCodePoint(text, end);
    end += decoded.byteLength;
    if (!isTrimmedFromSummary(decoded.value)) keptEnd = end;
  }
  return text.substr(start, keptEnd - start);
}

// For SEARCH, " Searching... " folds to "searching" and is trivial, while "Searching flights" is
// not.
bool isTrivialSummary(std::string_view summary, QuibAction action) {
  std::string folded = platform::toLowerCase(trimSummary(summary));
  if (folded.empty()) return true;
  const auto& phrases = genericPhrases(action);
  return std::find(phrases.begin(), phrases.end(), folded) != phrases.end();
}

}  // namespace

std::string_view animationState(QuibAction action) { return actionTraits()[static_cast<std::size_t>(action)].animationState; }

const std::vector<std::string_view>& genericPhrases(QuibAction action) {
  return actionTraits()[static_cast<std::size_t>(action)].genericPhrases;
}

QuibAction quibActionForTool(std::string_view toolName) {
  static const std::array<std::pair<std::string_view, QuibAction>, 9> actionsByTool = {{
      {"get_weather", QuibAction::WEATHER},
      {"web_search", QuibAction::SEARCH},
      {"get_location", QuibAction::LOCATION},
      {"resolve_location", QuibAction::LOCATION},
      {"find_places", QuibAction::PLACES},
      {"get_sports", QuibAction::SPORTS},
      {"read_source", QuibAction::READING},
      {"notes", QuibAction::NOTING},
      {"recall", QuibAction::REMEMBERING},
  }};
  for (const auto& [name, action] : actionsByTool) {
    if (name == toolName) return action;
  }
  return QuibAction::CONNECTION;
}

QuibAction quibActionForStage(ProcessingStage stage) {
  switch (stage) {
    case ProcessingStage::PROCESSING:
    case ProcessingStage::PREPARING_RESPONSE:
      return QuibAction::PREPARING;
    case ProcessingStage::READING_IMAGE:
    case ProcessingStage::READING_DOCUMENT:
    case ProcessingStage::UNDERSTANDING_DOCUMENT:
      return QuibAction::READING;
    case ProcessingStage::SELECTING_CONNECTIONS:
      return QuibAction::CONNECTION;
  }
  // Reached for a stage value that no case names.
  return QuibAction::PREPARING;
}

// Tools, thoughts and waiting on message "m1" share "m1:live", so the landing place changes when
// writing starts, not at each new activity.
std::string QuibActivity::landingId() const {
  return messageId + ":" + std::string(action == QuibAction::WRITING ? WRITING_ID : LIVE_ID);
}

std::optional<QuibActivity> QuibActivity::current(const std::vector<ChatMessage>& messages, bool responding) {
  if (!responding) return std::nullopt;
  // Searched from the newest message back. The one found may be the user's own, and the mascot
  // then waits on that message's id.
  auto last = std::find_if(messages.rbegin(), messages.rend(),
                           [](const ChatMessage& message) { return !message.familyMemberId.has_value(); });
  if (last == messages.rend()) return std::nullopt;
  const ChatMessage& message = *last;
  if (message.isCurrentUser || message.contentBlocks.empty()) return waitingActivity(message.id);

  // Messages without blocks have returned already, so the subtraction can't wrap.
  const std::size_t index = message.contentBlocks.size() - 1;
  const ContentBlock& block = message.contentBlocks[index];

  if (const auto* tool = std::get_if<content_block::ToolUse>(&block)) {
    // A finished or failed tool as the last block means that nothing has followed it yet.
    if (tool->status != ToolUseStatus::IN_PROGRESS) return waitingActivity(message.id);
    QuibAction action = quibActionForTool(tool->toolName);
    std::optional<std::string> detail;
    // Trimming and folding serve the comparison alone; the detail keeps the summary as it came.
    if (tool->summary && !isTrivialSummary(*tool->summary, action)) detail = tool->summary;
    return QuibActivity{message.id, tool->toolUseId, action, std::move(detail), std::nullopt};
  }
  if (const auto* processing = std::get_if<content_block::Processing>(&block)) {
    if (processing->stage == ProcessingStage::PROCESSING || processing->stage == ProcessingStage::PREPARING_RESPONSE) {
      // These two stages name no particular work, so a thought just before them stays on show: a
      // thought followed by two processing blocks gives "thinking-0". Any other kind of block ends
      // the search.
      for (std::size_t i = message.contentBlocks.size(); i-- > 0;) {
        const ContentBlock& earlier = message.contentBlocks[i];
        if (std::holds_alternative<content_block::Processing>(earlier)) continue;
        if (const auto* thinking = std::get_if<content_block::Thinking>(&earlier)) {
          return thinkingActivity(*thinking, i, message.id);
        }
        break;
      }
      return waitingActivity(message.id);
    }
    return QuibActivity{message.id, "processing-" + std::to_string(index), quibActionForStage(processing->stage),
                        std::nullopt, *processing};
  }
  if (const auto* thinking = std::get_if<content_block::Thinking>(&block)) {
    return thinkingActivity(*thinking, index, message.id);
  }
  // The other kinds must have returned by here: std::get throws on a block that is not text, so a
  // new block kind needs its own branch above.
  const auto& text = std::get<content_block::Text>(block);
  if (text.isStreaming && !text.text.empty()) {
    return QuibActivity{message.id, std::string(WRITING_ID), QuibAction::WRITING, std::nullopt, std::nullopt};
  }
  return waitingActivity(message.id);
}

bool QuibReceipt::hasDetails() const {
  return !connectors.empty() || !sources.empty() ||
         std::any_of(steps.begin(), steps.end(), [](const Step& step) { return step.body.has_value(); });
}

// The comparison is with the last receipt alone, so SEARCH, THINKING, SEARCH stays three entries,
// and a receipt without a group is always added on its own. On a merge the older receipt keeps its
// id, action, duration and place, and those of the incoming one are dropped.
void appendReceipt(QuibReceipt receipt, std::vector<QuibReceipt>& receipts) {
  const bool merges = receipt.group && *receipt.group != QuibReceiptGroup::THINKING && !receipts.empty() &&
                      receipts.back().group == receipt.group;
  if (!merges) {
    receipts.push_back(std::move(receipt));
    return;
  }
  QuibReceipt& last = receipts.back();
  last.failed = last.failed || receipt.failed;
  for (auto& step : receipt.steps) last.steps.push_back(std::move(step));

  // The older list goes first, so the first source seen with a url wins. The set keeps its own
  // copy of the url, made before the source is moved away.
  std::unordered_set<std::string> urls;
  std::vector<ToolSourcePresentation> sources;
  for (auto* list : {&last.sources, &receipt.sources}) {
    for (auto& source : *list) {
      if (urls.insert(source.url).second) sources.push_back(std::move(source));
    }
  }
  last.sources = std::move(sources);

  for (auto& incoming : receipt.connectors) {
    auto existing = std::find_if(last.connectors.begin(), last.connectors.end(),
                                 [&](const LoadedConnectorPresentation& c) { return c.id == incoming.id; });
    if (existing == last.connectors.end()) {
      // Adding may move the vector's elements and leave `existing` dangling, so it is looked up
      // afresh for each incoming connector.
      last.connectors.push_back(std::move(incoming));
      continue;
    }
    // The connector keeps its position but takes the incoming name, icon and logo, while the older
    // entry wins among tools: a, b joined with b, c gives a, the older b, c. The list is gathered
    // before the assignment because its tools are moved out of both connectors.
    std::vector<LoadedToolPresentation> tools;
    std::unordered_set<std::string> toolIds;
    for (auto* list : {&existing->tools, &incoming.tools}) {
      for (auto& tool : *list) {
        if (toolIds.insert(tool.id).second) tools.push_back(std::move(tool));
      }
    }
    *existing = LoadedConnectorPresentation{std::move(incoming.id), std::move(incoming.name),
                                            std::move(incoming.iconName), std::move(incoming.logoUrl),
                                            std::move(tools)};
  }
}

}  // namespace vorla::model
