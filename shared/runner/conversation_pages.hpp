/*
 * Holds the plain value records for conversation lists, conversation pages and turns, each
 * followed further down by a schema that pairs its JSON keys with its members. A list page
 * contains rows, a row may contain the summary of its latest turn, and a snapshot carries messages
 * and turn summaries side by side. Members that may be absent are std::optional and appear in the
 * schemas as optional fields; the rest are required. The hand-written encoders and decoders in
 * conversation_pages.cpp use the same keys, so both descriptions have to change together.
 */
#pragma once
// How the runner describes conversations: list pages and their rows, a page of one
// conversation, and the state of one turn. The records check nothing themselves.

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "shared/runner/conversation_records.hpp"
#include "shared/runner/wire_codec.hpp"

namespace vorla::runner {

// The short form of a turn, used in list rows and snapshots. It carries no draft and, unlike the
// other records here, has no IsSecret mark, so private content belongs in RunnerTurnView instead.
// The decoder fills it by position, which makes the order of the members matter.
struct RunnerTurnSummary {
  std::string id;
  std::string authorId;
  // A summary built without a status counts as failed, so a forgotten assignment does not look
  // like a turn in progress or done.
  RunnerTurnStatus status = RunnerTurnStatus::FAILED;
  std::int64_t revision = 0;

  bool operator==(const RunnerTurnSummary&) const = default;
};
// The member list is kept by hand: a new field left out here still compiles but stays invisible to
// code that walks the description.
BOOST_DESCRIBE_STRUCT(RunnerTurnSummary, (), (id, authorId, status, revision))

struct RunnerConversationSummary {
  using IsSecret = void;

  std::string conversationId;
  RunnerAudience audience;
  std::int64_t revision = 0;
  std::string preview;
  // Unset when the row came without a latest turn, so test it before use.
  std::optional<RunnerTurnSummary> latestTurn{};
  std::optional<std::int64_t> createdAtMs{};
  std::optional<std::int64_t> lastActivityAtMs{};
  std::optional<std::string> title{};

  // Compares every member, and an unset optional differs from a set one: a row without a title is
  // not equal to a row whose title is empty.
  bool operator==(const RunnerConversationSummary&) const = default;
};

struct RunnerConversationPage {
  using IsSecret = void;

  std::vector<RunnerConversationSummary> conversations{};
  // Kept exactly as the runner sent it. Unset and empty are different values, and the encoder
  // writes the key for an empty one.
  std::optional<std::string> nextAfter{};

  bool operator==(const RunnerConversationPage&) const = default;
};

struct RunnerSnapshot {
  using IsSecret = void;

  std::string conversationId;
  RunnerAudience audience;
  std::int64_t revision = 0;
  // Together with the next two members this places the page within the conversation. The defaults
  // describe an empty page at the start with nothing after it.
  std::int32_t messageOffset = 0;
  std::int32_t nextMessageOffset = 0;
  bool hasMore = false;
  std::vector<RunnerMessage> messages{};
  std::vector<RunnerTurnSummary> turns{};
  std::optional<std::int64_t> createdAtMs{};
  std::optional<std::int64_t> lastActivityAtMs{};

  bool operator==(const RunnerSnapshot&) const = default;
};

// Has the four members of RunnerTurnSummary plus the private parts of the turn, each of which may
// be absent on its own.
struct RunnerTurnView {
  using IsSecret = void;

  std::string id;
  std::string authorId;
  RunnerTurnStatus status = RunnerTurnStatus::FAILED;
  std::int64_t revision = 0;
  std::optional<std::string> privateDraft{};
  // Any text can stand here, whereas RunnerClient::accept takes only a hash of 64 lowercase hex
  // digits, so a value from here can still be refused there.
  std::optional<std::string> draftSha256{};
  std::optional<std::string> privateEventsJson{};
  // Only on this device: the author's private draft is held back instead of shown. Never
  // written; every decoded view has it false.
  bool draftHeldBack = false;

  // Includes draftHeldBack, so two views alike in everything the runner sent are unequal when only
  // one is held back.
  bool operator==(const RunnerTurnView&) const = default;
};

inline constexpr auto jsonSchema(std::type_identity<RunnerTurnSummary>) {
  using namespace model::codec;
  using R = RunnerTurnSummary;
  // The type_identity parameter only selects the overload by type; no record has to be built to
  // get its schema. Members are named by pointer, so pairing a key with the wrong text member
  // would compile.
  return recordSchema<R>("RunnerTurnSummary", requiredField("id", &R::id), requiredField("author_id", &R::authorId),
                         requiredField("status", &R::status), requiredField("revision", &R::revision));
}

inline constexpr auto jsonSchema(std::type_identity<RunnerConversationSummary>) {
  using namespace model::codec;
  using R = RunnerConversationSummary;
  // Required and optional here must follow the encoder, which always writes the first four keys
  // and leaves out the others when unset.
  return recordSchema<R>("RunnerConversationSummary", requiredField("conversation_id", &R::conversationId),
                         requiredField("audience", &R::audience), requiredField("revision", &R::revision),
                         requiredField("preview", &R::preview), optionalField("latest_turn", &R::latestTurn),
                         optionalField("created_at_ms", &R::createdAtMs),
                         optionalField("last_activity_at_ms", &R::lastActivityAtMs), optionalField("title", &R::title));
}

inline constexpr auto jsonSchema(std::type_identity<RunnerConversationPage>) {
  using namespace model::codec;
  using R = RunnerConversationPage;
  return recordSchema<R>("RunnerConversationPage", requiredField("conversations", &R::conversations),
                         optionalField("next_after", &R::nextAfter));
}

inline constexpr auto jsonSchema(std::type_identity<RunnerSnapshot>) {
  using namespace model::codec;
  using R = RunnerSnapshot;
  // Only the two times are optional: an empty snapshot still has its "messages" and "turns", as
  // empty arrays.
  return recordSchema<R>("RunnerSnapshot", requiredField("conversation_id", &R::conversationId),
                         requiredField("audience", &R::audience), requiredField("revision", &R::revision),
                         requiredField("message_offset", &R::messageOffset),
                         requiredField("next_message_offset", &R::nextMessageOffset),
                         requiredField("has_more", &R::hasMore), requiredField("messages", &R::messages),
                         requiredField("turns", &R::turns), optionalField("created_at_ms", &R::createdAtMs),
                         optionalField("last_activity_at_ms", &R::lastActivityAtMs));
}

// draftHeldBack is this device's own and never travels.
inline constexpr auto jsonSchema(std::type_identity<RunnerTurnView>) {
  using namespace model::codec;
  using R = RunnerTurnView;
  return recordSchema<R>("RunnerTurnView", requiredField("id", &R::id), requiredField("author_id", &R::authorId),
                         requiredField("status", &R::status), requiredField("revision", &R::revision),
                         optionalField("private_draft", &R::privateDraft),
                         optionalField("draft_sha256", &R::draftSha256),
                         optionalField("private_events_json", &R::privateEventsJson));
}

}  // namespace vorla::runner
