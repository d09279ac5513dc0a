#include "shared/space/conversation_records.hpp"

#include <fmt/format.h>

#include <array>
#include <unordered_set>
#include <utility>

#include "platform/core/errors.hpp"
#include "platform/core/values.hpp"
#include "platform/text/utf16.hpp"
#include "shared/encryption/protocol/domain_labels.hpp"
#include "shared/model/uuid.hpp"
#include "shared/space/derived_ids.hpp"

namespace vorla::space {

namespace {

using runner::Json;
using runner::ObjectReader;
using runner::WireConfig;

constexpr std::array kStatuses{runner::RunnerTurnStatus::GENERATING, runner::RunnerTurnStatus::AWAITING_REVIEW,
                               runner::RunnerTurnStatus::PUBLISHED,  runner::RunnerTurnStatus::DENIED,
                               runner::RunnerTurnStatus::CANCELLED,  runner::RunnerTurnStatus::FAILED};

const Json& requireObject(const Json& value, std::string_view key) {
  if (!value.is_object()) {
    runner::failWire(platform::JsonErrorKind::WrongType, fmt::format("Expected a JSON object for '{}'", key), key);
  }
  return value;
}

// A JSON object whose values are kept as stored.
platform::OrderedMap<std::string, RawJson> readRawObject(const Json& value, std::string_view key) {
  platform::OrderedMap<std::string, RawJson> out;
  for (auto it = requireObject(value, key).begin(); it != value.end(); ++it) out.put(it.key(), RawJson{it.value()});
  return out;
}

Json writeRawObject(const platform::OrderedMap<std::string, RawJson>& map) {
  Json out = Json::object();
  for (const auto& [key, raw] : map) out[key] = raw.value;
  return out;
}

std::vector<std::string> readTexts(ObjectReader& reader, std::string_view key) {
  return reader.list(key, [key](const Json& element, const WireConfig&) { return runner::readText(element, key); });
}

}  // namespace

std::string PublicHistory::toText() const {
  return fmt::format(
      "PublicHistory(version={}, id={}, audience={}, familyId={}, revision={}, messageIds={}, turns={}, "
      "discardReceipts={}, createdAtMs={}, lastActivityAtMs={}, title={})",
      version, id, audience.toText(), familyId, revision, platform::toText(messageIds), platform::toText(turns),
      platform::toText(discardReceipts), platform::toText(createdAtMs), platform::toText(lastActivityAtMs),
      title ? "REDACTED" : "null");
}

runner::RunnerTurnStatus decodeHistoryTurnStatus(const Json& value) {
  const std::string word = runner::readText(value, "status");
  for (auto status : kStatuses) {
    if (runner::wire(status) == word) return status;
  }
  runner::failWire(platform::JsonErrorKind::WrongType, fmt::format("Unknown turn status '{}'", word), "status");
}

HistoryTurn decodeHistoryTurn(const Json& value, const WireConfig& config) {
  ObjectReader r(value, config, "HistoryTurn");
  HistoryTurn out;
  out.authorId = r.text("author_id");
  out.grantRevision = r.int64("grant_revision");
  out.generation = r.int64("generation");
  if (const Json* status = r.required("status")) out.status = decodeHistoryTurnStatus(*status);
  out.revision = r.int64("revision");
  r.finish();
  return out;
}

Json encodeHistoryTurn(const HistoryTurn& turn) {
  Json out = Json::object();
  out["author_id"] = turn.authorId;
  out["grant_revision"] = turn.grantRevision;
  out["generation"] = turn.generation;
  out["status"] = runner::encodeWire(turn.status);
  out["revision"] = turn.revision;
  return out;
}

PublicHistory decodePublicHistory(const Json& value, const WireConfig& config) {
  ObjectReader r(value, config, "PublicHistory");
  PublicHistory out;
  out.version = r.int32("version");
  out.id = r.text("id");
  out.audience = r.record("audience", runner::decodeWire<runner::RunnerAudience>);
  out.familyId = r.text("family_id");
  out.revision = r.int64("revision");
  out.messageIds = readTexts(r, "message_ids");
  if (const Json* turns = r.required("turns")) {
    for (auto it = requireObject(*turns, "turns").begin(); it != turns->end(); ++it) {
      out.turns.put(it.key(), decodeHistoryTurn(it.value(), config));
    }
  }
  if (const Json* receipts = r.defaulted("discard_receipts")) out.discardReceipts = readRawObject(*receipts, "discard_receipts");
  out.createdAtMs = r.optionalInt64("created_at_ms");
  out.lastActivityAtMs = r.optionalInt64("last_activity_at_ms");
  out.title = r.optionalText("title");
  r.finish();
  return out;
}

Json encodePublicHistory(const PublicHistory& root) {
  Json out = Json::object();
  out["version"] = root.version;
  out["id"] = root.id;
  out["audience"] = runner::encodeWire(root.audience, runner::lenientReplies());
  out["family_id"] = root.familyId;
  out["revision"] = root.revision;
  out["message_ids"] = root.messageIds;
  Json turns = Json::object();
  for (const auto& [turnId, turn] : root.turns) turns[turnId] = encodeHistoryTurn(turn);
  out["turns"] = std::move(turns);
  if (!root.discardReceipts.empty()) out["discard_receipts"] = writeRawObject(root.discardReceipts);
  platform::putIfPresent(out, "created_at_ms", root.createdAtMs);
  platform::putIfPresent(out, "last_activity_at_ms", root.lastActivityAtMs);
  platform::putIfPresent(out, "title", root.title);
  return out;
}

HistoryMessage decodeHistoryMessage(const Json& value, const WireConfig& config) {
  ObjectReader r(value, config, "HistoryMessage");
  HistoryMessage out;
  out.version = r.int32("version");
  out.id = r.text("id");
  out.conversationId = r.text("conversation_id");
  out.position = r.int32("position");
  out.message = r.record("message", runner::decodeWire<runner::RunnerMessage>);
  r.finish();
  return out;
}

Json encodeHistoryMessage(const HistoryMessage& message) {
  Json out = Json::object();
  out["version"] = message.version;
  out["id"] = message.id;
  out["conversation_id"] = message.conversationId;
  out["position"] = message.position;
  out["message"] = runner::encodeWire(message.message);
  return out;
}

PrivateBinding decodePrivateBinding(const Json& value, const WireConfig& config) {
  ObjectReader r(value, config, "PrivateBinding");
  PrivateBinding out;
  out.version = r.int32("version");
  out.conversationId = r.text("conversation_id");
  out.accountId = r.text("account_id");
  r.finish();
  return out;
}

Json encodePrivateBinding(const PrivateBinding& binding) {
  Json out = Json::object();
  out["version"] = binding.version;
  out["conversation_id"] = binding.conversationId;
  out["account_id"] = binding.accountId;
  return out;
}

PrivateHistory decodePrivateHistory(const Json& value, const WireConfig& config) {
  ObjectReader r(value, config, "PrivateHistory");
  PrivateHistory out;
  out.version = r.int32("version");
  out.conversationId = r.text("conversation_id");
  out.accountId = r.text("account_id");
  if (const Json* drafts = r.required("drafts")) out.drafts = readRawObject(*drafts, "drafts");
  if (const Json* receipts = r.required("receipts")) out.receipts = readRawObject(*receipts, "receipts");
  r.finish();
  return out;
}

Json encodePrivateHistory(const PrivateHistory& history) {
  Json out = Json::object();
  out["version"] = history.version;
  out["conversation_id"] = history.conversationId;
  out["account_id"] = history.accountId;
  out["drafts"] = writeRawObject(history.drafts);
  out["receipts"] = writeRawObject(history.receipts);
  return out;
}

HistoryDraft decodeHistoryDraft(const Json& value, const WireConfig& config) {
  ObjectReader r(value, config, "HistoryDraft");
  HistoryDraft out;
  out.generation = r.int64("generation");
  out.grantRevision = r.int64("grant_revision");
  out.revision = r.int64("revision");
  out.text = r.text("text");
  out.eventsJson = r.optionalText("events_json");
  r.finish();
  return out;
}

Json encodeHistoryDraft(const HistoryDraft& draft) {
  Json out = Json::object();
  out["generation"] = draft.generation;
  out["grant_revision"] = draft.grantRevision;
  out["revision"] = draft.revision;
  out["text"] = draft.text;
  platform::putIfPresent(out, "events_json", draft.eventsJson);
  return out;
}

Json parseConversationBody(const platform::Bytes& plaintext) {
  std::string_view text(reinterpret_cast<const char*>(plaintext.data()), plaintext.size());
  if (!platform::isValidUtf8(text)) throw platform::CharacterCodingError("Input is not valid UTF-8");
  // The wire parse bounds the nesting: a body comes from other devices and the runner, and
  // copying, comparing and freeing a JSON tree recurse over its depth.
  return decodeConversationJson(text, [](std::string_view body) { return runner::parseWireJson(body); });
}

std::string messageObjectId(encryption::ICryptoBox& crypto, const std::string& conversationId,
                            const std::string& turnId, bool assistant) {
  return derivedObjectId(crypto, encryption::labels::kMessage, conversationId, turnId, assistant ? 1 : 0);
}

std::string privateRecordObjectId(encryption::ICryptoBox& crypto, const std::string& conversationId,
                                  const std::string& accountId) {
  return derivedObjectId(crypto, encryption::labels::kPrivateConversation, conversationId, accountId, 0);
}

std::optional<runner::RunnerTurnSummary> latestTurn(const PublicHistory& root) {
  const std::pair<std::string, HistoryTurn>* latest = nullptr;
  for (const auto& entry : root.turns) {
    if (latest == nullptr || entry.second.revision > latest->second.revision) latest = &entry;
  }
  if (latest == nullptr) return std::nullopt;
  return summary(latest->first, latest->second);
}

runner::RunnerTurnSummary summary(const std::string& turnId, const HistoryTurn& turn) {
  return runner::RunnerTurnSummary{turnId, turn.authorId, turn.status, turn.revision};
}

PublicHistory newConversationRoot(const ConversationHistoryAccess& access, const std::string& conversationId,
                                  runner::RunnerConversationScope scope, std::int64_t createdAtMs) {
  if (!access.familyId) {
    throw platform::IllegalArgumentError("Create or join a family before starting a conversation");
  }
  if (createdAtMs < 1 || createdAtMs > kMaxSafeInteger) throw platform::IllegalArgumentError();
  model::requireCanonicalUuid(conversationId);
  PublicHistory root;
  root.id = conversationId;
  if (scope == runner::RunnerConversationScope::PERSONAL) {
    root.audience = runner::RunnerAudience{runner::RunnerAudiencePersonal{access.accountId}};
  } else {
    root.audience = runner::RunnerAudience{runner::RunnerAudienceFamily{*access.familyId}};
  }
  root.familyId = *access.familyId;
  root.createdAtMs = createdAtMs;
  root.lastActivityAtMs = createdAtMs;
  return root;
}

PreparedConversationDeletion prepareConversationDeletion(ConversationHistoryAccess access,
                                                         SpaceRecordMetadata metadata, const PublicHistory& root,
                                                         const Json& stored) {
  if (root.version != kConversationFormatVersion) {
    throw platform::IllegalStateError("Conversation holds content this build does not read");
  }
  if (root.revision >= kMaxSafeInteger - 1) throw platform::IllegalStateError();
  const std::int64_t newRevision = root.revision + 1;
  std::unordered_set<std::string> busy;
  for (const auto& [turnId, turn] : root.turns) {
    if (runner::isBusy(turn.status)) busy.insert(turnId);
  }
  if (!stored.is_object()) throw platform::IllegalArgumentError("Element is not a JsonObject");
  auto turns = stored.find("turns");
  if (turns == stored.end()) throw platform::NoSuchElementError("Key turns is missing in the map.");
  if (!turns->is_object()) throw platform::IllegalArgumentError("Element turns is not a JsonObject");
  Json rewritten = stored;
  Json& newTurns = rewritten["turns"];
  for (auto it = newTurns.begin(); it != newTurns.end(); ++it) {
    if (!busy.count(it.key())) continue;
    if (!it.value().is_object()) throw platform::IllegalArgumentError("Element " + it.key() + " is not a JsonObject");
    it.value()["status"] = runner::encodeWire(runner::RunnerTurnStatus::CANCELLED);
    it.value()["revision"] = newRevision;
  }
  rewritten["revision"] = newRevision;
  const std::string text = platform::toJsonText(rewritten);
  return PreparedConversationDeletion{std::move(access), std::move(metadata),
                                      platform::Bytes(text.begin(), text.end())};
}

}  // namespace vorla::space
