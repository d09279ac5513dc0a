#pragma once
// What the mascot acts out while a reply is produced (its action vocabulary and the current
// activity of the latest reply) and the receipts shown under a finished reply, with the rule
// that merges consecutive receipts of one kind. Pure functions; any thread.

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/model/chat_message.hpp"
#include "shared/model/content_block.hpp"
#include "shared/model/tool_presentation.hpp"

namespace vorla::model {

enum class QuibAction {
  WEATHER,
  SEARCH,
  READING,
  CONNECTION,
  WRITING,
  READY,
  THINKING,
  PREPARING,
  LOCATION,
  PLACES,
  SPORTS,
  NOTING,
  REMEMBERING,
};
BOOST_DESCRIBE_ENUM(QuibAction, WEATHER, SEARCH, READING, CONNECTION, WRITING, READY, THINKING, PREPARING, LOCATION,
                    PLACES, SPORTS, NOTING, REMEMBERING)

// The mascot animation state that acts the action out ("weather", "search", ...).
std::string_view animationState(QuibAction action);
// Lower-case phrases that say no more than the action itself: a tool summary equal to one of
// them is not shown as a detail.
const std::vector<std::string_view>& genericPhrases(QuibAction action);
// The action of a tool by its name; CONNECTION for any tool without an entry.
QuibAction quibActionForTool(std::string_view toolName);
QuibAction quibActionForStage(ProcessingStage stage);

struct QuibActivity {
  static constexpr std::string_view WAITING_ID = "waiting";
  static constexpr std::string_view WRITING_ID = "writing";
  static constexpr std::string_view LIVE_ID = "live";

  std::string messageId;
  std::string id;
  QuibAction action = QuibAction::THINKING;
  std::optional<std::string> detail;
  std::optional<content_block::Processing> processing;

  // Where the mascot lands: the message id, ":" and "writing" while writing, else "live".
  std::string landingId() const;

  // The mascot's activity over the chat's messages while a reply is produced: none when not
  // responding or when every message is a family member's.
  static std::optional<QuibActivity> current(const std::vector<ChatMessage>& messages, bool responding);

  bool operator==(const QuibActivity&) const = default;
};
BOOST_DESCRIBE_STRUCT(QuibActivity, (), (messageId, id, action, detail, processing))

// Receipt kinds that merge when consecutive; THINKING never merges.
enum class QuibReceiptGroup { SEARCH, READING, CONNECTORS, THINKING };
BOOST_DESCRIBE_ENUM(QuibReceiptGroup, SEARCH, READING, CONNECTORS, THINKING)

namespace quib_receipt {
// One step of a receipt: a tool call or a thought.
struct Step {
  std::string id;
  std::optional<std::string> title;
  std::optional<std::string> body;
  bool failed = false;

  bool operator==(const Step&) const = default;
};
BOOST_DESCRIBE_STRUCT(Step, (), (id, title, body, failed))
}  // namespace quib_receipt

struct QuibReceipt {
  using Step = quib_receipt::Step;

  std::string id;  // the tool use's id, or "thinking-" and the block index
  QuibAction action = QuibAction::CONNECTION;
  std::optional<QuibReceiptGroup> group;
  bool failed = false;
  std::vector<LoadedConnectorPresentation> connectors;
  std::vector<ToolSourcePresentation> sources;
  std::vector<Step> steps;
  std::optional<std::int64_t> durationMs;
  std::optional<std::string> place;  // the result of a completed location tool

  // Connectors or sources to list, or a step with a body.
  bool hasDetails() const;

  bool operator==(const QuibReceipt&) const = default;
};
BOOST_DESCRIBE_STRUCT(QuibReceipt, (), (id, action, group, failed, connectors, sources, steps, durationMs, place))

// Adds the receipt to a section's list, merged into the last one when both have the same group
// other than THINKING: steps joined, sources unique by url, connectors replaced in place by id
// with their tools joined unique by id.
void appendReceipt(QuibReceipt receipt, std::vector<QuibReceipt>& receipts);

}  // namespace vorla::model
