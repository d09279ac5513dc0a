/*
 * Turns stored conversations and turns into the replies a given reader may receive. Access is
 * decided in two steps: sees admits a reader to a conversation, and roleOf then separates a turn's
 * author from other members. progressFor and turnViewFor start from the plain view of the turn and
 * add private parts for the author alone. previewFor, summaryFor and snapshotFor take no reader,
 * so their callers must have settled access beforehand. Nothing here changes the conversation or
 * the turn.
 */
#include "testing/runner/runner_reader.hpp"

#include <algorithm>

#include "testing/runner/runner_titles.hpp"
#include "testing/runner/runner_wire.hpp"

namespace vorla::localservices::runner_stand_in {
namespace {

namespace reply = runner::reply;

constexpr std::size_t kPageMessages = 64;
constexpr std::size_t kSnapshotTurns = 65;
constexpr std::size_t kPreviewBytes = 640;

}  // namespace

bool sees(const Conversation& conversation, const Reader& reader) {
  if (const auto* personal = std::get_if<runner::RunnerAudiencePersonal>(&conversation.audience.value))
    return personal->accountId == reader.accountId;
  // The empty check keeps a reader without a family from matching a conversation whose family id
  // is empty too.
  return !reader.familyId.empty() && conversation.familyId() == reader.familyId;
}

ReaderRole roleOf(const Turn& turn, const Reader& reader) {
  return turn.authorId == reader.accountId ? ReaderRole::Author : ReaderRole::OtherMember;
}

bool followsGeneration(const Turn& turn, const Reader& reader) { return roleOf(turn, reader) == ReaderRole::Author; }

reply::Progress previewFor(const Conversation& conversation, const Turn& turn, std::size_t count) {
  // No role is checked here, though the preview carries reply content: call it only for a reader
  // who passes followsGeneration.
  reply::Progress progress{conversation.id, viewOf(turn)};
  progress.preview = previewOf(turn, count);
  return progress;
}

reply::Progress progressFor(const Conversation& conversation, const Turn& turn, const Reader& reader) {
  reply::Progress progress{conversation.id, viewOf(turn)};
  // Another member leaves with the conversation id and turn view alone; everything set below is
  // for the author.
  if (roleOf(turn, reader) != ReaderRole::Author) return progress;
  const auto& script = turn.script;
  if (turn.status == RunnerTurnStatus::GENERATING) {
    // Before the first event has streamed, the preview stays unset instead of being an empty one.
    if (streamedEvents(turn) > 0) progress.preview = previewOf(turn, streamedEvents(turn));
    if (waitsForDevice(turn)) progress.deviceRequest = script.deviceRequest;
    return progress;
  }
  // A failed turn has no completion but still goes on to the timing and context below.
  if (turn.status == RunnerTurnStatus::FAILED) progress.failure = script.failure;
  if (turn.status == RunnerTurnStatus::PUBLISHED) {
    // A finished turn's previews end with its result: the last preview is the whole reply,
    // closing result included, and the completion names it.
    const std::size_t events = script.events.size();
    if (events > 0) progress.preview = previewOf(turn, events);
    runner::RunnerProgressCompletion completion;
    if (events > 0) {
      completion.attemptId = turn.attemptId;
      // Sequences count from zero, so a script of 3 events ends at 2. Without events, neither the
      // attempt nor the final sequence is set.
      completion.finalSequence = static_cast<std::int64_t>(events) - 1;
    }
    completion.replyTextSha256 = sha256Hex(script.replyText());
    completion.conversationRevision = turn.finishedRevision;
    completion.messageCount = turn.messageCount;
    completion.userCreatedAtMs = turn.userCreatedAtMs;
    completion.replyCreatedAtMs = turn.replyCreatedAtMs.value_or(turn.userCreatedAtMs);
    completion.title = conversation.title;
    if (conversation.kept) completion.rootRecordRevision = conversation.kept->rootRecordRevision;
    progress.completion = completion;
  }
  if (script.timing) progress.timing = runner::RawJson{*script.timing};
  if (script.context) progress.context = runner::RawJson{*script.context};
  return progress;
}

runner::RunnerTurnView turnViewFor(encryption::ICryptoBox& crypto, const Turn& turn, const Reader& reader) {
  runner::RunnerTurnView view = viewOf(turn);
  if (turn.status == RunnerTurnStatus::AWAITING_REVIEW && roleOf(turn, reader) == ReaderRole::Author) {
    view.privateDraft = turn.script.replyText();
    view.privateEventsJson = runner::encodeReplyEvents(turn.script.events);
    view.draftSha256 = draftDigest(crypto, turn);
  }
  return view;
}

runner::RunnerConversationSummary summaryFor(const Conversation& c) {
  runner::RunnerConversationSummary summary;
  summary.conversationId = c.id;
  summary.audience = c.audience;
  summary.revision = c.revision;
  // The empty check must come first, since back() on an empty list is undefined.
  summary.preview = c.messages.empty() ? "" : cutUtf8(c.messages.back().text, kPreviewBytes);
  if (!c.turns.empty()) summary.latestTurn = summaryOf(c.turns.back());
  summary.createdAtMs = c.createdAtMs;
  summary.lastActivityAtMs = c.lastActivityAtMs;
  summary.title = c.title;
  return summary;
}

runner::RunnerSnapshot snapshotFor(const Conversation& conversation, std::int64_t after) {
  runner::RunnerSnapshot snapshot;
  snapshot.conversationId = conversation.id;
  snapshot.audience = conversation.audience;
  snapshot.revision = conversation.revision;
  // Clamping keeps the iterators in range. With 70 messages, after = 64 gives the 6 from 64 to 69,
  // a next offset of 70 and hasMore false; after = 100 gives an empty page and leaves the next
  // offset at 100.
  const std::size_t first = std::min<std::size_t>(static_cast<std::size_t>(after), conversation.messages.size());
  const std::size_t last = std::min(first + kPageMessages, conversation.messages.size());
  snapshot.messageOffset = static_cast<std::int32_t>(after);
  snapshot.messages.assign(conversation.messages.begin() + static_cast<std::ptrdiff_t>(first),
                           conversation.messages.begin() + static_cast<std::ptrdiff_t>(last));
  snapshot.nextMessageOffset = static_cast<std::int32_t>(after + static_cast<std::int64_t>(snapshot.messages.size()));
  snapshot.hasMore = last < conversation.messages.size();
  const std::size_t turns = conversation.turns.size();
  // Keeps the newest turns, oldest first: with 70 turns it starts at index 5. The comparison
  // guards the unsigned subtraction from wrapping on shorter lists.
  for (std::size_t i = turns > kSnapshotTurns ? turns - kSnapshotTurns : 0; i < turns; ++i)
    snapshot.turns.push_back(summaryOf(conversation.turns[i]));
  snapshot.createdAtMs = conversation.createdAtMs;
  snapshot.lastActivityAtMs = conversation.lastActivityAtMs;
  return snapshot;
}

}  // namespace vorla::localservices::runner_stand_in
