/*
 * Converts conversation records between stored JSON and typed values, derives the object ids they
 * sit at, and builds the root for a new conversation or for a deletion. Plaintext passes through
 * parseConversationBody to become JSON, from which the codecs read turns strictly by status word
 * and keep other objects' values raw. Deletion needs both forms of one root: the typed one decides
 * which turns change, and the stored JSON is what gets edited, so members unknown here survive.
 * The functions share no mutable state and write nothing to a space themselves.
 */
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
using runner::WireConfig;

// The words decodeHistoryTurnStatus accepts. Encoding does not consult this list, so a status
// missing here could be written but would be refused when read back.
constexpr std::array kStatuses{runner::RunnerTurnStatus::GENERATING, runner::RunnerTurnStatus::AWAITING_REVIEW,
                               runner::RunnerTurnStatus::PUBLISHED,  runner::RunnerTurnStatus::DENIED,
                               runner::RunnerTurnStatus::CANCELLED,  runner::RunnerTurnStatus::FAILED};

// Returns the very object it was given, not a copy, so callers may pair begin() of the result with
// end() of their own reference.
const Json& requireObject(const Json& value, std::string_view key) {
  if (!value.is_object()) {
    runner::failWire(platform::JsonErrorKind::WrongType, fmt::format("Expected a JSON object for '{}'", key), key);
  }
  return value;
}

// A JSON object whose values are kept as stored.
platform::OrderedMap<std::string, RawJson> readRawObject(const Json& value, std::string_view key) {
  platform::OrderedMap<std::string, RawJson> out;
  // The type check runs in the loop's initializer, before any entry is touched; a value that is no
  // object fails there instead of being iterated.
  for (auto it = requireObject(value, key).begin(); it != value.end(); ++it) out.put(it.key(), RawJson{it.value()});
  return out;
}

Json writeRawObject(const platform::OrderedMap<std::string, RawJson>& map) {
  // Starting from an object makes an empty map come out as {} and not as null.
  Json out = Json::object();
  for (const auto& [key, raw] : map) out[key] = raw.value;
  return out;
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

Json HistoryTurnStatusCodec::encode(runner::RunnerTurnStatus status, const WireConfig& config) {
  return runner::encodeWire(status, config);
}

runner::RunnerTurnStatus HistoryTurnStatusCodec::decode(const Json& json, const WireConfig&, std::string_view,
                                                        std::string_view) {
  return decodeHistoryTurnStatus(json);
}

Json KeptObjectCodec::encode(const platform::OrderedMap<std::string, RawJson>& map, const WireConfig&) {
  return writeRawObject(map);
}

platform::OrderedMap<std::string, RawJson> KeptObjectCodec::decode(const Json& json, const WireConfig&,
                                                                   std::string_view key, std::string_view) {
  return readRawObject(json, key);
}

Json HistoryTurnsCodec::encode(const platform::OrderedMap<std::string, HistoryTurn>& turns, const WireConfig& config) {
  Json out = Json::object();
  for (const auto& [turnId, turn] : turns) out[turnId] = runner::encodeWire(turn, config);
  return out;
}

platform::OrderedMap<std::string, HistoryTurn> HistoryTurnsCodec::decode(const Json& json, const WireConfig& config,
                                                                         std::string_view key, std::string_view) {
  platform::OrderedMap<std::string, HistoryTurn> out;
  for (auto it = requireObject(json, key).begin(); it != json.end(); ++it) {
    // The caller's config reaches each nested turn, so unknown keys inside a turn are treated as
    // they are in the root. One turn that does not decode fails the whole map.
    out.put(it.key(), runner::decodeWire<HistoryTurn>(it.value(), config));
  }
  return out;
}

Json parseConversationBody(const platform::Bytes& plaintext) {
  std::string_view text(reinterpret_cast<const char*>(plaintext.data()), plaintext.size());
  // Checked outside decodeConversationJson, which converts only JsonError, so bad encoding stays
  // distinguishable from bad JSON. The view borrows the plaintext without copying; it is used only
  // during this call.
  if (!platform::isValidUtf8(text)) throw platform::CharacterCodingError("Input is not valid UTF-8");
  // The wire parse bounds the nesting: a body comes from other devices and the runner, and
  // copying, comparing and freeing a JSON tree recurse over its depth.
  return decodeConversationJson(text, [](std::string_view body) { return runner::parseWireJson(body); });
}

std::string messageObjectId(encryption::ICryptoBox& crypto, const std::string& conversationId,
                            const std::string& turnId, bool assistant) {
  // The two messages of a turn differ only in this last number, so a wrong flag yields the id of
  // the other message.
  return derivedObjectId(crypto, encryption::labels::kMessage, conversationId, turnId, assistant ? 1 : 0);
}

std::string privateRecordObjectId(encryption::ICryptoBox& crypto, const std::string& conversationId,
                                  const std::string& accountId) {
  return derivedObjectId(crypto, encryption::labels::kPrivateConversation, conversationId, accountId, 0);
}

std::optional<runner::RunnerTurnSummary> latestTurn(const PublicHistory& root) {
  const std::pair<std::string, HistoryTurn>* latest = nullptr;
  for (const auto& entry : root.turns) {
    // The strict comparison keeps the earlier entry on a tie: with revisions 4, 7, 7 the second
    // turn wins. The pointer refers into root.turns and is copied from before returning.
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
  // Needed for a personal conversation too, because the root stores the family id in either scope;
  // both later dereferences rely on this check.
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

// Busy turn ids are collected from root and then looked up in stored, so both must come from the
// same record. Example: at root revision 7 with one busy turn, the root and that turn both end at
// revision 8 and the turn is cancelled, while a finished turn last changed at 5 keeps its 5.
PreparedConversationDeletion prepareConversationDeletion(ConversationHistoryAccess access,
                                                         SpaceRecordMetadata metadata, const PublicHistory& root,
                                                         const Json& stored) {
  if (root.version != kConversationFormatVersion) {
    throw platform::IllegalStateError("Conversation holds content this build does not read");
  }
  // The largest revision accepted is 9,007,199,254,740,989, which becomes 9,007,199,254,740,990,
  // still below the limit.
  if (root.revision >= kMaxSafeInteger - 1) throw platform::IllegalStateError();
  const std::int64_t newRevision = root.revision + 1;
  std::unordered_set<std::string> busy;
  for (const auto& [turnId, turn] : root.turns) {
    if (runner::isBusy(turn.status)) busy.insert(turnId);
  }
  if (!stored.is_object()) throw platform::IllegalArgumentError("Element is not a JsonObject");
  // Looked up before the rewrite because operator[] on the mutable copy would quietly add a null
  // "turns" when the key is missing.
  auto turns = stored.find("turns");
  if (turns == stored.end()) throw platform::NoSuchElementError("Key turns is missing in the map.");
  if (!turns->is_object()) throw platform::IllegalArgumentError("Element turns is not a JsonObject");
  // Edits go to a copy, so the caller's JSON stays as it was even if a later turn throws.
  Json rewritten = stored;
  Json& newTurns = rewritten["turns"];
  for (auto it = newTurns.begin(); it != newTurns.end(); ++it) {
    // Turns that are not busy are skipped before the shape check and stay exactly as stored.
    if (!busy.count(it.key())) continue;
    if (!it.value().is_object()) throw platform::IllegalArgumentError("Element " + it.key() + " is not a JsonObject");
    it.value()["status"] = runner::encodeWire(runner::RunnerTurnStatus::CANCELLED);
    // A turn's revision names the root revision of its last change, so it must be the same number
    // written to the root below.
    it.value()["revision"] = newRevision;
  }
  rewritten["revision"] = newRevision;
  const std::string text = platform::toJsonText(rewritten);
  return PreparedConversationDeletion{std::move(access), std::move(metadata),
                                      platform::Bytes(text.begin(), text.end())};
}

}  // namespace vorla::space
