#include "shared/persistence/encrypted_message_dao.hpp"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "platform/async/operators.hpp"
#include "platform/json/json_error.hpp"
#include "platform/json/readers.hpp"
#include "platform/json/strict_parse.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/encryption/errors.hpp"
#include "shared/lumar/security/secure_storage.hpp"

namespace vorla::persistence {

namespace {

// What every envelope written by the event mappers begins with: {"type":"
constexpr std::string_view kTypePrefix = "{\"type\":\"";

constexpr std::array<std::string_view, 3> kSearchableEventTypes = {"text", "text_delta", "assistant_message"};

bool isSearchableType(std::string_view type) {
  return std::find(kSearchableEventTypes.begin(), kSearchableEventTypes.end(), type) != kSearchableEventTypes.end();
}

// The type read straight off the text when it starts the way the mappers write it; lets the
// search skip reasoning, tool and attachment events without parsing them.
std::optional<std::string_view> quickType(std::string_view text) {
  if (!text.starts_with(kTypePrefix)) return std::nullopt;
  const std::size_t quote = text.find('"', kTypePrefix.size());
  if (quote == std::string_view::npos) return std::string_view();
  return text.substr(kTypePrefix.size(), quote - kTypePrefix.size());
}

enum class MemberKind { Absent, Text, Structured };

// A member read as text: a string's content or a number's or boolean's literal (a parsed
// number is written back normalised, so 1.50 reads "1.5"). Absent and null give no text.
MemberKind primitiveMember(const platform::Json& object, std::string_view key, std::string& out) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return MemberKind::Absent;
  if (it->is_object() || it->is_array()) return MemberKind::Structured;
  out = platform::primitiveContent(*it);
  return MemberKind::Text;
}

}  // namespace

EncryptedMessageDao::EncryptedMessageDao(RawSyncDao& raw, DomainWriteDao& writer,
                                         std::shared_ptr<encryption::ContentCipher> cipher,
                                         std::shared_ptr<lumar::IErrorReportingService> errorReporting,
                                         const platform::WallClock& clock)
    : raw_(raw), writer_(writer), cipher_(std::move(cipher)), reports_(std::move(errorReporting)), clock_(clock) {}

std::vector<EventEntity> EncryptedMessageDao::getEvents(const std::string& conversationId) {
  return decryptRows(raw_.getEvents(conversationId));
}

std::vector<EventEntity> EncryptedMessageDao::getEventsForMessages(const std::vector<std::string>& messageIds) {
  return decryptRows(raw_.getEventsForMessagesRaw(messageIds));
}

std::vector<MessageEntity> EncryptedMessageDao::getMessages(const std::string& conversationId) {
  return raw_.getMessages(conversationId);
}

MessageSnapshot EncryptedMessageDao::getSnapshot(const std::string& conversationId) {
  MessageSnapshot snapshot = raw_.getMessageSnapshot(conversationId);
  return MessageSnapshot{std::move(snapshot.messages), decryptRows(std::move(snapshot.events))};
}

void EncryptedMessageDao::insertMessageWithEvents(const MessageEntity& message, const std::vector<EventEntity>& events) {
  // Every payload is sealed before the writer is called: a failed seal writes nothing.
  const std::vector<EventEntity> sealed = encryptRows(events);
  writer_.appendMessage(message, sealed);
}

platform::Flow<std::vector<EventEntity>> EncryptedMessageDao::observeEvents(const std::string& conversationId) {
  return platform::map(raw_.observeEvents(conversationId),
                       [this](const std::vector<EventEntity>& rows) { return decryptRows(rows); });
}

platform::Flow<std::vector<MessageEntity>> EncryptedMessageDao::observeMessages(const std::string& conversationId) {
  return raw_.observeMessages(conversationId);
}

platform::Flow<MessageSnapshot> EncryptedMessageDao::observeSnapshot(const std::string& conversationId) {
  // The two streams only say when to look again; each combination reads a fresh snapshot in
  // one transaction, so messages and events never come from different commits. Observed reads
  // re-emit equal lists after every commit, and each of those must lead to a new read.
  return platform::combine(raw_.observeMessages(conversationId), raw_.observeEvents(conversationId),
                           [this, conversationId](const std::vector<MessageEntity>&, const std::vector<EventEntity>&) {
                             return getSnapshot(conversationId);
                           });
}

void EncryptedMessageDao::replaceEvents(const std::string& messageId, const std::vector<EventEntity>& events) {
  // Read outside the writer's transaction, as callers have always had it: a concurrent
  // replacement of the same message can still interleave between this read and the write.
  const std::vector<EventEntity> existing = raw_.getEventsForMessageRaw(messageId);
  std::unordered_map<std::int32_t, const EventEntity*> existingByPosition;
  for (const auto& row : existing) existingByPosition.insert_or_assign(row.position, &row);

  std::vector<EventEntity> merged;
  merged.reserve(events.size());
  for (const auto& event : events) {
    EventEntity kept = event;
    if (const auto found = existingByPosition.find(event.position); found != existingByPosition.end()) {
      kept.id = found->second->id;
      kept.createdAt = found->second->createdAt;
    }
    merged.push_back(std::move(kept));
  }
  std::int64_t updatedAt = 0;
  if (merged.empty()) {
    updatedAt = clock_.now().time_since_epoch().count();
  } else {
    updatedAt = std::max_element(merged.begin(), merged.end(), [](const EventEntity& a, const EventEntity& b) {
                  return a.updatedAt < b.updatedAt;
                })->updatedAt;
  }
  const std::vector<EventEntity> sealed = encryptRows(merged);
  writer_.replaceEvents(messageId, sealed, updatedAt);
}

std::vector<SearchableTextEvent> EncryptedMessageDao::getSearchableTextEvents(std::int64_t updatedAfter,
                                                                              std::int32_t maxPayloadBytes) {
  // The byte limit applies to the sealed payload (plaintext + 41), so large events are never
  // decrypted at all.
  const std::vector<SearchableEventRow> rows = raw_.getSearchableEventsRaw(updatedAfter, maxPayloadBytes);
  std::vector<SearchableTextEvent> found;
  found.reserve(rows.size());
  for (const auto& row : rows) {
    if (auto event = searchableText(row)) found.push_back(std::move(*event));
  }
  return found;
}

std::optional<SearchableTextEvent> EncryptedMessageDao::searchableText(const SearchableEventRow& row) {
  std::string text;
  try {
    text = cipher_->decryptString(row.payload);
  } catch (const encryption::DecryptionException&) {
    // Unreadable events are reported by the ordinary reads; the index just leaves them out.
    return std::nullopt;
  } catch (const lumar::SecureStorageException&) {
    return std::nullopt;
  }
  if (const auto type = quickType(text); type && !isSearchableType(*type)) return std::nullopt;

  platform::Json root;
  try {
    root = platform::parseStrictUnordered(text);
  } catch (const platform::JsonError&) {
    return std::nullopt;
  }
  if (!root.is_object()) return std::nullopt;
  // A "type" or "text" that is an object or array skips only this event: one malformed event
  // must not stop the whole index from being built.
  std::string type;
  if (primitiveMember(root, "type", type) != MemberKind::Text || !isSearchableType(type)) return std::nullopt;
  const auto inner = root.find("payload");
  if (inner == root.end() || !inner->is_object()) return std::nullopt;
  std::string eventText;
  if (primitiveMember(*inner, "text", eventText) != MemberKind::Text || platform::isBlank(eventText)) {
    return std::nullopt;
  }
  return SearchableTextEvent{row.eventId,   row.messageId, row.conversationId,   row.role,
                             row.createdAt, row.updatedAt, std::move(eventText)};
}

EventEntity EncryptedMessageDao::encryptRow(const EventEntity& row) {
  EventEntity sealed = row;
  sealed.payload = cipher_->pack(row.payload);
  return sealed;
}

std::vector<EventEntity> EncryptedMessageDao::encryptRows(const std::vector<EventEntity>& rows) {
  std::vector<EventEntity> sealed;
  sealed.reserve(rows.size());
  for (const auto& row : rows) sealed.push_back(encryptRow(row));
  return sealed;
}

EventEntity EncryptedMessageDao::decryptRow(const EventEntity& row) {
  EventEntity opened = row;
  openInPlace(opened);
  return opened;
}

void EncryptedMessageDao::openInPlace(EventEntity& row) {
  try {
    row.payload = cipher_->unpack(row.payload);
    return;
  } catch (const encryption::DecryptionException&) {
    reports_.reportOnce(row.id, std::current_exception());
  } catch (const lumar::SecureStorageException&) {
    // The content key could not be read: the payload cannot be opened either.
    reports_.reportOnce(row.id, std::current_exception());
  }
  // The placeholder takes the event's place: id, message, position and times stay the stored ones.
  row.payload.assign(UNREADABLE_EVENT_PAYLOAD.begin(), UNREADABLE_EVENT_PAYLOAD.end());
}

std::vector<EventEntity> EncryptedMessageDao::decryptRows(const std::vector<EventEntity>& rows) {
  std::vector<EventEntity> opened;
  opened.reserve(rows.size());
  for (const auto& row : rows) opened.push_back(decryptRow(row));
  return opened;
}

std::vector<EventEntity> EncryptedMessageDao::decryptRows(std::vector<EventEntity>&& rows) {
  for (auto& row : rows) openInPlace(row);
  return std::move(rows);
}

}  // namespace vorla::persistence
