#pragma once
// The parts a reply is shown as (text, thinking, tool uses, a processing indicator) and the
// state of a reply while it streams.

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "shared/model/tool_presentation.hpp"

namespace vorla::model {

enum class ProcessingStage {
  PROCESSING,
  READING_IMAGE,
  READING_DOCUMENT,
  UNDERSTANDING_DOCUMENT,
  SELECTING_CONNECTIONS,
  PREPARING_RESPONSE,
};
BOOST_DESCRIBE_ENUM(ProcessingStage, PROCESSING, READING_IMAGE, READING_DOCUMENT, UNDERSTANDING_DOCUMENT,
                    SELECTING_CONNECTIONS, PREPARING_RESPONSE)

// A FAILED tool use is stored with "is_error": true in its "tool_result" event.
enum class ToolUseStatus { IN_PROGRESS, COMPLETED, FAILED };
BOOST_DESCRIBE_ENUM(ToolUseStatus, IN_PROGRESS, COMPLETED, FAILED)

namespace content_block {

struct Text {
  std::string text;
  bool isStreaming = false;

  bool operator==(const Text&) const = default;
};
BOOST_DESCRIBE_STRUCT(Text, (), (text, isStreaming))

struct Thinking {
  std::string text;
  bool isStreaming = false;
  std::optional<std::int64_t> durationMs;

  bool operator==(const Thinking&) const = default;
};
BOOST_DESCRIBE_STRUCT(Thinking, (), (text, isStreaming, durationMs))

struct ToolUse {
  std::string toolUseId;
  std::string toolName;
  std::optional<std::string> summary;
  std::optional<std::string> result;
  std::optional<ToolPresentation> presentation;
  std::optional<std::string> grounding;
  ToolUseStatus status = ToolUseStatus::IN_PROGRESS;

  bool operator==(const ToolUse&) const = default;
};
BOOST_DESCRIBE_STRUCT(ToolUse, (), (toolUseId, toolName, summary, result, presentation, grounding, status))

struct Processing {
  ProcessingStage stage = ProcessingStage::PROCESSING;
  std::optional<std::int32_t> current;
  std::optional<std::int32_t> total;

  bool operator==(const Processing&) const = default;
};
BOOST_DESCRIBE_STRUCT(Processing, (), (stage, current, total))

}  // namespace content_block

using ContentBlock = std::variant<content_block::Text, content_block::Thinking, content_block::ToolUse,
                                  content_block::Processing>;

struct ChatMessage;

// A reply while it streams. A changed state is a new record.
struct StreamState {
  std::optional<std::string> conversationId;
  std::vector<ContentBlock> contentBlocks;
  bool isComplete = false;
  std::string aggregateText;
  std::optional<std::string> replyId;

  bool operator==(const StreamState&) const = default;
};
BOOST_DESCRIBE_STRUCT(StreamState, (), (conversationId, contentBlocks, isComplete, aggregateText, replyId))

}  // namespace vorla::model
