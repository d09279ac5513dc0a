#pragma once
// A conversation as the runner holds it, apart from who reads it: its messages, its turns with
// their scripts and attempts, and where its records are kept. What a reader is shown of it is
// `runner_reader.hpp`'s; what changes it is the commands' (`runner_core.hpp`).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/encryption/crypto_box.hpp"
#include "shared/runner/conversation_pages.hpp"
#include "shared/runner/conversation_records.hpp"
#include "shared/runner/pending_commands.hpp"
#include "shared/runner/progress_records.hpp"
#include "shared/runner/wire_json.hpp"
#include "testing/runner/local_runner.hpp"

namespace vorla::localservices::runner_stand_in {

using runner::Json;
using runner::RunnerTurnStatus;

struct Turn {
  std::string id;
  std::string authorId;
  RunnerTurnStatus status = RunnerTurnStatus::GENERATING;
  std::int64_t revision = 0;
  std::string attemptId;
  ScriptedReply script;
  std::int64_t userCreatedAtMs = 0;
  std::optional<std::int64_t> replyCreatedAtMs{};
  std::int32_t messageCount = 0;
  std::int64_t finishedRevision = 0;
  // The device has answered the turn's tool request.
  bool deviceAnswered = false;
  // What the turn was asked under: the enrollment's generation and the personal grant's
  // revision (1 in a conversation kept in memory only).
  std::int64_t generation = 1;
  std::int64_t grantRevision = 1;
  // When the current attempt began generating; 0 for a turn read from a saved state.
  std::int64_t generatingSinceMs = 0;
  // The previews the current attempt has generated so far: the reply is generated once,
  // whoever follows it, so a stream opened later goes on after them.
  std::size_t generated = 0;
};

// Where a conversation's records are kept: the account's personal space, whose key the grant of
// that enrollment opens, or the family's space, whose key the runner's own envelope opens.
struct Kept {
  std::string spaceId;
  // Whose root the runner took over: the personal space's account, or the member whose device
  // made (or moved) the family conversation.
  std::string accountId;
  std::string enrollmentId;
  std::string familyId;  // the root's "family_id"
  std::string createdBy;
  std::int64_t rootRecordRevision = 0;
  // Messages written so far (they never change once written).
  std::size_t writtenMessages = 0;
};

struct Conversation {
  std::string id;
  runner::RunnerAudience audience;
  std::int64_t revision = 1;
  std::int64_t createdAtMs = 0;
  std::int64_t lastActivityAtMs = 0;
  std::optional<std::string> title{};
  std::vector<runner::RunnerMessage> messages{};
  std::vector<Turn> turns{};
  std::optional<Kept> kept{};

  bool isFamily() const { return std::holds_alternative<runner::RunnerAudienceFamily>(audience.value); }
  // The family's id; "" for a personal conversation.
  std::string familyId() const;
};

// The turn of that id; CommandError{"invalid_request"} when there is none.
Turn& turnOf(Conversation& conversation, const std::string& turnId);
// A turn still occupies the conversation (it generates or waits for its author's review).
bool busy(const Conversation& conversation);
bool waitsForDevice(const Turn& turn);

runner::RunnerTurnSummary summaryOf(const Turn& turn);
runner::RunnerTurnView viewOf(const Turn& turn);

// The events a generating turn's previews stream: the reply's events without the closing
// result, which comes with the turn's end.
std::size_t streamedEvents(const Turn& turn);
// The preview of the attempt's first `count` events.
runner::RunnerProgressPreview previewOf(const Turn& turn, std::size_t count);
// The previews of `turn` at or before the command's cursor ("after_attempt" with
// "after_sequence", both or neither), which a reading from that cursor does not repeat: none
// for another attempt (a retried turn streams its new attempt from the start).
std::size_t previewsBefore(const Json& command, const Turn& turn);

// The digest of the reply a turn drafted.
std::string draftDigest(encryption::ICryptoBox& crypto, const Turn& turn);
// The published replies a move needs an acceptance for.
std::vector<runner::RunnerMoveReply> movePlanOf(encryption::ICryptoBox& crypto, const Conversation& conversation);

// The title the service gives a conversation: made from its first message (while it has no
// message with words, "New conversation").
std::string firstTitle(const Conversation& conversation);
// A new title on request: made from its newest message, and when that is the title it has,
// "More on" it; so each request gives another title than the one shown.
std::string regeneratedTitle(const Conversation& conversation);

}  // namespace vorla::localservices::runner_stand_in
