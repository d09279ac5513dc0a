/*
 * Drives the local runner along the path a client takes: a test device seals a command, the
 * gateway relays the box, the runner answers, and the device opens and decodes the sealed reply.
 * The fixture registers one token and one device before each test, and the tests then script
 * replies, faults and clock steps on the runner directly. The expected revisions are counted by
 * hand: creating gives 1, an accepted submit adds one, and so does the end of a turn. A test that
 * stalls a stream waits until it is held, releases it, and rearms the host before anything else
 * can be held.
 */
#include "testing/runner/local_runner.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

#include "platform/bytes/hex.hpp"
#include "platform/bytes/random.hpp"
#include "shared/runner/runner_reply.hpp"
#include "testing/runner/gateway_fixture.hpp"
#include "testing/runner/runner_test_device.hpp"

namespace vorla::localservices::local_runner_test {
namespace {

using nlohmann::json;
using runner::Json;
namespace reply = runner::reply;

const std::string kToken = "local-access-token-of-ada";
const std::string kAccount = "0b6f3c2e-1d4a-4b5c-8d7e-9f0a1b2c3d4e";

// Gives each test its own runner, device and clock on top of the gateway fixture. Members are
// built in the order they are declared, so `enrollment` has to stay above `device`, which is
// constructed from it.
class LocalRunnerTest : public GatewayFixture {
 protected:
  LocalRunnerTest() {
    runner.acceptToken(kToken, kAccount);
    runner.enroll(enrollment);
    runner.addDevice(device.registration());
    // The clock stands still until a test moves clockMs, which makes the age of a turn exact to
    // the millisecond.
    runner.setClock([this] { return clockMs.load(); });
  }

  // Reads the runner's keys at the time of the call, so after rotateKeys() it seals for the new
  // ones. A test that needs a box for an old key calls the device directly.
  RunnerTestDevice::Sealed seal(const Json& command, const std::string& token = kToken) {
    return device.seal(command, token, runner.runnerPublicKey(), runner.routingPublicKey());
  }

  // The gateway's reply to a relayed "command".
  json relay(const Bytes& box) { return call("command", box); }

  // A command is answered with a single RESPONSE frame, hence sequence 0. The request id has to be
  // that of the sealed command, as it is part of the context the frame is opened under.
  std::string openReply(const json& relayed, const RunnerTestDevice::Sealed& sealed) {
    EXPECT_TRUE(relayed.contains("body")) << relayed.dump();
    return device.open(bodyOf(relayed), sealed.requestId, 0, runner.runnerPublicKey());
  }

  // One command from sealing to decoded reply. An answer the gateway gives as an error has no
  // "body" and fails in openReply, so tests that expect such an error use relay() instead. A
  // sealed "error" reply does come through here.
  runner::RunnerReply exchange(const Json& command) {
    auto sealed = seal(command);
    return runner::decodeRunnerReply(openReply(relay(sealed.box), sealed));
  }

  static Json create(const std::string& id, const std::string& scope = "personal") {
    return Json{{"operation", "create"}, {"version", 2}, {"conversation_id", id}, {"scope", scope}};
  }
  // The client picks both the command id and the turn id. `expected` is the revision it believes
  // the conversation has; the runner answers a stale one with "state_conflict".
  static Json submit(const std::string& conversation, const std::string& command, std::int64_t expected,
                     const std::string& turn, const std::string& text = "Hello?") {
    Json request = Json{{"version", 2},       {"conversation_id", conversation}, {"command_id", command},
                        {"expected_revision", expected}, {"turn_id", turn},      {"text", text}};
    return Json{{"operation", "submit"}, {"request", request}};
  }
  static Json progress(const std::string& conversation, const std::string& turn) {
    return Json{{"operation", "progress"}, {"version", 2}, {"conversation_id", conversation}, {"turn_id", turn}};
  }
  static std::string id() { return platform::randomUuidV4(); }

  // Creates a conversation and submits one turn; returns (conversation, turn).
  std::pair<std::string, std::string> submitted(const std::string& text = "Hello?") {
    const std::string conversation = id(), turn = id();
    exchange(create(conversation));
    // Creating left the conversation at revision 1, which the submit has to name; accepting the
    // turn makes it 2.
    auto receipt = std::get<reply::Receipt>(exchange(submit(conversation, id(), 1, turn, text)));
    EXPECT_EQ(receipt.receipt.revision, 2);
    return {conversation, turn};
  }

  // Getting a stream id does not mean that the runner accepted the request: a refusal by the
  // runner only shows in the first next().
  std::string openStream(const RunnerTestDevice::Sealed& sealed) {
    auto opened = call("stream_open", sealed.box);
    EXPECT_TRUE(opened.contains("stream")) << opened.dump();
    return opened.value("stream", "");
  }
  // The next frame or final word of a stream (bounded polling).
  json next(const std::string& stream) {
    // A poll answers "waiting" when no frame is ready yet. After 200 such polls the result is
    // "gave_up", which has no body, so a stream that never moves fails the test instead of hanging
    // it.
    for (int i = 0; i < 200; ++i) {
      auto polled = call("stream_next", bytesOf(stream));
      if (!polled.contains("waiting")) return polled;
    }
    return json({{"gave_up", true}});
  }

  // Atomic, because the runner may read the clock on a server thread while the test changes it.
  std::atomic<std::int64_t> clockMs{1'765'000'000'000};
  LocalRunner runner{host};
  RunnerEnrollment enrollment{platform::randomUuidV4(), 3, platform::randomUuidV4()};
  RunnerTestDevice device{enrollment};
};

TEST_F(LocalRunnerTest, SubmitIsOpenedAndAnsweredWithAReceiptPrepareAndWarmToo) {
  const std::string conversation = id(), command = id(), turn = id();
  EXPECT_EQ(std::get<reply::Created>(exchange(create(conversation))).revision, 1);

  auto sealed = seal(submit(conversation, command, 1, turn));
  auto relayed = relay(sealed.box);
  const Bytes frame = bodyOf(relayed);
  // Sealed RESPONSE for this request at sequence 0, and under nothing else.
  EXPECT_THROW(device.open(frame, sealed.requestId, 1, runner.runnerPublicKey()), std::exception);
  EXPECT_THROW(device.open(frame, id(), 0, runner.runnerPublicKey()), std::exception);
  auto answer = runner::decodeRunnerReply(openReply(relayed, sealed));
  ASSERT_TRUE(std::holds_alternative<reply::Receipt>(answer)) << runner::kindOf(answer);
  const auto& receipt = std::get<reply::Receipt>(answer).receipt;
  EXPECT_EQ(receipt.commandId, command);
  EXPECT_EQ(receipt.turnId, turn);
  EXPECT_EQ(receipt.revision, 2);
  EXPECT_EQ(receipt.status, runner::RunnerTurnStatus::GENERATING);
  // Read from the runner itself, so the revision in the receipt is checked against the state that
  // was stored.
  EXPECT_EQ(runner.revisionOf(conversation), 2);

  auto prepare = seal(Json{{"operation", "prepare"}, {"version", 2}, {"conversation_id", conversation}});
  EXPECT_EQ(openReply(relay(prepare.box), prepare), R"({"kind":"prepared"})");

  // A warm-up is no command, so its body is sealed as it stands, without "access_token"; the token
  // travels only in the session box.
  auto warm = device.sealBody("{}", kToken, runner.runnerPublicKey(), runner.routingPublicKey());
  // The runner answers a warm-up with 204, so there is no frame to open and the gateway returns an
  // empty object.
  EXPECT_EQ(callRaw("warm", warm.box), "{}");
}

TEST_F(LocalRunnerTest, ConversationsArePagedBy64AndSnapshotsCarryMessagesAndTurns) {
  std::vector<std::string> ids;
  // One more than a page holds, so the second page has exactly one conversation.
  for (int i = 0; i < 65; ++i) ids.push_back(id());
  for (const auto& conversation : ids) exchange(create(conversation));
  // Pages are ordered by id and not by creation, so the random ids are sorted before they are
  // compared.
  std::sort(ids.begin(), ids.end());

  auto first = std::get<reply::Conversations>(
      exchange(Json{{"operation", "list"}, {"version", 2}, {"after_conversation", nullptr}}));
  ASSERT_EQ(first.page.conversations.size(), 64u);
  EXPECT_EQ(first.page.conversations.front().conversationId, ids.front());
  // The cursor is the last id of the page just read, and the next page starts after it: ids[63]
  // closes the first page and ids[64] opens the second.
  EXPECT_EQ(first.page.nextAfter, ids[63]);
  auto second = std::get<reply::Conversations>(
      exchange(Json{{"operation", "list"}, {"version", 2}, {"after_conversation", ids[63]}}));
  ASSERT_EQ(second.page.conversations.size(), 1u);
  EXPECT_EQ(second.page.conversations[0].conversationId, ids[64]);
  // No cursor on the last page, which is how a reader knows to stop.
  EXPECT_FALSE(second.page.nextAfter);

  auto [conversation, turn] = submitted("What is the time?");
  exchange(progress(conversation, turn));  // the generation ends
  auto snapshot = std::get<reply::Snapshot>(exchange(
                                                Json{{"operation", "snapshot"}, {"version", 2}, {"conversation_id", conversation}, {"after_message", 0}}))
                      .snapshot;
  ASSERT_EQ(snapshot.messages.size(), 2u);
  EXPECT_EQ(snapshot.messages[0].text, "What is the time?");
  EXPECT_TRUE(snapshot.messages[1].assistant);
  EXPECT_EQ(snapshot.messages[1].text, "Hello from the local runner.");
  // The offset counts messages: the question and the reply have been read, so a reader would go on
  // after 2.
  EXPECT_EQ(snapshot.nextMessageOffset, 2);
  EXPECT_FALSE(snapshot.hasMore);
  ASSERT_EQ(snapshot.turns.size(), 1u);
  EXPECT_EQ(snapshot.turns[0].status, runner::RunnerTurnStatus::PUBLISHED);
  // Creating made revision 1, the submit 2 and the published reply 3.
  EXPECT_EQ(snapshot.revision, 3);
  auto view = std::get<reply::Turn>(
      exchange(Json{{"operation", "turn"}, {"version", 2}, {"conversation_id", conversation}, {"turn_id", turn}}));
  EXPECT_EQ(view.turn.revision, 3);
}

TEST_F(LocalRunnerTest, StreamDeliversPreviewsTheFinishingProgressAndTheTitleInSequence) {
  auto [conversation, turn] = submitted();
  auto sealed = seal(progress(conversation, turn));
  const std::string stream = openStream(sealed);
  // Previews stream every event but the closing result, which the completion stands for.
  const std::size_t events = ScriptedReply::standardEvents().size() - 1;
  std::vector<runner::RunnerReply> replies;
  for (std::int64_t sequence = 0;; ++sequence) {
    auto polled = next(stream);
    if (!polled.contains("body")) {
      // An error or a "gave_up" has no body either, so the last word is compared as a whole.
      EXPECT_EQ(polled, json({{"done", true}}));
      break;
    }
    const Bytes frame = bodyOf(polled);
    // Each frame is sealed for its own place in the stream. Opening it under the following
    // sequence has to fail, so a reader notices a frame that is missing or out of order.
    EXPECT_THROW(device.open(frame, sealed.requestId, sequence + 1, runner.runnerPublicKey()), std::exception);
    replies.push_back(runner::decodeRunnerReply(device.open(frame, sealed.requestId, sequence, runner.runnerPublicKey())));
  }
  // One frame for each preview, then the finishing progress and the title.
  ASSERT_EQ(replies.size(), events + 2);
  for (std::size_t i = 0; i < events; ++i) {
    const auto& preview = std::get<reply::Progress>(replies[i]);
    EXPECT_EQ(preview.turn.status, runner::RunnerTurnStatus::GENERATING);
    ASSERT_TRUE(preview.preview);
    // Previews are cumulative: the one at sequence 2 shows the first three events, so a reader can
    // work from the latest preview alone.
    EXPECT_EQ(preview.preview->sequence, static_cast<std::int64_t>(i));
    const auto shown = runner::decodeReplyEvents(preview.preview->eventsJson);
    EXPECT_EQ(shown.size(), i + 1);
    EXPECT_FALSE(std::holds_alternative<runner::reply_event::Result>(shown.back()));
  }
  const auto& finished = std::get<reply::Progress>(replies[events]);
  EXPECT_EQ(finished.turn.status, runner::RunnerTurnStatus::PUBLISHED);
  ASSERT_TRUE(finished.completion);
  // SHA-256 of "Hello from the local runner."
  EXPECT_EQ(finished.completion->replyTextSha256, platform::toHex(encryption::LibsodiumCryptoBox().sha256(
                                                     bytesOf("Hello from the local runner."))));
  EXPECT_GE(finished.completion->messageCount, 2);
  // The submit left revision 2 and publishing the reply adds one.
  EXPECT_EQ(finished.completion->conversationRevision, 3);
  // The last preview is the whole reply with its closing result, and the completion names it.
  ASSERT_TRUE(finished.preview);
  // The finishing preview goes on with the same count. The streamed previews take the sequences 0
  // to events - 1, so this one is at `events` and shows events + 1 events.
  EXPECT_EQ(finished.preview->sequence, static_cast<std::int64_t>(events));
  const auto whole = runner::decodeReplyEvents(finished.preview->eventsJson);
  EXPECT_EQ(whole.size(), events + 1);
  EXPECT_TRUE(std::holds_alternative<runner::reply_event::Result>(whole.back()));
  EXPECT_EQ(finished.completion->cursor(), finished.preview->cursor());
  EXPECT_EQ(std::get<reply::Title>(replies[events + 1]).conversationId, conversation);
}

TEST_F(LocalRunnerTest, AStreamOpenedWhileATurnGeneratesGoesOnFromWhereTheGenerationIs) {
  // The progress of the frames of a stream opened with `command`, up to `most` of them.
  auto read = [&](const Json& command, std::size_t most) {
    auto sealed = seal(command);
    const std::string stream = openStream(sealed);
    std::vector<reply::Progress> progressed;
    // Stops polling as soon as `most` frames are read, which leaves the stream open and, with a
    // stall scripted, held on the runner's side.
    for (std::int64_t sequence = 0; progressed.size() < most; ++sequence) {
      auto polled = next(stream);
      if (!polled.contains("body")) break;
      auto reply = runner::decodeRunnerReply(device.open(bodyOf(polled), sealed.requestId, sequence, runner.runnerPublicKey()));
      // The title is no progress, so it ends the reading and is not counted.
      if (!std::holds_alternative<reply::Progress>(reply)) break;
      progressed.push_back(std::get<reply::Progress>(reply));
    }
    // The stream id goes back to the caller, who has to close the stream.
    return std::pair{stream, progressed};
  };
  // A first stream read to its second preview and held there, so the turn is still generating.
  auto [conversation, turn] = submitted();
  // Stalls before the frame at sequence 2 is written, after those at 0 and 1. The fault has to be
  // set first, because the runner takes it when the stream request arrives.
  runner.streamFault({.times = 1, .stall = true, .at = 2});
  const auto [first, firstTwo] = read(progress(conversation, turn), 2);
  ASSERT_EQ(firstTwo.size(), 2u);
  // The third frame has been made by now, but it only counts as generated just before it is
  // written. The turn therefore stands at two previews for as long as the stream is held.
  ASSERT_TRUE(host.waitHeld(1));
  // The second stream must continue this same attempt; another id would mean that the generation
  // had started over.
  const std::string attempt = firstTwo[1].preview->attemptId;

  // A second stream, as the client opens it (no cursor), gets the one preview not yet sent,
  // then the end.
  const auto [again, rest] = read(progress(conversation, turn), 100);
  call("stream_close", bytesOf(again));
  const std::size_t events = ScriptedReply::standardEvents().size();
  // Of n events, n - 1 are streamed as previews. Two of those were read on the first stream, so n
  // - 3 previews and the finishing progress remain, which makes n - 2 frames.
  ASSERT_EQ(rest.size(), events - 2);
  for (std::size_t i = 0; i < rest.size(); ++i) {
    ASSERT_TRUE(rest[i].preview);
    EXPECT_EQ(rest[i].preview->attemptId, attempt);
    // The first stream took the sequences 0 and 1, so this one starts at 2.
    EXPECT_EQ(rest[i].preview->sequence, static_cast<std::int64_t>(i + 2));
  }
  EXPECT_EQ(rest.back().turn.status, runner::RunnerTurnStatus::PUBLISHED);
  // Sequences count from 0, so the last of n events is at n - 1, whichever stream delivers it.
  EXPECT_EQ(rest.back().completion->finalSequence, static_cast<std::int64_t>(events - 1));
  // Lets the held stream go on. Without the rearm() that follows, the next stall in this test
  // would not hold.
  host.release();
  call("stream_close", bytesOf(first));
  host.rearm();

  // A stream of a turn that has generated nothing yet starts at its first preview, also when
  // its command carries a cursor of another attempt.
  auto [other, otherTurn] = submitted();
  Json elsewhere = progress(other, otherTurn);
  // A fresh id cannot match the turn's attempt, so the sequence beside it says nothing about this
  // turn and must not skip any preview.
  elsewhere["after_attempt"] = id();
  elsewhere["after_sequence"] = 5;
  // Stalls before the second frame, so that the turn is still generating after its first preview.
  runner.streamFault({.times = 1, .stall = true, .at = 1});
  const auto [third, started] = read(elsewhere, 1);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].preview->sequence, 0);
  ASSERT_TRUE(host.waitHeld(1));
  host.release();
  call("stream_close", bytesOf(third));
  host.rearm();

  // A cursor with half of its pair is refused.
  Json half = progress(conversation, turn);
  half["after_sequence"] = 1;
  EXPECT_EQ(std::get<reply::Error>(exchange(half)).code, "invalid_request");
}

TEST_F(LocalRunnerTest, AReaderThatStopsTakingFramesHoldsBackOnlyItsOwnStreamAndLosesNothing) {
  auto [slowConversation, slowTurn] = submitted();
  auto slowSealed = seal(progress(slowConversation, slowTurn));
  const std::string slow = openStream(slowSealed);
  std::vector<std::int64_t> sequences;
  auto take = [&](std::int64_t sequence) {
    // An ASSERT inside a lambda leaves only the lambda. A missing frame therefore also shows in
    // the final comparison, where its sequence is absent.
    auto polled = next(slow);
    ASSERT_TRUE(polled.contains("body")) << polled.dump();
    auto progressed = std::get<reply::Progress>(
        runner::decodeRunnerReply(device.open(bodyOf(polled), slowSealed.requestId, sequence, runner.runnerPublicKey())));
    sequences.push_back(progressed.preview->sequence);
  };
  take(0);
  // While the first stream waits for its reader, another turn is submitted and streamed whole.
  auto [conversation, turn] = submitted();
  // Only the box is needed, because the frames of this stream are counted and not opened.
  const std::string other = openStream(seal(progress(conversation, turn)));
  int frames = 0;
  while (next(other).contains("body")) ++frames;
  // The previews (every event but the closing result), the finishing progress and the title.
  EXPECT_EQ(frames, static_cast<int>(ScriptedReply::standardEvents().size()) + 1);
  take(1);
  take(2);
  // No gap and no repeat, although a whole other turn was streamed between the first frame and the
  // second.
  EXPECT_THAT(sequences, ::testing::ElementsAre(0, 1, 2));
  call("stream_close", bytesOf(slow));
}

TEST_F(LocalRunnerTest, ScriptedRepliesFailAskTheDeviceAndCarryFigures) {
  ScriptedReply failing;
  // One event before the failure, so the turn fails with part of a reply already generated.
  failing.events = {runner::reply_event::TextDelta{"Part"}};
  failing.failure = "inference_busy";
  failing.timing = Json{{"version", 1}, {"stages", Json::array({Json::array({"model", 42})})}};
  runner.scriptReply(failing);
  auto [conversation, turn] = submitted();
  auto failed = std::get<reply::Progress>(exchange(progress(conversation, turn)));
  EXPECT_EQ(failed.turn.status, runner::RunnerTurnStatus::FAILED);
  EXPECT_EQ(failed.failure, "inference_busy");
  ASSERT_TRUE(failed.timing);
  // A failed turn runs again on "retry".
  Json retry = Json{{"operation", "retry"},     {"version", 2},          {"command_id", id()},
                    {"conversation_id", conversation}, {"turn_id", turn}, {"expected_revision", 3}};
  // The submit made revision 2 and the failure 3, which the retry names; starting again makes it
  // 4. The turn keeps its id.
  auto retried = std::get<reply::Receipt>(exchange(retry)).receipt;
  EXPECT_EQ(retried.status, runner::RunnerTurnStatus::GENERATING);
  EXPECT_EQ(retried.revision, 4);

  ScriptedReply asking;
  asking.deviceRequest = runner::RunnerDeviceRequest{id(), runner::RunnerDeviceTool::GET_LOCATION};
  runner.scriptReply(asking);
  auto [second, secondTurn] = submitted();
  auto waiting = std::get<reply::Progress>(exchange(progress(second, secondTurn)));
  // A device request pauses the turn and does not end it: the status stays GENERATING, and the
  // progress carries the request the device has to answer.
  EXPECT_EQ(waiting.turn.status, runner::RunnerTurnStatus::GENERATING);
  EXPECT_EQ(waiting.deviceRequest, asking.deviceRequest);
}

TEST_F(LocalRunnerTest, FaultsAnswerScriptedErrorsStatusesAndRetries) {
  const std::string conversation = id();
  exchange(create(conversation));
  for (const std::string code : {"conversation_busy", "state_conflict", "attachment_limit", "invalid_request"}) {
    runner.fault("submit", {.errorCode = code});
    // The submit is in order, with the current revision and new ids, so the error can only be the
    // scripted one.
    auto answer = exchange(submit(conversation, id(), 1, id()));
    ASSERT_TRUE(std::holds_alternative<reply::Error>(answer)) << code;
    EXPECT_EQ(std::get<reply::Error>(answer).code, code);
  }
  // With an HTTP status nothing is sealed, so there is no reply to open. The gateway turns the
  // status into a word of its own: 429 into "busy", 401 into "authorization".
  runner.fault("submit", {.httpStatus = 429});
  EXPECT_EQ(relay(seal(submit(conversation, id(), 1, id())).box), json({{"error", "busy"}}));
  runner.fault("submit", {.httpStatus = 401});
  EXPECT_EQ(relay(seal(submit(conversation, id(), 1, id())).box), json({{"error", "authorization"}}));
  runner.clearFaults();

  // Fail twice, then the third identical request is answered.
  runner.fault("list", {.errorCode = "storage_unavailable", .times = 2});
  // Sealed once and sent three times, so the runner gets the same bytes and the same request id
  // each time.
  auto listing = seal(Json{{"operation", "list"}, {"version", 2}, {"after_conversation", nullptr}});
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(std::get<reply::Error>(runner::decodeRunnerReply(openReply(relay(listing.box), listing))).code,
              "storage_unavailable");
  EXPECT_TRUE(std::holds_alternative<reply::Conversations>(
      runner::decodeRunnerReply(openReply(relay(listing.box), listing))));
}

TEST_F(LocalRunnerTest, ACommandIdSeenBeforeGetsItsFirstReceiptOrACommandConflict) {
  const std::string conversation = id(), command = id(), turn = id();
  exchange(create(conversation));
  auto first = std::get<reply::Receipt>(exchange(submit(conversation, command, 1, turn)));
  // Redelivered: the same receipt, although the revision has moved since.
  EXPECT_EQ(std::get<reply::Receipt>(exchange(submit(conversation, command, 1, turn))), first);
  // Also once the runner's state was saved and read back.
  runner.loadState(runner.saveState());
  EXPECT_EQ(std::get<reply::Receipt>(exchange(submit(conversation, command, 1, turn))), first);
  // The command id is already bound to the first text. The same id with another body is neither
  // run nor answered with the old receipt.
  auto conflict = exchange(submit(conversation, command, 1, turn, "Another text"));
  EXPECT_EQ(std::get<reply::Error>(conflict).code, "command_conflict");
  // A new command, but it names revision 1 while the first submit has moved the conversation to 2.
  auto stale = exchange(submit(conversation, id(), 1, id()));
  EXPECT_EQ(std::get<reply::Error>(stale).code, "state_conflict");
  // The revision is right this time, so the refusal comes from the turn that is still generating.
  auto busy = exchange(submit(conversation, id(), 2, id()));
  EXPECT_EQ(std::get<reply::Error>(busy).code, "conversation_busy");
  // Cancel ends the turn; a retry of a turn that did not fail is a state conflict.
  Json cancel = Json{{"operation", "transition"},
                     {"request", Json{{"version", 2}, {"conversation_id", conversation}, {"command_id", id()},
                                      {"expected_revision", 2}, {"turn_id", turn},
                                      {"action", Json{{"operation", "cancel"}}}}}};
  // Cancelling moves the conversation to revision 3. The retry below names that revision, so its
  // conflict comes from the status of the turn and not from a stale number.
  EXPECT_EQ(std::get<reply::Receipt>(exchange(cancel)).receipt.status, runner::RunnerTurnStatus::CANCELLED);
  Json retry = Json{{"operation", "retry"},     {"version", 2},          {"command_id", id()},
                    {"conversation_id", conversation}, {"turn_id", turn}, {"expected_revision", 3}};
  EXPECT_EQ(std::get<reply::Error>(exchange(retry)).code, "state_conflict");
}

TEST_F(LocalRunnerTest, BadInputIsRefusedWithItsReasonAndChangesNothing) {
  const std::string conversation = id();
  exchange(create(conversation));
  // One bad box and the two places where its refusal shows: `expected` is what the gateway tells
  // the client, `outcome` is what the runner writes in its log.
  struct Case {
    std::string name;
    Bytes box;
    json expected;
    std::string outcome;
  };
  // Takes the box by value, so `good` stays whole for the next case.
  auto flipped = [](Bytes box, std::size_t at) {
    box[at] ^= 1;
    return box;
  };
  const Json command = submit(conversation, id(), 1, id());
  const Bytes good = seal(command).box;
  // The frame names another token than the session box around it, which sealBody gives kToken.
  Json request = Json{{"access_token", "another-token"}, {"command", command}};
  // Damage at byte 100 already keeps the session box from opening. The last byte belongs to the
  // frame inside, so there the box opens and the frame does not.
  std::vector<Case> cases{
      {"box", flipped(good, 100), {{"error", "unavailable"}}, "400 session box does not open"},
      {"frame", flipped(good, good.size() - 1), {{"error", "unavailable"}}, "400 frame does not open"},
      {"tokens", device.sealBody(request.dump(), kToken, runner.runnerPublicKey(), runner.routingPublicKey()).box,
       {{"error", "unavailable"}},
       "400 tokens of box and frame differ"},
      {"unknown token", seal(command, "nobody's token").box, {{"error", "authorization"}}, "401 unknown token"},
  };
  for (const auto& c : cases) {
    // The first three cases look the same to the client, as "unavailable"; only the log tells them
    // apart.
    EXPECT_EQ(relay(c.box), c.expected) << c.name;
    EXPECT_EQ(runner.log().back().outcome, c.outcome) << c.name;
  }
  // Still the revision that creating gave, so none of the refused submits took effect.
  EXPECT_EQ(runner.revisionOf(conversation), 1);

  // These two are sealed correctly and fail only when the command is read. Their error therefore
  // comes back as a sealed reply, logged with status 200.
  for (const Json& bad : {Json{{"operation", "dance"}, {"version", 2}},
                          Json{{"operation", "snapshot"}, {"version", 2}, {"conversation_id", "NOT-AN-ID"}}}) {
    auto answer = exchange(bad);
    EXPECT_EQ(std::get<reply::Error>(answer).code, "invalid_request") << bad.dump();
    EXPECT_EQ(runner.log().back().outcome, "200 error invalid_request");
  }
}

TEST_F(LocalRunnerTest, RotatedKeysGiveKeyChangedThenTheNewHostDocumentAndAResealedCommandSucceeds) {
  const std::string conversation = id();
  exchange(create(conversation));
  // Kept from before the rotation, because seal() would already use the new key.
  const Bytes oldRouting = runner.routingPublicKey();
  runner.rotateKeys();
  // Sealed for the old routing key (the device does not know yet).
  auto oldSealed = device.seal(Json{{"operation", "prepare"}, {"version", 2}, {"conversation_id", conversation}},
                               kToken, runner.runnerPublicKey(), oldRouting);
  EXPECT_EQ(relay(oldSealed.box), json({{"error", "key_changed"}}));
  // Once the host document has been fetched again, the gateway goes by the new key: the same old
  // box gets "key_changed" before this call and "unavailable" at the end of the test.
  auto document = json::parse(text(bodyOf(call("host"))));
  EXPECT_EQ(document["routing_public_key"], platform::toHex(runner.routingPublicKey()));
  EXPECT_NE(document["routing_public_key"], platform::toHex(oldRouting));
  // The rotation replaces keys and not the host, so the id is still the same.
  EXPECT_EQ(document["host_id"], runner.hostId());
  EXPECT_TRUE(std::holds_alternative<reply::Prepared>(
      exchange(Json{{"operation", "prepare"}, {"version", 2}, {"conversation_id", conversation}})));
  // What the old routing key sealed no longer opens at the runner.
  EXPECT_EQ(relay(oldSealed.box), json({{"error", "unavailable"}}));
  EXPECT_EQ(runner.log().back().outcome, "400 session box does not open");
}

TEST_F(LocalRunnerTest, AFailingEvidenceRouteIsTheFetchStageAndTheListOriginDownIsListUnavailable) {
  host.scriptRoute(kEvidencePath, RouteScript{Reply{500, "", "text/plain"}});
  // The 500 is an answer, so the failure is counted as one of fetching the evidence and not as one
  // of the connection.
  EXPECT_EQ(call("host"), json({{"error", "untrusted"}, {"stage", "fetch"}}));
  // A dropped connection is classified by its transport failure first, as the stage order says.
  host.scriptRoute(kEvidencePath, RouteScript{.drop = true});
  EXPECT_EQ(call("host"), json({{"error", "untrusted"}, {"stage", "reset"}}));
  host.clearScript(kEvidencePath);

  // A gateway that holds no list yet.
  gateway_.reset();
  // Whatever the gateway could have remembered went with the reset, so it has to fetch the list,
  // and the list origin drops the connection.
  list.down();
  EXPECT_EQ(call("host"), json({{"error", "list_unavailable"}}));
  // One fetch for the 500 and one for the dropped connection. A third would mean that the host was
  // contacted before the list was there.
  EXPECT_EQ(host.evidenceFetches(), 2);  // the runner host itself was never asked
}

TEST_F(LocalRunnerTest, TheLogHoldsEveryRequestWithOperationAndRequestIdButNeverAToken) {
  const std::string conversation = id();
  auto created = seal(create(conversation));
  relay(created.box);
  // Refused for its token, yet it must leave an entry as well.
  relay(seal(create(id()), "nobody's token").box);
  auto warm = device.sealBody("{}", kToken, runner.runnerPublicKey(), runner.routingPublicKey());
  callRaw("warm", warm.box);
  auto log = runner.log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].path, "/commands");
  EXPECT_EQ(log[0].operation, "create");
  // The id the device chose when sealing, which lets a test match a log entry to its request.
  EXPECT_EQ(log[0].requestId, created.requestId);
  EXPECT_EQ(log[0].deviceKeyId, device.keyId());
  EXPECT_EQ(log[0].outcome, "200 created");
  // The member stays in the logged command and only its value is masked.
  EXPECT_THAT(log[0].command, ::testing::HasSubstr(R"("access_token":"REDACTED")"));
  EXPECT_EQ(log[1].outcome, "401 unknown token");
  EXPECT_EQ(log[2].path, "/warm");
  EXPECT_EQ(log[2].requestId, warm.requestId);
  EXPECT_EQ(log[2].outcome, "204");
  // Covers the refused entry too, whose token the runner did not know.
  for (const auto& entry : log)
    for (const auto& field : {entry.command, entry.outcome, entry.operation}) {
      EXPECT_THAT(field, ::testing::Not(::testing::HasSubstr(kToken)));
      EXPECT_THAT(field, ::testing::Not(::testing::HasSubstr("nobody's token")));
    }
}

TEST_F(LocalRunnerTest, StreamFaultsSealFramesWronglyStallAndRefuse) {
  auto [conversation, turn] = submitted();
  // The frame at sequence 1 is sealed as 2; the one before it is left as it should be.
  runner.streamFault({.frame = FrameFault::SkippedSequence, .at = 1});
  auto sealed = seal(progress(conversation, turn));
  const std::string stream = openStream(sealed);
  auto first = next(stream);
  EXPECT_NO_THROW(device.open(bodyOf(first), sealed.requestId, 0, runner.runnerPublicKey()));
  auto second = next(stream);
  EXPECT_THROW(device.open(bodyOf(second), sealed.requestId, 1, runner.runnerPublicKey()), std::exception);
  // It opens under 2, so the sealing itself is intact and only the number is wrong.
  EXPECT_NO_THROW(device.open(bodyOf(second), sealed.requestId, 2, runner.runnerPublicKey()));
  call("stream_close", bytesOf(stream));

  runner.streamFault({.stall = true, .at = 1});
  auto stalled = seal(progress(conversation, turn));
  const std::string held = openStream(stalled);
  // Whatever the first stream has used up, a finishing progress and a title are still to come.
  // There is thus a frame 0 to deliver and a frame 1 to hold.
  EXPECT_TRUE(next(held).contains("body"));
  ASSERT_TRUE(host.waitHeld(1));
  host.release();
  // The held frame arrives after the release, so the stall delayed it and did not lose it.
  EXPECT_TRUE(next(held).contains("body"));
  call("stream_close", bytesOf(held));
  host.rearm();

  runner.streamFault({.httpStatus = 429});
  // Opening gives a stream id even here; the runner's 429 reaches the client with the first poll.
  const std::string refused = openStream(seal(progress(conversation, turn)));
  EXPECT_EQ(next(refused), json({{"error", "busy"}}));
  runner.streamFault({.errorCode = "conversation_busy"});
  auto erred = seal(progress(conversation, turn));
  const std::string withError = openStream(erred);
  auto only = next(withError);
  EXPECT_EQ(std::get<reply::Error>(runner::decodeRunnerReply(
                device.open(bodyOf(only), erred.requestId, 0, runner.runnerPublicKey())))
                .code,
            "conversation_busy");
  // An error frame is the last one of its stream: nothing but the end follows.
  EXPECT_EQ(next(withError), json({{"done", true}}));
}

TEST_F(LocalRunnerTest, AReplyAwaitingReviewKeepsTheConversationBusyUntilDenied) {
  ScriptedReply review;
  review.awaitReview = true;
  runner.scriptReply(review);
  auto [conversation, turn] = submitted();
  auto waiting = std::get<reply::Progress>(exchange(progress(conversation, turn)));
  EXPECT_EQ(waiting.turn.status, runner::RunnerTurnStatus::AWAITING_REVIEW);
  // The reply is generated but not published, so there is nothing to confirm yet.
  EXPECT_FALSE(waiting.completion);
  // Revision 3 is current, 2 from the submit and 3 from the wait for review, so it is the open
  // review that blocks this submit.
  EXPECT_EQ(std::get<reply::Error>(exchange(submit(conversation, id(), 3, id()))).code, "conversation_busy");
  // Makes a new command id for each call, so no transition is taken for a redelivery of the one
  // before.
  auto transition = [&](const std::string& word, std::int64_t expected) {
    return exchange(Json{{"operation", "transition"},
                         {"request", Json{{"version", 2}, {"conversation_id", conversation}, {"command_id", id()},
                                          {"expected_revision", expected}, {"turn_id", turn},
                                          {"action", Json{{"operation", word}}}}}});
  };
  // Accepting needs the signed acceptance, which this runner does not check yet.
  EXPECT_EQ(std::get<reply::Error>(transition("accept", 3)).code, "invalid_request");
  // The refused "accept" left the revision at 3, which is why "deny" names 3 as well and gets 4.
  auto denied = std::get<reply::Receipt>(transition("deny", 3)).receipt;
  EXPECT_EQ(denied.status, runner::RunnerTurnStatus::DENIED);
  EXPECT_EQ(denied.revision, 4);
  // With the turn denied and the revision at 4, the conversation takes a new submit again.
  EXPECT_TRUE(std::holds_alternative<reply::Receipt>(exchange(submit(conversation, id(), 4, id()))));
}

// After every step of a conversation the runner's state, written out as the state file holds it
// and read back, is the same state, and the runner goes on from it as if it had never stopped.
TEST_F(LocalRunnerTest, EveryStepOfAConversationSavesAndReadsBackWhole) {
  int steps = 0;
  // Compares the written text and not the parsed objects, so a change in the order of keys shows
  // as well. The runner keeps the state it has read back, so each later step of the test also runs
  // on a loaded state.
  auto saveAndLoad = [&](const std::string& step) {
    SCOPED_TRACE(step);
    ++steps;
    const nlohmann::ordered_json saved = runner.saveState();
    const auto text = saved.dump(2);
    ASSERT_NO_THROW(runner.loadState(nlohmann::ordered_json::parse(text))) << text;
    EXPECT_EQ(runner.saveState().dump(2), text);
  };
  auto transition = [&](const std::string& conversation, const std::string& turn, const std::string& word,
                        std::int64_t expected) {
    return exchange(Json{{"operation", "transition"},
                         {"request", Json{{"version", 2}, {"conversation_id", conversation}, {"command_id", id()},
                                          {"expected_revision", expected}, {"turn_id", turn},
                                          {"action", Json{{"operation", word}}}}}});
  };
  // Asking for the progress is more than a read: it carries a generating turn to its end or to the
  // point where it waits. A turn that ends or goes to review this way adds a revision.
  auto status = [&](const std::string& conversation, const std::string& turn) {
    return std::get<reply::Progress>(exchange(progress(conversation, turn))).turn.status;
  };

  const std::string conversation = id(), command = id(), turn = id();
  exchange(create(conversation));
  saveAndLoad("created");
  const auto receipt = std::get<reply::Receipt>(exchange(submit(conversation, command, 1, turn)));
  EXPECT_EQ(receipt.receipt.status, runner::RunnerTurnStatus::GENERATING);
  saveAndLoad("generating");
  // The receipt came back with the state: a redelivery gets it, another body a conflict.
  EXPECT_EQ(std::get<reply::Receipt>(exchange(submit(conversation, command, 1, turn))), receipt);
  EXPECT_EQ(std::get<reply::Error>(exchange(submit(conversation, command, 1, turn, "Other"))).code, "command_conflict");
  EXPECT_EQ(status(conversation, turn), runner::RunnerTurnStatus::PUBLISHED);
  saveAndLoad("published");

  ScriptedReply review;
  review.awaitReview = true;
  runner.scriptReply(review);
  const std::string reviewed = id();
  // Names revision 3: creating made 1, the first submit 2 and its publication 3.
  exchange(submit(conversation, id(), 3, reviewed));
  saveAndLoad("review generating");
  EXPECT_EQ(status(conversation, reviewed), runner::RunnerTurnStatus::AWAITING_REVIEW);
  saveAndLoad("awaiting review");
  // The second submit made revision 4 and the wait for review 5. The denial names 5 and leaves 6
  // for the next submit.
  EXPECT_EQ(std::get<reply::Receipt>(transition(conversation, reviewed, "deny", 5)).receipt.status,
            runner::RunnerTurnStatus::DENIED);
  saveAndLoad("denied");

  ScriptedReply failing;
  failing.failure = "inference_busy";
  failing.timing = Json{{"version", 1}, {"stages", Json::array({Json::array({"model", 42})})}};
  runner.scriptReply(failing);
  const std::string failed = id();
  exchange(submit(conversation, id(), 6, failed));
  EXPECT_EQ(status(conversation, failed), runner::RunnerTurnStatus::FAILED);
  saveAndLoad("failed");
  Json retry = Json{{"operation", "retry"},     {"version", 2},            {"command_id", id()},
                    {"conversation_id", conversation}, {"turn_id", failed}, {"expected_revision", 8}};
  // Submitted at 6, the turn made revision 7 and its failure 8, which the retry names.
  EXPECT_EQ(std::get<reply::Receipt>(exchange(retry)).receipt.status, runner::RunnerTurnStatus::GENERATING);
  saveAndLoad("retried");
  // The second run fails as the first did, so the scripted outcome outlived the saving and
  // loading.
  EXPECT_EQ(status(conversation, failed), runner::RunnerTurnStatus::FAILED);

  ScriptedReply asking;
  asking.deviceRequest = runner::RunnerDeviceRequest{id(), runner::RunnerDeviceTool::GET_LOCATION};
  runner.scriptReply(asking);
  const std::string other = id(), asked = id();
  exchange(create(other));
  exchange(submit(other, id(), 1, asked));
  // Still generating after its progress was asked for, because the turn waits for the device; the
  // state saved next has to keep the open request.
  EXPECT_EQ(status(other, asked), runner::RunnerTurnStatus::GENERATING);
  saveAndLoad("waiting for the device");
  // The answer carries no result, only the id of the request it belongs to. That is enough for the
  // turn to go on, and the next progress publishes it.
  EXPECT_TRUE(std::holds_alternative<reply::DeviceAnswered>(
      exchange(Json{{"operation", "device_answer"}, {"version", 2}, {"conversation_id", other}, {"turn_id", asked},
                    {"request_id", asking.deviceRequest->id}})));
  saveAndLoad("device answered");
  EXPECT_EQ(status(other, asked), runner::RunnerTurnStatus::PUBLISHED);
  saveAndLoad("device turn published");
  // The number of saveAndLoad calls above; a step added or removed has to change it.
  EXPECT_EQ(steps, 11);
}

// A turn nobody reads any more ends on its own once it has generated long enough, as a host's
// does; one waiting for the device's answer waits on, and one read from a saved state is due.
TEST_F(LocalRunnerTest, ATurnNoDeviceFollowsEndsOnItsOwn) {
  auto [conversation, turn] = submitted();
  // One millisecond short of the limit. The next step makes the age exactly 10000, so a turn that
  // just reaches the limit is already due.
  clockMs += 9'999;
  EXPECT_FALSE(runner.finishAbandonedTurns(10'000));
  clockMs += 1;
  EXPECT_TRUE(runner.finishAbandonedTurns(10'000));
  // The result says whether a turn was ended; with none left to end it is false.
  EXPECT_FALSE(runner.finishAbandonedTurns(10'000));
  EXPECT_EQ(runner.revisionOf(conversation), 3);
  const auto published = std::get<reply::Progress>(exchange(progress(conversation, turn)));
  EXPECT_EQ(published.turn.status, runner::RunnerTurnStatus::PUBLISHED);

  ScriptedReply asking;
  asking.deviceRequest = runner::RunnerDeviceRequest{id(), runner::RunnerDeviceTool::GET_LOCATION};
  runner.scriptReply(asking);
  auto [waiting, waitingTurn] = submitted();
  // Six times the limit, so only the open device request can be keeping the turn from ending.
  clockMs += 60'000;
  EXPECT_FALSE(runner.finishAbandonedTurns(10'000));

  // A reply without a device request, so that nothing holds this turn open.
  runner.scriptReply(ScriptedReply{});
  auto [loaded, loadedTurn] = submitted();
  // The clock has not moved since the submit. The turn is ended below because it was read from a
  // saved state, not because of its age.
  runner.loadState(runner.saveState());
  EXPECT_TRUE(runner.finishAbandonedTurns(10'000));
  EXPECT_EQ(std::get<reply::Progress>(exchange(progress(loaded, loadedTurn))).turn.status,
            runner::RunnerTurnStatus::PUBLISHED);
}

// A state saved before the receipt was kept beside its command (the command alone) still reads;
// such a command, sent again, is answered afresh.
TEST_F(LocalRunnerTest, AnOlderStateWithCommandsAloneStillReads) {
  const std::string conversation = id(), command = id(), turn = id();
  exchange(create(conversation));
  exchange(submit(conversation, command, 1, turn));
  nlohmann::ordered_json saved = runner.saveState();
  // Turns each saved receipt into the older form, its command alone. `receipt` refers into
  // `saved`, so the assignment changes the state that is loaded next.
  for (auto& [commandId, receipt] : saved["receipts"].items()) receipt = receipt["command"];
  ASSERT_NO_THROW(runner.loadState(saved));
  // A command without its receipt gives nothing to answer a redelivery with, so such entries are
  // not kept.
  EXPECT_TRUE(runner.saveState()["receipts"].empty());
  // The redelivery is treated as a new command, and it names revision 1 while the conversation
  // stands at 2. Had the receipt been kept, it would have come back instead.
  EXPECT_EQ(std::get<reply::Error>(exchange(submit(conversation, command, 1, turn))).code, "state_conflict");
  EXPECT_EQ(runner.revisionOf(conversation), 2);
}

TEST_F(LocalRunnerTest, ARevokedReleaseStopsEveryCommand) {
  // Goes through before the revocation, so the refusal that follows is due to the revocation
  // alone.
  exchange(create(id()));
  revokeRelease();
  // The error replaces the relayed reply: there is no body to open, although the box itself is
  // sealed correctly.
  EXPECT_EQ(relay(seal(create(id())).box), json({{"error", "release_revoked"}}));
}

TEST_F(LocalRunnerTest, TheNativeCallAnswersOverATestGatewayThatTrustsOnlyTheStandIn) {
  // This local `call` hides the fixture's method of that name. It takes a whole request as JSON
  // text, with the origin in it, and runs on a gateway of its own made from the fixture's
  // settings.
  auto call = nativeRunnerCall(std::make_shared<runnerclient::Gateway>(settings()));
  auto document = json::parse(call(requestJson(host.origin(), "host", {})));
  EXPECT_EQ(json::parse(text(bodyOf(document)))["host_id"], runner.hostId());
  const std::string conversation = id();
  auto sealed = seal(create(conversation));
  // The same sealed box works through this entry, as the sealing depends on the runner's keys and
  // not on the way the box is carried.
  auto created = json::parse(call(requestJson(host.origin(), "command", sealed.box)));
  EXPECT_EQ(std::get<reply::Created>(runner::decodeRunnerReply(openReply(created, sealed))).conversationId,
            conversation);
  // Another origin is never trusted.
  EXPECT_EQ(json::parse(call(requestJson("https://runner.vorla.app", "command", sealed.box))),
            json({{"error", "untrusted"}}));
}

}  // namespace
}  // namespace vorla::localservices::local_runner_test
