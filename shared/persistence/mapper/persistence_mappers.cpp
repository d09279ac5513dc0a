/*
 * Converts between model values and stored rows in both directions. For writing, a human message's
 * text, attachments and contexts become typed items, oversized contexts are cut into fragments,
 * and only then are the items numbered and wrapped as JSON envelopes. For reading, the payload
 * bytes are parsed back into a type and a JSON object, with placeholder content in place of an
 * envelope that cannot be used. The agent mapper also calls eventEntity, so the envelope form is
 * decided in one place.
 */
#include "shared/persistence/mapper/persistence_mappers.hpp"

#include <algorithm>

#include "platform/bytes/bytes.hpp"
#include "platform/json/json_error.hpp"
#include "platform/json/readers.hpp"
#include "platform/json/strict_parse.hpp"
#include "platform/text/utf16.hpp"
#include "platform/text/whitespace.hpp"
#include "platform/time/iso8601.hpp"
#include "shared/model/agent_event.hpp"
#include "shared/model/codec/record_json.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::persistence::mapper {

namespace {

// Marks bytes that do not hold a usable envelope. EncryptedMessageDao has its own wording for a
// payload that could not be decrypted.
constexpr std::string_view kUnreadableContentText = "Couldn\u2019t read this content";

using model::AttachmentBlobReference;
using model::DocumentAttachmentContext;
using model::DocumentEvidenceUnit;
using model::ImageAttachmentContext;

// An event before it has an id, a position or a time. Those are given out once the list is
// complete, because cutting one context can add several items in the middle.
struct EventItem {
  std::string type;
  Json payload;
};

std::string freshId() { return model::randomUuid(model::defaultRandomSource()); }

// Both times start out equal, and the previous message is left unset.
MessageEntity newMessage(const std::string& conversationId, const char* role, std::int64_t nowMillis) {
  return MessageEntity{freshId(), conversationId, std::nullopt, role, nowMillis, nowMillis};
}

Json blobReference(const AttachmentBlobReference& reference) {
  return model::codec::ValueCodec<AttachmentBlobReference>::encode(reference, model::codec::JsonConfig{});
}

using platform::putIfPresent;

void putBlobIfPresent(Json& object, const char* key, const std::optional<AttachmentBlobReference>& reference) {
  // An absent reference leaves the key out; no null is written.
  if (reference) object[key] = blobReference(*reference);
}

void putIfNotBlank(Json& object, const char* key, const std::optional<std::string>& value) {
  // A blank value counts as absent, but one that passes is stored untrimmed: " a.pdf" keeps its
  // space.
  if (value && !platform::isBlank(*value)) object[key] = *value;
}

Json textPayload(const std::string& text, const std::vector<std::string>& capabilityIds,
                 const std::vector<model::DraftToolMention>& mentions) {
  // Built on the first call and reused by later ones.
  static const model::codec::RecordJson mentionJson{};
  Json mentionArray = Json::array();
  for (const auto& mention : mentions) mentionArray.push_back(mentionJson.encodeToJson(mention));
  Json payload = Json::object();
  payload["text"] = text;
  // Both this list and the capability ids are written even when they are empty.
  payload["mentions"] = std::move(mentionArray);
  payload["capabilityIds"] = capabilityIds;
  return payload;
}

// Every kind other than IMAGE is stored as a document. Since blank values are left out, the
// payload may be an empty object.
EventItem attachmentItem(const model::MessageAttachment& attachment) {
  Json payload = Json::object();
  if (attachment.kind == model::MessageAttachment::Kind::IMAGE) {
    // An image's file name is not kept; neither is any thumbnail.
    putIfNotBlank(payload, "attachmentId", attachment.id);
    return {"attachment_image", std::move(payload)};
  }
  putIfNotBlank(payload, "fileName", attachment.fileName);
  putIfNotBlank(payload, "attachmentId", attachment.id);
  return {"attachment_document", std::move(payload)};
}

Json imageContextPayload(const ImageAttachmentContext& context) {
  Json payload = Json::object();
  // The id and the three analysis texts are written even when empty. The picture may appear as
  // inline base64, as a blob reference, as both or not at all; inline data counts towards the
  // length at which the context is cut.
  payload["attachmentId"] = context.attachmentId;
  payload["ocrText"] = context.ocrText;
  payload["documentStructure"] = context.documentStructure;
  payload["visualAnalysis"] = context.visualAnalysis;
  putIfPresent(payload, "imageBase64", context.imageBase64);
  putBlobIfPresent(payload, "imageBlob", context.imageBlob);
  putBlobIfPresent(payload, "thumbnailBlob", context.thumbnailBlob);
  return payload;
}

// Stored key order, not the record's field order: "isTruncated" closes the unit.
Json evidenceUnitPayload(const DocumentEvidenceUnit& unit) {
  Json payload = Json::object();
  payload["locator"] = unit.locator;
  putIfPresent(payload, "pageNumber", unit.pageNumber);
  putIfPresent(payload, "sectionTitle", unit.sectionTitle);
  payload["embeddedText"] = unit.embeddedText;
  payload["ocrText"] = unit.ocrText;
  payload["documentStructure"] = unit.documentStructure;
  payload["visualAnalysis"] = unit.visualAnalysis;
  putIfPresent(payload, "imageBase64", unit.imageBase64);
  putBlobIfPresent(payload, "imageBlob", unit.imageBlob);
  payload["isTruncated"] = unit.isTruncated;
  return payload;
}

// Stored key order, not the record's field order: "units" comes last, after "originalBlob".
Json documentContextPayload(const DocumentAttachmentContext& context) {
  Json payload = Json::object();
  payload["attachmentId"] = context.attachmentId;
  payload["fileName"] = context.fileName;
  payload["format"] = model::id(context.format);
  putIfPresent(payload, "pageCount", context.pageCount);
  payload["status"] = model::id(context.status);
  putIfPresent(payload, "failureCode", context.failureCode);
  payload["isTruncated"] = context.isTruncated;
  putBlobIfPresent(payload, "originalBlob", context.originalBlob);
  // The array is written even for a document without units. All units sit inside this one payload,
  // so many short units can together push it over the limit.
  Json units = Json::array();
  for (const auto& unit : context.units) units.push_back(evidenceUnitPayload(unit));
  payload["units"] = std::move(units);
  return payload;
}

// Decides which payloads may be cut. A new context type has to be in the shared list, or it is
// stored whole at any length.
bool isAttachmentContextType(std::string_view type) {
  return std::find(attachmentContextEventTypes.begin(), attachmentContextEventTypes.end(), type) !=
         attachmentContextEventTypes.end();
}

// Appends the item, or, for a context payload whose compact text is over the limit, the
// fragments whose texts joined in order give that text back.
void appendCuttingOversizedContext(std::vector<EventItem>& items, EventItem item) {
  if (!isAttachmentContextType(item.type)) {
    items.push_back(std::move(item));
    return;
  }
  // The length is that of the serialised JSON, with its keys, quotes and escapes, so a context can
  // be over the limit although its own texts are not. It is counted in UTF-16 units, not bytes: a
  // character outside the basic plane is two units but four UTF-8 bytes.
  const std::string text = platform::toJsonText(item.payload);
  // A text exactly at the limit stays in one piece.
  if (platform::utf16Length(text) <= model::kMaxInlineGroundingLength) {
    items.push_back(std::move(item));
    return;
  }
  // Cut like long groundings: at most 48,000 UTF-16 units per slice, never between the two
  // halves of a surrogate pair (escapes, strings and numbers may be cut anywhere).
  const std::vector<std::string> slices = model::splitGrounding(text);
  // Both context builders write this key unconditionally. Repeating it in each fragment lets a
  // reader tell which attachment a piece belongs to before joining anything.
  const Json attachmentId = item.payload["attachmentId"];
  for (std::size_t index = 0; index < slices.size(); ++index) {
    Json fragment = Json::object();
    // The event's own type becomes the fragment type, so the original one is kept here for whoever
    // joins the pieces.
    fragment["contextType"] = item.type;
    fragment["attachmentId"] = attachmentId;
    // The index starts at 0 and the count is the same in every piece, which lets a reader order
    // them and see whether one is missing. A text of 100,000 units needs at least three slices, so
    // the indexes run from 0 to at least 2.
    fragment["index"] = index;
    fragment["count"] = slices.size();
    fragment["text"] = slices[index];
    items.push_back({"attachment_context_fragment", std::move(fragment)});
  }
}

// Runs after all cutting, so the fragments of one context get neighbouring positions. Five items
// at nowMillis 1000 get positions 0 to 4 and times 1000 to 1004.
std::vector<EventEntity> numbered(const std::string& messageId, const std::vector<EventItem>& items,
                                  std::int64_t nowMillis) {
  std::vector<EventEntity> events;
  events.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto position = static_cast<std::int32_t>(i);
    events.push_back(eventEntity(messageId, position, items[i].type, items[i].payload, nowMillis + position));
  }
  return events;
}

// The two halves of a stored event after reading. The payload is an object on every path through
// readEnvelope, so callers need not check its kind.
struct Envelope {
  std::string type;
  Json payload;
};

Envelope unreadableEnvelope() { return {"text", unreadablePayload("text")}; }

// Keeps as much as it can. {"payload":{"a":1}} reads as type "text" with that payload;
// {"type":"text_delta"} keeps its type and gets the placeholder text; {"type":"x","payload":3}
// keeps "x" with an empty object. Text that is not a JSON object becomes a placeholder text event.
Envelope readEnvelope(const Bytes& bytes) {
  // Trimming comes before the brace test below, so surrounding whitespace does not make a good
  // envelope unreadable.
  const std::string text = platform::trim(platform::toValidUtf8(platform::stringOf(bytes)));
  // The empty test has to come first, because front() and back() are undefined on an empty string.
  if (text.empty() || text.front() != '{' || text.back() != '}') return unreadableEnvelope();
  Json root;
  try {
    root = platform::parseStrict(text);
  } catch (const platform::JsonError&) {
    return unreadableEnvelope();
  }
  if (!root.is_object()) return unreadableEnvelope();
  std::string type = "text";
  // A missing or null type leaves the default "text", and the payload is still used. An object or
  // array as type gives up the whole envelope, payload included.
  if (const auto tag = root.find("type"); tag != root.end() && !tag->is_null()) {
    if (tag->is_object() || tag->is_array()) return unreadableEnvelope();
    // A number or boolean reads as its literal text; a parsed number is written back
    // normalised (1.50 reads "1.5").
    type = platform::primitiveContent(*tag);
  }
  const auto payload = root.find("payload");
  if (payload != root.end() && payload->is_object()) return {std::move(type), std::move(*payload)};
  // Built as a separate step because the type is moved in the next line. Braced values are
  // evaluated left to right, so calling unreadablePayload inside the braces would read a string
  // already moved from.
  Json fallback = unreadablePayload(type);
  return {std::move(type), std::move(fallback)};
}

}  // namespace

// Every call draws a new id, so mapping the same input twice gives different rows. The type goes
// in ahead of the payload, and both times take the given timestamp.
EventEntity eventEntity(const std::string& messageId, std::int32_t position, const std::string& type,
                        const Json& payload, std::int64_t timestamp) {
  Json envelope = Json::object();
  envelope["type"] = type;
  envelope["payload"] = payload;
  const std::string text = platform::toJsonText(envelope);
  return EventEntity{freshId(), messageId, position, Bytes(text.begin(), text.end()), timestamp, timestamp};
}

Json unreadablePayload(std::string_view type) {
  Json payload = Json::object();
  // Only the types listed here carry visible text. Any other type gets an empty object, so no
  // field is made up for it.
  if (type == "text" || type == "text_delta" || type == "thinking_delta") payload["text"] = kUnreadableContentText;
  return payload;
}

std::string toIsoTimestamp(std::int64_t epochMillis) {
  // The input is milliseconds since the Unix epoch, so 1000 means one second after it.
  return platform::formatInstant(platform::Instant{platform::Millis{epochMillis}});
}

model::dto::MessageRow toMessageRow(const MessageEntity& message) {
  // Only the creation time is passed on; updatedAt is not.
  return model::dto::MessageRow{message.id, message.conversationId, message.previousMessageId, message.role,
                                toIsoTimestamp(message.createdAt)};
}

model::dto::EventRow toEventRow(const EventEntity& event) {
  Envelope envelope = readEnvelope(event.payload);
  // The position is not passed on, so the events must already be in order when they are converted.
  return model::dto::EventRow{event.id, event.messageId, std::move(envelope.type), std::move(envelope.payload),
                              toIsoTimestamp(event.createdAt)};
}

MessageWithEvents humanMessageEntities(const std::string& conversationId, const std::string& text,
                                       const std::vector<model::MessageAttachment>& attachments,
                                       const std::vector<ImageAttachmentContext>& imageContexts,
                                       const std::vector<DocumentAttachmentContext>& documentContexts,
                                       std::int64_t nowMillis, const std::vector<std::string>& capabilityIds,
                                       const std::vector<model::DraftToolMention>& mentions) {
  // The message is made first because its new id goes into every event. It is moved into the
  // result only after the events have been built.
  MessageEntity message = newMessage(conversationId, "human", nowMillis);
  const model::PreparedAttachmentEvidence evidence{imageContexts, documentContexts};
  std::vector<EventEntity> events =
      humanMessageEvents(message.id, text, attachments, evidence, nowMillis, capabilityIds, mentions);
  return {std::move(message), std::move(events)};
}

// Builds the events alone, for a message id the caller already has. A text with one image and its
// uncut context gives "text" at position 0, "attachment_image" at 1 and "attachment_image_context"
// at 2.
std::vector<EventEntity> humanMessageEvents(const std::string& messageId, const std::string& text,
                                            const std::vector<model::MessageAttachment>& attachments,
                                            const model::PreparedAttachmentEvidence& evidence, std::int64_t nowMillis,
                                            const std::vector<std::string>& capabilityIds,
                                            const std::vector<model::DraftToolMention>& mentions) {
  std::vector<EventItem> items;
  // A lower bound only: a context that is cut adds more items, and the vector then grows.
  items.reserve(1 + attachments.size() + evidence.imageContexts.size() + evidence.documentContexts.size());
  // Added even for an empty text, so position 0 is always the text event.
  items.push_back({"text", textPayload(text, capabilityIds, mentions)});
  for (const auto& attachment : attachments) items.push_back(attachmentItem(attachment));
  for (const auto& context : evidence.imageContexts) {
    appendCuttingOversizedContext(items, {"attachment_image_context", imageContextPayload(context)});
  }
  for (const auto& context : evidence.documentContexts) {
    appendCuttingOversizedContext(items, {"attachment_document_context", documentContextPayload(context)});
  }
  return numbered(messageId, items, nowMillis);
}

MessageWithEvents systemMessageEntities(const std::string& conversationId, const std::string& label,
                                        const std::string& summaryText, std::int64_t compactedThroughTimestamp,
                                        std::int64_t nowMillis) {
  MessageEntity message = newMessage(conversationId, "system", nowMillis);
  Json payload = Json::object();
  payload["label"] = label;
  payload["summary"] = summaryText;
  // Stored as the plain number it came in as, unlike the row times, which are turned into ISO text
  // on reading.
  payload["compacted_through"] = compactedThroughTimestamp;
  // A system message has this one event, so it takes position 0 and the same time as the message.
  std::vector<EventEntity> events{eventEntity(message.id, 0, "compaction", payload, nowMillis)};
  return {std::move(message), std::move(events)};
}

}  // namespace vorla::persistence::mapper
