/*
 * Builds the rows of a chat from stored messages and their events. Events are grouped by message
 * id, and each message's role then selects how its row is made: a human message is read field by
 * field, an agent message is replayed through a StreamAccumulator, and a system message becomes a
 * divider when it holds a compaction. Agent and system messages may yield no row, and rows keep
 * the order of the messages. Most unreadable values are left out, but a malformed blob reference
 * in a human message ends the whole build with an error.
 */
#include "shared/model/presentation/chat_messages.hpp"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "platform/core/errors.hpp"
#include "platform/text/utf16.hpp"
#include "shared/model/agent_event.hpp"
#include "shared/model/agent_tools.hpp"
#include "shared/model/codec/record_json.hpp"
#include "shared/model/presentation/attachment_contexts.hpp"
#include "shared/model/presentation/avatar_color.hpp"
#include "shared/model/presentation/generation_metadata_reader.hpp"
#include "shared/model/presentation/stored_values.hpp"
#include "shared/model/presentation/thinking_text.hpp"
#include "shared/model/presentation/timestamps.hpp"
#include "shared/model/stream_accumulator.hpp"

namespace vorla::model {

namespace {

using codec::Json;

constexpr std::size_t kMaxCapabilityIds = 3;

// Carries what the rows of one build share. The clock and zone are references and must outlive the
// build, while the time is a fixed value, so relative times in all rows are measured from the same
// instant.
struct RowContext {
  const platform::WallClock& clock;
  const platform::TimeZone& zone;
  platform::Instant now;
};

// First means first in the list as given. Callers with a time-sorted list get the earliest event,
// while userRow and dividerRow pass the stored order.
const dto::EventRow* firstOfType(const EventRefs& events, std::string_view type) {
  for (const auto* event : events) {
    if (event->type == type) return event;
  }
  return nullptr;
}

// Fills the fields that human and agent rows have in common. Initials and colour come from the
// same sender name, so they change together with it.
ChatMessage senderRow(std::string id, std::string_view sender, std::int64_t timestamp, const RowContext& context) {
  ChatMessage row;
  row.id = std::move(id);
  row.senderName = std::string(sender);
  row.senderInitials = senderInitials(sender);
  row.timestamp = timestamp;
  row.formattedTimestamp = formatRelativeTimestamp(timestamp, context.now, context.zone);
  row.avatarColorHex = avatarColorHex(sender);
  return row;
}

// The string elements of the "capabilityIds" array, first occurrences only, at most three.
std::vector<std::string> capabilityIdsOf(const Json& payload) {
  std::vector<std::string> ids;
  const Json* array = stored::member(payload, "capabilityIds");
  if (array == nullptr || !array->is_array()) return ids;
  for (const auto& element : *array) {
    if (!element.is_string()) continue;
    const auto& id = element.get_ref<const std::string&>();
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  }
  // Cut only after duplicates are gone: a, a, b, c, d gives a, b, c.
  if (ids.size() > kMaxCapabilityIds) ids.resize(kMaxCapabilityIds);
  return ids;
}

// Start and end count UTF-16 units, with the end exclusive. In "Ask @Web now" a mention of the
// capability named Web fits with start 4 and end 8. If the text or the name differs, the mention
// is dropped.
bool mentionFits(const DraftToolMention& mention, const std::string& text, const std::vector<std::string>& capabilityIds) {
  if (std::find(capabilityIds.begin(), capabilityIds.end(), mention.capability.id) == capabilityIds.end()) return false;
  auto length = static_cast<std::int64_t>(platform::utf16Length(text));
  // Must come before the casts below, where a negative start would become a huge position.
  if (mention.start < 0 || mention.end > length || mention.start >= mention.end) return false;
  // A span that cuts a character in two reads its half as U+FFFD, which never matches.
  return platform::substringUtf16Lenient(text, static_cast<std::size_t>(mention.start),
                                         static_cast<std::size_t>(mention.end)) == "@" + mention.capability.name;
}

// The mentions that still cover "@" and their capability's name in the text. A "mentions"
// value that does not decode gives none rather than failing the row.
std::vector<DraftToolMention> mentionsOf(const Json& payload, const std::string& text,
                                         const std::vector<std::string>& capabilityIds) {
  const Json* value = stored::member(payload, "mentions");
  if (value == nullptr) return {};
  try {
    auto decoded = codec::RecordJson{}.decodeFromJson<std::vector<DraftToolMention>>(*value);
    std::vector<DraftToolMention> kept;
    for (auto& mention : decoded) {
      if (mentionFits(mention, text, capabilityIds)) kept.push_back(std::move(mention));
    }
    return kept;
  } catch (...) {
    // Lets a cancellation pass on instead of ending as a row without mentions.
    platform::rethrowIfCancelled();
    return {};
  }
}

// Lists attachments by event time, not stored order. One whose id or file name cannot be read is
// still listed, with that value empty.
std::vector<MessageAttachment> humanAttachments(const EventRefs& events) {
  std::vector<MessageAttachment> attachments;
  for (const auto* event : sortedByTime(events)) {
    if (event->type == "attachment_image") {
      attachments.push_back(MessageAttachment{MessageAttachment::Kind::IMAGE, std::nullopt,
                                              stored::nonBlankText(event->payload, "attachmentId"), std::nullopt});
    } else if (event->type == "attachment_document") {
      attachments.push_back(MessageAttachment{MessageAttachment::Kind::DOCUMENT,
                                              stored::nonBlankText(event->payload, "fileName"),
                                              stored::nonBlankText(event->payload, "attachmentId"), std::nullopt});
    }
  }
  return attachments;
}

// Gives a row for any human message that has events, even without a "text" event; the text,
// capability ids and mentions then keep their defaults.
ChatMessage userRow(const dto::MessageRow& message, const EventRefs& events, std::string_view username,
                    const RowContext& context) {
  ChatMessage row = senderRow("human-" + message.id, username, parseTimestampMillis(message.createdAt), context);
  row.isCurrentUser = true;
  if (const auto* textEvent = firstOfType(events, "text")) {
    row.text = stored::text(textEvent->payload, "text").value_or("");
    row.capabilityIds = capabilityIdsOf(textEvent->payload);
    // Needs the text and the ids set above, since each mention is checked against both. As the ids
    // are already cut to three, a mention of a fourth capability is dropped.
    row.mentions = mentionsOf(textEvent->payload, row.text, row.capabilityIds);
  }
  row.attachments = humanAttachments(events);
  // Takes the events in stored order and does its own sorting.
  auto contexts = attachmentContexts(events);
  row.imageContexts = std::move(contexts.imageContexts);
  row.documentContexts = std::move(contexts.documentContexts);
  return row;
}

// Only the earliest rating event counts. If its value or time cannot be read there is no rating,
// even when a later event is complete.
std::optional<HumanRating> ratingOf(const EventRefs& sorted) {
  const auto* event = firstOfType(sorted, "human_rating");
  if (event == nullptr) return std::nullopt;
  auto valueId = stored::nonBlankText(event->payload, "value");
  auto value = valueId ? humanRatingValueFromId(std::string_view(*valueId)) : std::nullopt;
  auto ratedAt = stored::decimal64(event->payload, "rated_at");
  if (!value || !ratedAt) return std::nullopt;
  return HumanRating{*value, *ratedAt};
}

// As with the rating, only the earliest report event is tried. The note may be missing, but the
// reason, submission time, identifier and url are each required, and lacking one drops the report.
std::optional<ResponseReport> reportOf(const EventRefs& sorted) {
  const auto* event = firstOfType(sorted, "response_report");
  if (event == nullptr) return std::nullopt;
  const Json& payload = event->payload;
  auto reasonId = stored::nonBlankText(payload, "reason");
  auto reason = reasonId ? responseReportReasonFromId(std::string_view(*reasonId)) : std::nullopt;
  if (!reason) return std::nullopt;
  auto note = stored::nonBlankText(payload, "note");
  auto submittedAt = stored::decimal64(payload, "submitted_at");
  if (!submittedAt) return std::nullopt;
  auto identifier = stored::nonBlankText(payload, "identifier");
  if (!identifier) return std::nullopt;
  auto url = stored::nonBlankText(payload, "url");
  if (!url) return std::nullopt;
  return ResponseReport{*reason, std::move(note), *submittedAt, std::move(*identifier), std::move(*url)};
}

// The first "generation_metadata" event when it reads, else the first "generation_quality".
std::optional<GenerationMetadata> metadataOf(const EventRefs& sorted) {
  if (const auto* event = firstOfType(sorted, "generation_metadata")) {
    if (auto metadata = parseGenerationMetadata(event->payload)) return metadata;
  }
  if (const auto* event = firstOfType(sorted, "generation_quality")) return parseGenerationMetadata(event->payload);
  return std::nullopt;
}

// Rebuilds the reply by applying its events to an accumulator in time order, then keeps the blocks
// worth showing. Nothing is returned when no block other than thinking or processing is left, even
// if the message carries a rating or a report.
std::optional<ChatMessage> agentRow(const dto::MessageRow& message, const EventRefs& events, std::string_view agentName,
                                    const RowContext& context) {
  // The sorted list serves the replay and also the metadata, rating and report lookups below,
  // which rely on it to find the earliest event.
  EventRefs sorted = sortedByTime(events);
  const platform::WallClock& clock = context.clock;
  StreamAccumulator accumulator([&clock] { return clock.now().time_since_epoch().count(); });
  for (const auto* event : sorted) {
    auto parsed = parseAgentEvent(event->type, event->payload);
    // An event that does not parse as an agent event is passed over and the replay goes on.
    if (!parsed) continue;
    // Older replies stored the web search under the name "research".
    if (auto* start = std::get_if<agent_event::ToolUseStart>(&*parsed); start != nullptr && start->name == "research") {
      // Changes the parsed copy before it is applied, so the blocks carry the current id while the
      // stored event stays as it is.
      start->name = AgentTools::instance().WEB_SEARCH().id;
    }
    accumulator.apply(*parsed);
  }
  StreamState state = accumulator.snapshot();

  std::vector<ContentBlock> visible;
  // Stays true until a block that is neither processing nor thinking turns up. Thinking plus
  // processing gives no row; thinking plus any other kind of block gives a row with both.
  bool onlyThinking = true;
  for (auto& block : state.contentBlocks) {
    // Skipped before the flag is touched, so a processing block alone does not count as a reply.
    if (std::holds_alternative<content_block::Processing>(block)) continue;
    if (const auto* thinking = std::get_if<content_block::Thinking>(&block)) {
      if (!hasMeaningfulThinkingText(thinking->text)) continue;
    } else {
      onlyThinking = false;
    }
    // The block is moved out of the state, so the thinking pointer into it must not be used after
    // this.
    visible.push_back(std::move(block));
  }
  if (visible.empty() || onlyThinking) return std::nullopt;

  ChatMessage row = senderRow("agent-" + message.id, agentName, parseTimestampMillis(message.createdAt), context);
  row.text = std::move(state.aggregateText);
  row.contentBlocks = std::move(visible);
  row.generationMetadata = metadataOf(sorted);
  row.humanRating = ratingOf(sorted);
  row.responseReport = reportOf(sorted);
  return row;
}

// Makes a row without sender name, initials, colour or formatted time. A system message without a
// "compaction" event gives no row.
std::optional<ChatMessage> dividerRow(const dto::MessageRow& message, const EventRefs& events) {
  const auto* compaction = firstOfType(events, "compaction");
  if (compaction == nullptr) return std::nullopt;
  ChatMessage row;
  row.id = "system-" + message.id;
  // A missing or blank label falls back to the default one, while a missing summary below becomes
  // an empty text.
  row.text = stored::nonBlankText(compaction->payload, "label").value_or(std::string(DEFAULT_COMPACTION_LABEL));
  row.timestamp = parseTimestampMillis(message.createdAt);
  row.isDivider = true;
  row.summaryText = stored::text(compaction->payload, "summary").value_or("");
  row.compactedThroughTimestamp = stored::decimal64(compaction->payload, "compacted_through");
  return row;
}

}  // namespace

std::vector<ChatMessage> buildChatMessages(const std::vector<dto::MessageRow>& messages,
                                           const std::vector<dto::EventRow>& events, std::string_view username,
                                           std::string_view agentName, const platform::WallClock& clock,
                                           const platform::TimeZone& zone) {
  // The keys are views of the ids inside the events and the lists point at the events themselves,
  // so nothing is copied and the events must stay unchanged during the build. Events whose message
  // is not in the list are never looked up.
  std::unordered_map<std::string_view, EventRefs> eventsByMessage;
  for (const auto& event : events) eventsByMessage[event.messageId].push_back(&event);

  // The time is read once here. Reading it for every row could give two rows of the same age
  // different relative times.
  RowContext context{clock, zone, clock.now()};
  std::vector<ChatMessage> rows;
  for (const auto& message : messages) {
    auto found = eventsByMessage.find(message.id);
    // A message without events gives no row, whatever its role.
    if (found == eventsByMessage.end()) continue;
    const EventRefs& messageEvents = found->second;
    // A role other than these three matches no branch and gives no row.
    if (message.role == "human") {
      rows.push_back(userRow(message, messageEvents, username, context));
    } else if (message.role == "agent") {
      if (auto row = agentRow(message, messageEvents, agentName, context)) rows.push_back(std::move(*row));
    } else if (message.role == "system") {
      if (auto row = dividerRow(message, messageEvents)) rows.push_back(std::move(*row));
    }
  }
  return rows;
}

// Uses the system clock and the zone current at this call, so the formatted times are fixed then
// and age until the rows are built again.
std::vector<ChatMessage> buildChatMessages(const std::vector<dto::MessageRow>& messages,
                                           const std::vector<dto::EventRow>& events, std::string_view username,
                                           std::string_view agentName) {
  return buildChatMessages(messages, events, username, agentName, platform::systemWallClock(),
                           platform::currentTimeZone());
}

}  // namespace vorla::model
