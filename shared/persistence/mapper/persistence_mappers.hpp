#pragma once
// The stored event format. A chat message is one `messages` row and an ordered list of
// `events` rows whose (plaintext) payload is the envelope: the UTF-8 of the compact JSON
// object {"type": <event type>, "payload": {...}}, members in the order written here, absent
// optional members left out. Existing databases hold these bytes, so every key, its order and
// every escape is fixed. These functions are pure, touch no database and never throw for any
// value they are given.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/json/json.hpp"
#include "shared/model/agent_tool/draft_tool_mention.hpp"
#include "shared/model/chat_message.hpp"
#include "shared/model/dto/conversation_rows.hpp"
#include "shared/model/prepared_attachment_evidence.hpp"
#include "shared/persistence/entities.hpp"

namespace vorla::persistence::mapper {

using Json = platform::OrderedJson;

// The context events whose payload is cut into "attachment_context_fragment" events when its
// compact text is longer than 48,000 UTF-16 units.
inline constexpr std::array<std::string_view, 2> attachmentContextEventTypes = {"attachment_image_context",
                                                                                "attachment_document_context"};

// A message row and its events, in position order.
using MessageWithEvents = std::pair<MessageEntity, std::vector<EventEntity>>;

// One event row with a fresh random id; `createdAt` and `updatedAt` are both `timestamp`.
EventEntity eventEntity(const std::string& messageId, std::int32_t position, const std::string& type,
                        const Json& payload, std::int64_t timestamp);

// What an event reads as when its payload cannot be used: {"text": "Couldn’t read this
// content"} for "text", "text_delta" and "thinking_delta", an empty object otherwise.
Json unreadablePayload(std::string_view type);

// ISO-8601 UTC text; the milliseconds only when not zero (1500 gives "1970-01-01T00:00:01.500Z").
std::string toIsoTimestamp(std::int64_t epochMillis);

model::dto::MessageRow toMessageRow(const MessageEntity& message);
// Never fails: text that is not a JSON object reads as a "text" event with the unreadable
// payload; a readable envelope with an unusable "payload" keeps its type.
model::dto::EventRow toEventRow(const EventEntity& event);

// A new user message (role "human") and its events.
MessageWithEvents humanMessageEntities(const std::string& conversationId, const std::string& text,
                                       const std::vector<model::MessageAttachment>& attachments,
                                       const std::vector<model::ImageAttachmentContext>& imageContexts,
                                       const std::vector<model::DocumentAttachmentContext>& documentContexts,
                                       std::int64_t nowMillis, const std::vector<std::string>& capabilityIds,
                                       const std::vector<model::DraftToolMention>& mentions);

// The events of a user message: its text, one event per attachment, then the image and
// document contexts (oversized ones cut into fragments), numbered from 0 at `nowMillis` + position.
std::vector<EventEntity> humanMessageEvents(const std::string& messageId, const std::string& text,
                                            const std::vector<model::MessageAttachment>& attachments,
                                            const model::PreparedAttachmentEvidence& evidence, std::int64_t nowMillis,
                                            const std::vector<std::string>& capabilityIds,
                                            const std::vector<model::DraftToolMention>& mentions);

// A compaction notice (role "system") with its one "compaction" event.
MessageWithEvents systemMessageEntities(const std::string& conversationId, const std::string& label,
                                        const std::string& summaryText, std::int64_t compactedThroughTimestamp,
                                        std::int64_t nowMillis);

// An agent reply (role "agent"): the message id is the chat row id without its "agent-"
// prefix (a fresh one when nothing is left); the events are the reply's blocks, "result", and
// then generation facts, rating and report when present.
MessageWithEvents agentMessageEntities(const std::string& conversationId, const model::ChatMessage& message,
                                       std::int64_t nowMillis);

}  // namespace vorla::persistence::mapper
