#pragma once
// The JSON records of a conversation in the space records, shared with the runner and the
// other devices: the public root, one record per message, and each account's private record
// with its unpublished reply drafts. Key orders and rules are part of the format.
//
// Reading: `lenient` (runner::lenientReplies: discriminator "kind", unknown keys skipped) for
// roots, messages and private bindings; `strict` (runner::exactReplies: unknown keys refused)
// for PrivateHistory and HistoryDraft. Writing leaves out keys that hold their default.

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/bytes/bytes.hpp"
#include "platform/core/ordered_map.hpp"
#include "shared/encryption/crypto_box.hpp"
#include "shared/runner/conversation_pages.hpp"
#include "shared/runner/conversation_records.hpp"
#include "shared/runner/wire_codec.hpp"
#include "shared/space/history_access.hpp"
#include "shared/space/space_records.hpp"

namespace vorla::space {

using runner::RawJson;

// The current format version of the three records.
inline constexpr std::int32_t kConversationFormatVersion = 2;
// Counters and millisecond times lie in 1 … 2^53 − 1.
inline constexpr std::int64_t kMaxSafeInteger = 9'007'199'254'740'991;

inline constexpr std::string_view kConversationUndecodable = "Conversation history could not be decoded";

// A turn status of the records: one of the six words; any other fails "Unknown turn status
// '<word>'" (unlike runner replies, which read it as FAILED).
struct HistoryTurnStatusCodec {
  static runner::Json encode(runner::RunnerTurnStatus status, const runner::WireConfig& config);
  static runner::RunnerTurnStatus decode(const runner::Json& json, const runner::WireConfig& config,
                                         std::string_view key, std::string_view serialName);
};

// A JSON object whose values are kept as stored; any other value fails "Expected a JSON object
// for '<key>'".
struct KeptObjectCodec {
  static runner::Json encode(const platform::OrderedMap<std::string, RawJson>& map, const runner::WireConfig& config);
  static platform::OrderedMap<std::string, RawJson> decode(const runner::Json& json, const runner::WireConfig& config,
                                                           std::string_view key, std::string_view serialName);
};

struct HistoryTurn {
  std::string authorId;
  std::int64_t grantRevision = 0;
  std::int64_t generation = 0;
  runner::RunnerTurnStatus status = runner::RunnerTurnStatus::FAILED;
  std::int64_t revision = 0;  // the root revision at which the turn last changed

  bool operator==(const HistoryTurn&) const = default;
};
BOOST_DESCRIBE_STRUCT(HistoryTurn, (), (authorId, grantRevision, generation, status, revision))

inline constexpr auto jsonSchema(std::type_identity<HistoryTurn>) {
  using namespace model::codec;
  using R = HistoryTurn;
  return recordSchema<R>(
      "HistoryTurn", requiredField("author_id", &R::authorId), requiredField("grant_revision", &R::grantRevision),
      requiredField("generation", &R::generation), requiredField<HistoryTurnStatusCodec>("status", &R::status),
      requiredField("revision", &R::revision));
}

// The root. Prints every field but the title, which is the conversation's own words.
struct PublicHistory {
  std::int32_t version = kConversationFormatVersion;
  std::string id;
  runner::RunnerAudience audience;
  std::string familyId;
  std::int64_t revision = 0;
  std::vector<std::string> messageIds;
  platform::OrderedMap<std::string, HistoryTurn> turns;
  platform::OrderedMap<std::string, RawJson> discardReceipts;
  std::optional<std::int64_t> createdAtMs;
  std::optional<std::int64_t> lastActivityAtMs;
  std::optional<std::string> title;

  bool operator==(const PublicHistory&) const = default;
  std::string toText() const;
};

// The turns of a root: a JSON object from turn id to HistoryTurn.
struct HistoryTurnsCodec {
  static runner::Json encode(const platform::OrderedMap<std::string, HistoryTurn>& turns,
                             const runner::WireConfig& config);
  static platform::OrderedMap<std::string, HistoryTurn> decode(const runner::Json& json,
                                                               const runner::WireConfig& config, std::string_view key,
                                                               std::string_view serialName);
};

inline constexpr auto jsonSchema(std::type_identity<PublicHistory>) {
  using namespace model::codec;
  using R = PublicHistory;
  return recordSchema<R>("PublicHistory", requiredField("version", &R::version), requiredField("id", &R::id),
                         requiredField("audience", &R::audience), requiredField("family_id", &R::familyId),
                         requiredField("revision", &R::revision), requiredField("message_ids", &R::messageIds),
                         requiredField<HistoryTurnsCodec>("turns", &R::turns),
                         optionalField<KeptObjectCodec>("discard_receipts", &R::discardReceipts),
                         optionalField("created_at_ms", &R::createdAtMs),
                         optionalField("last_activity_at_ms", &R::lastActivityAtMs), optionalField("title", &R::title));
}

// Prints its message as "RunnerMessage(REDACTED)".
struct HistoryMessage {
  std::int32_t version = kConversationFormatVersion;
  std::string id;
  std::string conversationId;
  std::int32_t position = 0;
  runner::RunnerMessage message;

  bool operator==(const HistoryMessage&) const = default;
};
BOOST_DESCRIBE_STRUCT(HistoryMessage, (), (version, id, conversationId, position, message))

inline constexpr auto jsonSchema(std::type_identity<HistoryMessage>) {
  using namespace model::codec;
  using R = HistoryMessage;
  return recordSchema<R>("HistoryMessage", requiredField("version", &R::version), requiredField("id", &R::id),
                         requiredField("conversation_id", &R::conversationId), requiredField("position", &R::position),
                         requiredField("message", &R::message));
}

// What every version of the private record keeps.
struct PrivateBinding {
  std::int32_t version = kConversationFormatVersion;
  std::string conversationId;
  std::string accountId;

  bool operator==(const PrivateBinding&) const = default;
};
BOOST_DESCRIBE_STRUCT(PrivateBinding, (), (version, conversationId, accountId))

inline constexpr auto jsonSchema(std::type_identity<PrivateBinding>) {
  using namespace model::codec;
  using R = PrivateBinding;
  return recordSchema<R>("PrivateBinding", requiredField("version", &R::version),
                         requiredField("conversation_id", &R::conversationId),
                         requiredField("account_id", &R::accountId));
}

// The whole private record at version 2. Prints "PrivateHistory(REDACTED)".
struct PrivateHistory {
  using IsSecret = void;

  std::int32_t version = kConversationFormatVersion;
  std::string conversationId;
  std::string accountId;
  platform::OrderedMap<std::string, RawJson> drafts;  // turn id → one HistoryDraft
  platform::OrderedMap<std::string, RawJson> receipts;

  bool operator==(const PrivateHistory&) const = default;
};

inline constexpr auto jsonSchema(std::type_identity<PrivateHistory>) {
  using namespace model::codec;
  using R = PrivateHistory;
  return recordSchema<R>(
      "PrivateHistory", requiredField("version", &R::version), requiredField("conversation_id", &R::conversationId),
      requiredField("account_id", &R::accountId), requiredField<KeptObjectCodec>("drafts", &R::drafts),
      requiredField<KeptObjectCodec>("receipts", &R::receipts));
}

// One unpublished reply draft. Prints "HistoryDraft(REDACTED)".
struct HistoryDraft {
  using IsSecret = void;

  std::int64_t generation = 0;
  std::int64_t grantRevision = 0;
  std::int64_t revision = 0;
  std::string text;
  std::optional<std::string> eventsJson;

  bool operator==(const HistoryDraft&) const = default;
};

inline constexpr auto jsonSchema(std::type_identity<HistoryDraft>) {
  using namespace model::codec;
  using R = HistoryDraft;
  return recordSchema<R>("HistoryDraft", requiredField("generation", &R::generation),
                         requiredField("grant_revision", &R::grantRevision), requiredField("revision", &R::revision),
                         requiredField("text", &R::text), optionalField("events_json", &R::eventsJson));
}

// The rewritten root of a conversation being deleted, with where it was found. Prints
// "PreparedConversationDeletion(REDACTED)".
struct PreparedConversationDeletion {
  using IsSecret = void;

  ConversationHistoryAccess access;
  SpaceRecordMetadata metadata;
  platform::Bytes plaintext;  // UTF-8 JSON of the rewritten root
};

// The records are read with runner::decodeWire and written with runner::encodeWire; failures
// are platform::JsonError (a missing key: MissingFieldError). The turn status word alone:
runner::RunnerTurnStatus decodeHistoryTurnStatus(const runner::Json& value);

// A record's plaintext as JSON: malformed UTF-8 is CharacterCodingError; malformed JSON,
// nesting beyond the wire bound, or a failure of `decode` is IllegalStateError
// kConversationUndecodable, without a cause: a parser's message may quote the plaintext.
runner::Json parseConversationBody(const platform::Bytes& plaintext);
// Runs `decode(input)`, turning its platform::JsonError into kConversationUndecodable (no cause).
template <class Input, class Decode>
auto decodeConversationJson(const Input& input, Decode&& decode) -> decltype(decode(input));

// Where a conversation's records sit: a message at the id derived from the conversation and
// its turn (1 for the assistant's message, 0 for the user's), under the conversation; the
// private record of an account at the id derived from the conversation and the account, in
// that account's personal space. Ids must be canonical (requireCanonicalUuid's failures).
std::string messageObjectId(encryption::ICryptoBox& crypto, const std::string& conversationId,
                            const std::string& turnId, bool assistant);
std::string privateRecordObjectId(encryption::ICryptoBox& crypto, const std::string& conversationId,
                                  const std::string& accountId);

// The turn with the greatest revision, the first of equals in "turns" order; absent without turns.
std::optional<runner::RunnerTurnSummary> latestTurn(const PublicHistory& root);
runner::RunnerTurnSummary summary(const std::string& turnId, const HistoryTurn& turn);

// The root of a new conversation: version 2, revision 0, no messages or turns, both times
// `createdAtMs`; personal (the access's account) or family (the access's family). Without a
// family id: IllegalArgumentError "Create or join a family before starting a conversation";
// a time outside 1 … 2^53 − 1 or a non-canonical id: "Failed requirement.".
PublicHistory newConversationRoot(const ConversationHistoryAccess& access, const std::string& conversationId,
                                  runner::RunnerConversationScope scope, std::int64_t createdAtMs);

// The root rewritten for its deletion, from the stored JSON object of an accepted root: its
// "revision" raised by one and every busy turn cancelled at that revision, every other member
// (known or not) kept in place. Only version 2 is rewritten ("Conversation holds content this
// build does not read"); a revision at or above 2^53 − 2 is "Check failed.".
PreparedConversationDeletion prepareConversationDeletion(ConversationHistoryAccess access,
                                                         SpaceRecordMetadata metadata, const PublicHistory& root,
                                                         const runner::Json& stored);

template <class Input, class Decode>
auto decodeConversationJson(const Input& input, Decode&& decode) -> decltype(decode(input)) {
  try {
    return decode(input);
  } catch (const platform::JsonError&) {
    throw platform::IllegalStateError(std::string(kConversationUndecodable));
  }
}

}  // namespace vorla::space
