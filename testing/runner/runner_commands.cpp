// The conversation commands and what they change: conversations, turns and their attempts,
// reviews, retries and moves. What a reader is shown of the result is runner_reader.cpp's.
#include <algorithm>

#include "platform/bytes/hex.hpp"
#include "platform/bytes/random.hpp"
#include "shared/encryption/protocol/proof_bindings.hpp"
#include "shared/model/uuid.hpp"
#include "shared/runner/accept_proof.hpp"
#include "testing/runner/runner_core.hpp"
#include "testing/runner/runner_titles.hpp"

namespace vorla::localservices {

using namespace runner_stand_in;
namespace reply = runner::reply;
using Opened = LocalRunner::Core::Opened;

namespace {

// The most conversations one "list" answer carries; a longer list is read on from the answer's
// cursor.
constexpr std::size_t kPageConversations = 64;

// Why a reply cannot be held for its author's review: the runner has no key of her personal
// space, where only she may read the draft.
constexpr const char* kNoReviewFailure = "authority_unavailable";

// What a turn-changing request ("request" of submit and transition) carries for every command.
struct TurnRequest {
  // Refers into the command it was read from, so a TurnRequest must not outlive that command.
  const Json& request;
  std::string conversationId;
  std::string commandId;
  std::int64_t expected;
  std::string turnId;
};

// Here the version stands inside "request", not beside it as in the other commands. Nothing is
// looked up or changed yet, so a malformed request is refused before it touches a conversation.
TurnRequest turnRequestOf(const Json& command) {
  const Json& request = member(command, "request");
  if (!request.is_object()) throw CommandError{"invalid_request"};
  requireVersion(request);
  return TurnRequest{request, idOf(request, "conversation_id"), idOf(request, "command_id"),
                     integerOf(request, "expected_revision"), idOf(request, "turn_id")};
}

}  // namespace

// Plain routing by operation word, with the smallest commands answered in place. A word none of
// the branches knows goes on to familyCommand, which therefore has the last say on unknown
// operations.
runner::RunnerReply LocalRunner::Core::dispatch(const Opened& opened, const std::string& operation,
                                                const Json& command) {
  if (operation == "list") return list(opened, command);
  if (operation == "create") return create(opened, command);
  // Preparing only checks that the device may use the conversation. Its one possible effect is
  // that of conversationFor, which may take over a conversation not yet in memory.
  if (operation == "prepare") {
    requireVersion(command);
    conversationFor(opened, idOf(command, "conversation_id"));
    return reply::Prepared{};
  }
  if (operation == "retitle") return retitle(opened, command);
  if (operation == "turn_trace") return turnTrace(opened, command);
  if (operation == "snapshot") return snapshot(opened, command);
  // Shows the turn as it stands. Unlike "progress" it does not call finish, so asking for a turn
  // this way does not end its generation.
  if (operation == "turn") {
    requireVersion(command);
    Conversation& conversation = conversationFor(opened, idOf(command, "conversation_id"));
    return reply::Turn{turnViewFor(*crypto, turnOf(conversation, idOf(command, "turn_id")), opened.reader())};
  }
  // Goes through the same check as "move", and answers with the revision that "move" must then
  // name and that the acceptances must be signed for.
  if (operation == "move_plan") {
    Conversation& conversation = movable(opened, command);
    return reply::MovePlan{conversation.id, conversation.revision, movePlanOf(*crypto, conversation)};
  }
  if (operation == "move") return move(opened, command);
  if (operation == "submit") return submit(opened, command);
  if (operation == "progress") return progress(opened, command);
  if (operation == "retry") return retry(opened, command);
  if (operation == "transition") return transition(opened, command);
  if (operation == "device_answer") return deviceAnswer(opened, command);
  return familyCommand(opened, operation, command);
}

// The account and the family come from the opened request, never from the command, so a device
// cannot name somebody else's audience. An account without a family is refused the family scope,
// and a scope that is neither word is malformed.
runner::RunnerAudience LocalRunner::Core::audienceOf(const Opened& opened, const std::string& scope) {
  if (scope == "personal") return {runner::RunnerAudiencePersonal{opened.accountId}};
  if (scope == "family") {
    if (opened.familyId.empty()) throw CommandError{"not_authorized"};
    return {runner::RunnerAudienceFamily{opened.familyId}};
  }
  throw CommandError{"invalid_request"};
}

// Finds the conversation a command names, trying to adopt an id that is not in memory. An unknown
// id, a conversation the reader may not see and one that can no longer be followed all get the
// same word, so the answer does not tell whether the id exists.
Conversation& LocalRunner::Core::conversationFor(const Opened& opened, const std::string& id) {
  auto it = conversations.find(id);
  if (it == conversations.end()) it = adopt(opened, id);
  if (it == conversations.end() || !sees(it->second, opened.reader()) || !follow(it->second))
    throw CommandError{"not_authorized"};
  return it->second;
}

// A member who left the family, or was removed from it, can no longer review, cancel or follow
// her turns: a turn of hers still generating or waiting for her review is cancelled, so that it
// holds the conversation for nobody. Its draft is never shared.
void LocalRunner::Core::endDepartedTurns(const Opened& opened, const std::string& conversationId) {
  if (opened.departed.empty()) return;
  auto found = conversations.find(conversationId);
  // Does not throw as conversationFor does: a conversation that is absent or hidden from this
  // reader is simply left alone, and the command at hand gives its own answer.
  if (found == conversations.end() || !sees(found->second, opened.reader()) || !follow(found->second)) return;
  Conversation& conversation = found->second;
  // A whole copy, because keep can refuse after the turns have already been changed in memory.
  const Conversation before = conversation;
  bool ended = false;
  for (Turn& turn : conversation.turns) {
    if (!runner::isBusy(turn.status) || !opened.departed.contains(turn.authorId)) continue;
    // The revision is raised first, so that the cancelled turn carries the new number and not the
    // one before it.
    touch(conversation);
    turn.status = RunnerTurnStatus::CANCELLED;
    turn.revision = conversation.revision;
    ended = true;
  }
  if (!ended) return;
  try {
    keep(conversation, opened.accountId);
  } catch (const CommandError&) {
    // With the change not kept, memory goes back to what it was: the turn stays busy and its
    // revision is unchanged. The refusal stops here and does not fail the command being served.
    conversation = before;
  }
}

// Every change to a turn's status goes through here, and the caller then copies the new revision
// into the turn. The activity time never runs backwards: with a last activity of 1000 and a clock
// reading 900 it stays 1000.
void LocalRunner::Core::touch(Conversation& conversation) {
  conversation.revision += 1;
  conversation.lastActivityAtMs = std::max(conversation.lastActivityAtMs, now());
}

runner::RunnerReply LocalRunner::Core::list(const Opened& opened, const Json& command) {
  requireVersion(command);
  const Json& after = member(command, "after_conversation");
  std::string cursor;
  if (!after.is_null()) cursor = idOf(command, "after_conversation");
  reply::Conversations page;
  // The page starts strictly after the cursor, in id order, so the cursor's conversation need not
  // exist any more. An empty cursor starts at the first id.
  for (auto it = conversations.upper_bound(cursor); it != conversations.end(); ++it) {
    if (!sees(it->second, opened.reader())) continue;
    // Tested only once another visible conversation has turned up, so a cursor always has
    // something after it. With exactly 64 visible conversations nextAfter stays unset; with 65 it
    // is the id of the 64th, and the next page holds the last one.
    if (page.page.conversations.size() == kPageConversations) {
      page.page.nextAfter = page.page.conversations.back().conversationId;
      break;
    }
    page.page.conversations.push_back(summaryFor(it->second));
  }
  return page;
}

// Repeating a create is harmless without a command id: the same id with the same audience answers
// the present revision and changes nothing. The same id with another audience, be it another scope
// or another account, is a conflict.
runner::RunnerReply LocalRunner::Core::create(const Opened& opened, const Json& command) {
  requireVersion(command);
  const std::string id = idOf(command, "conversation_id");
  runner::RunnerAudience audience = audienceOf(opened, textOf(command, "scope"));
  if (auto it = conversations.find(id); it != conversations.end()) {
    if (!(it->second.audience == audience)) throw CommandError{"state_conflict"};
    return reply::Created{id, it->second.revision};
  }
  Conversation conversation{id, audience};
  conversation.createdAtMs = conversation.lastActivityAtMs = now();
  conversations.emplace(id, conversation);
  return reply::Created{id, conversation.revision};
}

runner::RunnerReply LocalRunner::Core::retitle(const Opened& opened, const Json& command) {
  requireVersion(command);
  Conversation& conversation = conversationFor(opened, idOf(command, "conversation_id"));
  // This reads the script in force now, while a turn that ends takes its title from the script
  // copied when its attempt began.
  conversation.title = script.title ? *script.title : regeneratedTitle(conversation);
  // A new title is no activity: the conversation keeps its revision and its last activity, so
  // it neither moves up the list nor shows as unread; only its root is written again.
  keep(conversation, opened.accountId);
  return reply::Title{conversation.id, *conversation.title};
}

runner::RunnerReply LocalRunner::Core::snapshot(const Opened& opened, const Json& command) {
  requireVersion(command);
  Conversation& conversation = conversationFor(opened, idOf(command, "conversation_id"));
  const std::int64_t after = integerOf(command, "after_message");
  // Messages are counted in 32 bits (see messageCount), so 2147483647 is the highest position
  // accepted and 2147483648 is malformed.
  if (after > std::numeric_limits<std::int32_t>::max()) throw CommandError{"invalid_request"};
  return reply::Snapshot{snapshotFor(conversation, after)};
}

runner::RunnerReply LocalRunner::Core::turnTrace(const Opened& opened, const Json& command) {
  requireVersion(command);
  Conversation& conversation = conversationFor(opened, idOf(command, "conversation_id"));
  const Turn& turn = turnOf(conversation, idOf(command, "turn_id"));
  Json trace = Json::object();
  trace["turn_id"] = turn.id;
  trace["attempt_id"] = turn.attemptId;
  trace["status"] = std::string(runner::wire(turn.status));
  // The number of events in the turn's script, not of those a reader has been shown so far.
  trace["events"] = turn.script.events.size();
  return reply::TurnTrace{runner::RawJson{trace}};
}

// A reading that can change state: for a reader who follows the generation it ends the turn first
// and answers afterwards, so the answer already shows the final status. While the turn waits for
// its device, finish leaves it as it is.
runner::RunnerReply LocalRunner::Core::progress(const Opened& opened, const Json& command) {
  requireVersion(command);
  Conversation& conversation = conversationFor(opened, idOf(command, "conversation_id"));
  Turn& turn = turnOf(conversation, idOf(command, "turn_id"));
  // The answer is the whole reply so far, whose sequence is never behind the cursor.
  previewsBefore(command, turn);
  if (followsGeneration(turn, opened.reader())) {
    // A reading after the generation has had its time: the turn ends as scripted.
    finish(conversation, turn);
    // A turn still generating (it waits for its device) has generated every preview it shows.
    if (turn.status == RunnerTurnStatus::GENERATING) turn.generated = streamedEvents(turn);
  }
  return progressFor(conversation, turn, opened.reader());
}

runner::RunnerReply LocalRunner::Core::deviceAnswer(const Opened& opened, const Json& command) {
  requireVersion(command);
  Conversation& conversation = conversationFor(opened, idOf(command, "conversation_id"));
  Turn& turn = turnOf(conversation, idOf(command, "turn_id"));
  const std::string requestId = idOf(command, "request_id");
  // Only the turn's author is asked, and only she answers.
  if (turn.status != RunnerTurnStatus::GENERATING || !waitsForDevice(turn) ||
      turn.script.deviceRequest->id != requestId || turn.authorId != opened.accountId)
    throw CommandError{"invalid_request"};
  if (command.contains("location") && turn.script.refuseLocationAnswers != 0) {
    // With a count of 2 the first two answers with a location are refused and the third is taken.
    // A negative count is never lowered, so it refuses for good. The count belongs to this turn's
    // copy of the script; an answer without a location skips it.
    if (turn.script.refuseLocationAnswers > 0) --turn.script.refuseLocationAnswers;
    throw CommandError{"invalid_request"};
  }
  // Neither the revision nor the status moves here. The turn goes on generating, and a later
  // finish, from a reading or from finishAbandoned, ends it.
  turn.deviceAnswered = true;
  return reply::DeviceAnswered{};
}

// Ends a generating turn in one of three ways: failed, waiting for review, or published. Any other
// turn, and one that waits for its device, is left untouched, so it may be called on each reading.
void LocalRunner::Core::finish(Conversation& conversation, Turn& turn) {
  if (turn.status != RunnerTurnStatus::GENERATING || waitsForDevice(turn)) return;
  touch(conversation);
  turn.revision = conversation.revision;
  // A reply in the family's records is shared only once its asker accepted it.
  const bool heldForReview = turn.script.awaitReview || (conversation.kept && conversation.isFamily());
  // A scripted failure comes before the question of review, and a failed turn gives the
  // conversation no title.
  if (turn.script.failure) {
    turn.status = RunnerTurnStatus::FAILED;
  } else if (heldForReview && conversation.kept && !canHoldDraftFor(turn.authorId, conversation.kept->enrollmentId)) {
    // Its draft can be held for nobody but its asker, and the runner lost the key to her space
    // while it generated: the reply is dropped and the turn fails, so that it holds nobody's chat.
    turn.status = RunnerTurnStatus::FAILED;
    // Stored where a scripted failure stands, so both kinds of failure are found in the same
    // place.
    turn.script.failure = kNoReviewFailure;
  } else if (heldForReview) {
    turn.status = RunnerTurnStatus::AWAITING_REVIEW;
    if (!conversation.title) conversation.title = turn.script.title.value_or(firstTitle(conversation));
  } else {
    // Calls appendReply and not publish, since the revision was already raised above; publish
    // would raise it a second time for one change.
    appendReply(conversation, turn, std::nullopt);
    if (!conversation.title) conversation.title = turn.script.title.value_or(firstTitle(conversation));
  }
  // Kept under the turn's author, whoever's reading ended the turn. It can throw, and noteTurn
  // after it is then not reached.
  keep(conversation, turn.authorId);
  noteTurn(conversation, turn);
}

// Adds the reply message and marks the turn published, at the revision the conversation has by
// now: the caller must have called touch before.
void LocalRunner::Core::appendReply(Conversation& conversation, Turn& turn,
                                    std::optional<runner::RunnerAcceptProof> accept) {
  turn.status = RunnerTurnStatus::PUBLISHED;
  // A reply is never dated before its question: asked at 1000 and finished with the clock at 990,
  // it is dated 1000.
  turn.replyCreatedAtMs = std::max(now(), turn.userCreatedAtMs);
  runner::RunnerMessage message;
  message.turnId = turn.id;
  message.authorId = turn.authorId;
  message.assistant = true;
  message.text = turn.script.replyText();
  message.createdAtMs = turn.replyCreatedAtMs;
  message.eventsJson = runner::encodeReplyEvents(turn.script.events);
  message.accept = std::move(accept);
  // The conversation's last activity is never earlier than its newest message.
  conversation.lastActivityAtMs = std::max(conversation.lastActivityAtMs, *turn.replyCreatedAtMs);
  conversation.messages.push_back(std::move(message));
  // Taken after the reply was added, so the count includes it.
  turn.messageCount = static_cast<std::int32_t>(conversation.messages.size());
  turn.finishedRevision = conversation.revision;
}

// For a draft its asker accepted: a change of its own, with its own revision, after the one that
// put the turn up for review.
void LocalRunner::Core::publish(Conversation& conversation, Turn& turn,
                                std::optional<runner::RunnerAcceptProof> accept) {
  touch(conversation);
  turn.revision = conversation.revision;
  appendReply(conversation, turn, std::move(accept));
}

bool LocalRunner::Core::finishAbandoned(std::int64_t afterMs) {
  bool ended = false;
  // The limit is inclusive. With the clock at 10000 and afterMs at 3000, a turn generating since
  // 7000 ends now and one since 7001 is left for a later call.
  const std::int64_t due = now() - afterMs;
  for (auto& [id, conversation] : conversations) {
    if (!follow(conversation)) continue;
    for (Turn& turn : conversation.turns) {
      if (turn.status != RunnerTurnStatus::GENERATING || waitsForDevice(turn) || turn.generatingSinceMs > due) continue;
      const Conversation before = conversation;
      try {
        finish(conversation, turn);
        ended = true;
      } catch (const CommandError&) {
        // A turn whose end could not be kept is generating again and is tried on the next call.
        // Restoring assigns the very list of turns this loop walks, so the loop must be left
        // afterwards, as the break below does.
        conversation = before;
      }
      break;  // one turn generates at a time
    }
  }
  return ended;
}

// Makes a repeated command harmless: the first answer is given again, even if the conversation has
// moved on since. The same command id with any other content is a conflict. Callers ask before
// they compare revisions, because the first run raised the revision and its repeat would otherwise
// fail as outdated.
std::optional<runner::RunnerReply> LocalRunner::Core::replayed(const std::string& commandId, const Json& command) {
  auto it = receipts.find(commandId);
  if (it == receipts.end()) return std::nullopt;
  if (it->second.body != command.dump()) throw CommandError{"command_conflict"};
  return it->second.reply;
}

// Comes last in a command, after keep, so that it reports the root's revision as written. A
// command that threw earlier leaves no receipt and can be sent again under the same id.
runner::RunnerReply LocalRunner::Core::receipt(const std::string& commandId, const Json& command,
                                               const Conversation& conversation, const Turn& turn) {
  std::optional<std::int64_t> rootRecordRevision;
  if (conversation.kept) rootRecordRevision = conversation.kept->rootRecordRevision;
  runner::RunnerReply answer =
      reply::Receipt{{commandId, turn.id, conversation.revision, turn.status}, rootRecordRevision};
  receipts.emplace(commandId, Receipted{command.dump(), answer});
  return answer;
}

void LocalRunner::Core::stamp(Turn& turn, const Opened& opened, const Conversation& conversation) {
  turn.generation = opened.enrollment.generation;
  turn.grantRevision = 1;
  if (conversation.kept) {
    // A family conversation has many askers, so the grant is that of the turn's author; a personal
    // one has a single owner. Without a grant the revision stays 1.
    const std::string& account = conversation.isFamily() ? turn.authorId : conversation.kept->accountId;
    if (const auto grant = grantOf(account, conversation.kept->enrollmentId)) turn.grantRevision = grant->revision;
  }
}

Turn LocalRunner::Core::newTurn(const std::string& id, const std::string& authorId, const std::string& question) {
  Turn turn;
  turn.id = id;
  turn.authorId = authorId;
  turn.attemptId = platform::randomUuidV4();
  // Each attempt works on its own copy of the script, so scripting another reply later does not
  // alter a turn already under way.
  turn.script = script;
  turn.userCreatedAtMs = now();
  auto& events = turn.script.events;
  if (const auto asked = titleFrom(question); asked && script.quotesQuestion) {
    const bool closed = !events.empty() && std::holds_alternative<runner::reply_event::Result>(events.back());
    // A closing result event must stay last, so the quote goes in before it: thinking, two deltas
    // and a result become thinking, three deltas and a result. Without a closing result the quote
    // is simply appended.
    events.insert(closed ? events.end() - 1 : events.end(),
                  runner::reply_event::TextDelta{" You asked: “" + *asked + "”."});
  }
  return turn;
}

// Takes a question and starts its turn, but produces no reply: that is left to finish. Sent for
// revision 4, it leaves the conversation at 5, which the receipt names, and the turn's end makes
// it 6.
runner::RunnerReply LocalRunner::Core::submit(const Opened& opened, const Json& command) {
  const auto [request, conversationId, commandId, expected, turnId] = turnRequestOf(command);
  const std::string text = textOf(request, "text");
  if (request.contains("attachments") && !request["attachments"].is_array()) throw CommandError{"invalid_request"};
  if (request.contains("user_context") && !request["user_context"].is_object()) throw CommandError{"invalid_request"};
  if (auto again = replayed(commandId, command)) return *again;
  Conversation& conversation = conversationFor(opened, conversationId);
  if (expected != conversation.revision) throw CommandError{"state_conflict"};
  if (busy(conversation)) throw CommandError{"conversation_busy"};
  // The turn id is chosen by the device and later finds both the turn and its messages, so it must
  // be new in this conversation.
  for (const auto& turn : conversation.turns)
    if (turn.id == turnId) throw CommandError{"invalid_request"};
  // A family reply waits for its asker's review in her personal space: without a key to it, the
  // turn could never end, so it is not taken.
  if (conversation.kept && conversation.isFamily() &&
      !canHoldDraftFor(opened.accountId, conversation.kept->enrollmentId))
    throw CommandError{kNoReviewFailure};
  Turn turn = newTurn(turnId, opened.accountId, text);
  turn.generatingSinceMs = now();
  runner::RunnerMessage message;
  message.turnId = turnId;
  message.authorId = opened.accountId;
  message.text = text;
  message.createdAtMs = turn.userCreatedAtMs;
  if (request.contains("attachments")) {
    // Decoded before the conversation is changed, so an attachment that does not decode leaves no
    // half-added question behind.
    for (const auto& attachment : request["attachments"])
      message.attachments.push_back(runner::decodeWire<runner::RunnerAttachment>(attachment, runner::lenientReplies()));
  }
  conversation.messages.push_back(std::move(message));
  touch(conversation);
  turn.revision = conversation.revision;
  stamp(turn, opened, conversation);
  // The turn must be in the list before keep writes the conversation. The list holds a copy, which
  // is why the receipt below is made from the stored turn and not from the local one.
  conversation.turns.push_back(turn);
  keep(conversation, opened.accountId);
  return receipt(commandId, command, conversation, conversation.turns.back());
}

// Starts a failed turn again under its own id. The question is already among the messages and is
// not added a second time.
runner::RunnerReply LocalRunner::Core::retry(const Opened& opened, const Json& command) {
  requireVersion(command);
  const std::string commandId = idOf(command, "command_id");
  const std::string conversationId = idOf(command, "conversation_id");
  const std::string turnId = idOf(command, "turn_id");
  const std::int64_t expected = integerOf(command, "expected_revision");
  if (auto again = replayed(commandId, command)) return *again;
  Conversation& conversation = conversationFor(opened, conversationId);
  if (expected != conversation.revision) throw CommandError{"state_conflict"};
  Turn& turn = turnOf(conversation, turnId);
  if (turn.status != RunnerTurnStatus::FAILED) throw CommandError{"state_conflict"};
  if (busy(conversation)) throw CommandError{"conversation_busy"};
  // The draft will belong to the turn's author, so it is her space that must be open to the
  // runner.
  if (conversation.kept && conversation.isFamily() && !canHoldDraftFor(turn.authorId, conversation.kept->enrollmentId))
    throw CommandError{kNoReviewFailure};
  std::string question;
  for (const auto& message : conversation.messages)
    if (message.turnId == turn.id && !message.assistant) question = message.text;
  // Built only for its new attempt id and its copy of the present script, with the question quoted
  // if asked for. The stored turn keeps its author and the time of its question.
  const Turn fresh = newTurn(turn.id, turn.authorId, question);
  turn.status = RunnerTurnStatus::GENERATING;
  turn.generatingSinceMs = now();
  turn.attemptId = fresh.attemptId;
  turn.script = fresh.script;
  // The previews of the failed attempt do not count for the new one.
  turn.generated = 0;
  touch(conversation);
  turn.revision = conversation.revision;
  stamp(turn, opened, conversation);
  keep(conversation, opened.accountId);
  return receipt(commandId, command, conversation, turn);
}

runner::RunnerReply LocalRunner::Core::transition(const Opened& opened, const Json& command) {
  const auto [request, conversationId, commandId, expected, turnId] = turnRequestOf(command);
  const Json& action = member(request, "action");
  if (!action.is_object()) throw CommandError{"invalid_request"};
  const std::string word = textOf(action, "operation");
  if (word != "deny" && word != "cancel" && word != "accept") throw CommandError{"invalid_request"};
  // Both results are dropped: the fields are read here only for their checks, so that an
  // incomplete accept is refused before receipts or conversations are looked at.
  if (word == "accept") {
    textOf(action, "draft_sha256");
    member(action, "proof");
  }
  if (auto again = replayed(commandId, command)) return *again;
  Conversation& conversation = conversationFor(opened, conversationId);
  if (expected != conversation.revision) throw CommandError{"state_conflict"};
  Turn& turn = turnOf(conversation, turnId);
  if (word == "accept") {
    if (turn.status != RunnerTurnStatus::AWAITING_REVIEW) throw CommandError{"state_conflict"};
    // Ties the acceptance to the draft as it is now; a digest of any other text is a conflict.
    if (textOf(action, "draft_sha256") != draftDigest(*crypto, turn)) throw CommandError{"state_conflict"};
    // The proof is signed for the revision before the acceptance: for expected 6 it must say 6,
    // and publishing then makes the conversation 7.
    auto proof = checkedAcceptance(opened, conversation.id, turn, member(action, "proof"), expected);
    // Raises the revision itself, so this branch returns before the touch that deny and cancel
    // share below.
    publish(conversation, turn, std::move(proof));
    keep(conversation, opened.accountId);
    noteTurn(conversation, turn);
    return receipt(commandId, command, conversation, turn);
  }
  // Denying needs a finished draft, while cancelling works in any busy state. Either way the
  // question stays in the conversation and no reply is added.
  if (word == "deny") {
    if (turn.status != RunnerTurnStatus::AWAITING_REVIEW) throw CommandError{"state_conflict"};
    turn.status = RunnerTurnStatus::DENIED;
  } else {
    if (!runner::isBusy(turn.status)) throw CommandError{"state_conflict"};
    turn.status = RunnerTurnStatus::CANCELLED;
  }
  touch(conversation);
  turn.revision = conversation.revision;
  keep(conversation, opened.accountId);
  return receipt(commandId, command, conversation, turn);
}

// Checks that the turn's author, on the device that sent this command, signed for exactly this
// draft at this revision. It changes nothing, so callers can check first and act afterwards.
runner::RunnerAcceptProof LocalRunner::Core::checkedAcceptance(const Opened& opened, const std::string& conversationId,
                                                               const Turn& turn, const Json& proofJson,
                                                               std::int64_t revision) {
  const runner::RunnerAcceptProof wire =
      runner::decodeWire<runner::RunnerAcceptProof>(proofJson, runner::exactReplies());
  const encryption::AcceptProof proof = wire.proof();
  if (wire.revision != revision || wire.deviceKeyId != opened.deviceKeyId) throw CommandError{"invalid_request"};
  // The key registered for the device, else the one its account's verified list gives it.
  const auto registered = acceptKeys.find(opened.deviceKeyId);
  const Bytes key = registered != acceptKeys.end() ? registered->second : opened.deviceSigningKey;
  if (key.empty() || turn.authorId != opened.accountId) throw CommandError{"not_authorized"};
  auto bytesOf = [](const std::string& id) { return encryption::ListBytes(model::uuidToBytes(id)); };
  // The signed message is rebuilt from the runner's own values, not from what the device claims,
  // so a proof made for another conversation, turn, account or draft does not verify here.
  const encryption::AcceptSubject subject{bytesOf(opened.enrollment.familyId), bytesOf(conversationId),
                                          bytesOf(turn.id), bytesOf(opened.accountId),
                                          encryption::ListBytes(platform::fromHex(draftDigest(*crypto, turn)))};
  const Bytes message =
      encryption::SpaceRecordSignature::acceptMessage(subject, proof.deviceKeyId, proof.head, proof.revision);
  if (!crypto->signVerifyDetached(proof.signature.toByteArray(), message, key)) throw CommandError{"not_authorized"};
  // The wire form is returned because it is stored with the reply it accepts.
  return wire;
}

Conversation& LocalRunner::Core::movable(const Opened& opened, const Json& command) {
  requireVersion(command);
  Conversation& conversation = conversationFor(opened, idOf(command, "conversation_id"));
  // Only a personal conversation can move, and only if the account has a family to receive it. A
  // repeated "move" therefore ends here as a conflict, since the conversation is a family one by
  // then.
  if (conversation.isFamily() || opened.familyId.empty()) throw CommandError{"state_conflict"};
  return conversation;
}

runner::RunnerReply LocalRunner::Core::move(const Opened& opened, const Json& command) {
  Conversation& conversation = movable(opened, command);
  if (integerOf(command, "expected_revision") != conversation.revision) throw CommandError{"state_conflict"};
  const Json& accepts = member(command, "accepts");
  // Made afresh from the conversation, so the device must send one acceptance for each planned
  // reply, in the plan's order, and cannot leave one out.
  const auto plan = movePlanOf(*crypto, conversation);
  if (!accepts.is_array() || accepts.size() != plan.size()) throw CommandError{"invalid_request"};
  std::vector<std::pair<std::string, runner::RunnerAcceptProof>> proofs;
  for (std::size_t i = 0; i < plan.size(); ++i) {
    if (!accepts[i].is_object() || accepts[i].size() != 2 || idOf(accepts[i], "turn_id") != plan[i].turnId)
      throw CommandError{"invalid_request"};
    const Turn& turn = turnOf(conversation, plan[i].turnId);
    // All proofs are checked before the first change: if the third of three fails, the first two
    // have not been stored either.
    proofs.emplace_back(
        turn.id, checkedAcceptance(opened, conversation.id, turn, member(accepts[i], "proof"), conversation.revision));
  }
  const Conversation before = conversation;
  for (auto& [turnId, proof] : proofs) {
    for (auto& message : conversation.messages)
      if (message.assistant && message.turnId == turnId) message.accept = proof;
  }
  conversation.audience = runner::RunnerAudience{runner::RunnerAudienceFamily{opened.familyId}};
  // The proofs name the revision before the move: signed for 5, they sit in a conversation that is
  // answered as 6.
  touch(conversation);
  if (conversation.kept) {
    try {
      rehome(conversation, opened);
    } catch (...) {
      // Whatever the failure, the old audience, revision and messages come back before it is
      // passed on, so the conversation stays personal.
      conversation = before;
      throw;
    }
  }
  return reply::Moved{conversation.id, conversation.revision};
}

}  // namespace vorla::localservices
