// The progress gate and the live progress stream over a scripted runner.
#include <gtest/gtest.h>

#include "platform/core/errors.hpp"
#include "shared/runner/client/runner_client.hpp"
#include "shared/runner/tests/scripted_runner.hpp"

namespace vorla::runner::runner_client_progress_test {
namespace {

using namespace testing;

// Checks what the client accepts as a turn's progress, first by calling the validation directly on
// hand-built values, then by reading it once and by collecting the live stream. Most tests start
// from a valid progress and change one thing, so a refusal points at that change. Stream scripts
// are lists of openings, each a list of frames, and a counter in the fixture picks the opening to
// serve. That counter and the collected titles last for the whole test, so the counter is reset
// before another script is played.
const std::string kConversation = "6bc2f908-7d0a-4b12-8d34-5e6f708192a3";
const std::string kTurn = "8de40b2a-9f2c-4d34-8f56-708192a3b4c5";
const std::string kAttemptA = "9ef51c3b-a03d-4e45-9a67-8192a3b4c5d6";
const std::string kAttemptB = "a0f62d4c-b14e-4f56-8b78-92a3b4c5d6e7";
const std::string kOther = "b1073e5d-c25f-4067-9c89-a3b4c5d6e7f8";

// The turn's revision is fixed at 3. A completion's conversation revision is measured against it:
// 5 is accepted and 2 is refused.
reply::Progress progressOf(RunnerTurnStatus status, std::string authorId = kAccount) {
  return reply::Progress{kConversation, RunnerTurnView{kTurn, std::move(authorId), status, 3}};
}
RunnerProgressPreview preview(std::string attempt, std::int64_t sequence) {
  return RunnerProgressPreview{std::move(attempt), sequence, "[]", std::nullopt};
}
// Passes validation with a published turn as it stands, except that its title holds a line break,
// which costs the title and not the completion. The times 10 and 11 put the reply after the user's
// message.
RunnerProgressCompletion completion() {
  RunnerProgressCompletion c;
  c.attemptId = kAttemptA;
  c.finalSequence = 2;
  c.replyTextSha256 = std::string(64, 'b');
  c.conversationRevision = 5;
  c.messageCount = 2;
  c.userCreatedAtMs = 10;
  c.replyCreatedAtMs = 11;
  c.title = "Line\nbreak";
  return c;
}
// Frames are written by the real reply encoder, so the stream tests read the same wire form the
// encoder produces.
std::string text(const RunnerReply& reply) { return compactJson(encodeRunnerReply(reply)); }
std::string titleReply(std::string title, const std::string& conversationId = kConversation) {
  return text(reply::Title{conversationId, std::move(title)});
}

class RunnerClientProgressTest : public ::testing::Test {
 protected:
  RunnerClientProgressTest() {
    crypto->initialize();
    sessions = std::make_shared<FixedSessionSource>(makeSession(*runner, crypto->randomBytes(32)));
    client = std::make_unique<RunnerClient>(sessions, runner, crypto);
  }

  // Session and conversation are fixed here; the cursor and turn id can be varied. It returns the
  // validated progress, which may have lost parts of the one passed in, such as a bad title or
  // timing.
  RunnerProgress check(const reply::Progress& progress, const std::optional<RunnerProgressCursor>& after = {},
                       std::string_view turnId = kTurn) {
    return requireValidProgress(*client, *sessions->session, RunnerReply{progress}, kConversation, turnId, after);
  }
  // Any runner failure counts as a refusal, but one that is not a protocol failure also fails the
  // test. Exceptions of other types are not caught.
  bool refused(const reply::Progress& progress, const std::optional<RunnerProgressCursor>& after = {},
               std::string_view turnId = kTurn) {
    try {
      check(progress, after, turnId);
    } catch (const RunnerClientException& e) {
      EXPECT_EQ(e.failure(), RunnerClientFailure::PROTOCOL);
      return true;
    }
    return false;
  }

  // Collects the stream; the values, or the failure it ended with.
  std::vector<RunnerProgress> collect(std::function<void(const RunnerProgress&)> consumer = {},
                                      std::optional<RunnerProgressCursor> after = std::nullopt) {
    // A value is stored before the consumer sees it, but the list is local: if the stream fails or
    // the consumer throws, the caller gets the exception and no values. Titles go to the fixture
    // and survive either way.
    std::vector<RunnerProgress> values;
    platform::collect(client->progressUpdates(kConversation, kTurn, after,
                                              [this](const std::string& title) { titles.push_back(title); }),
                      [&](const RunnerProgress& p) {
                        values.push_back(p);
                        if (consumer) consumer(p);
                      });
    return values;
  }
  // Each opening of a stream takes the next attempt, and the last one repeats once the list runs
  // out: a script with a single attempt serves it to the first opening and to any reopening. The
  // frames are moved into the closure, so the script outlives the caller's list.
  void streams(std::vector<std::vector<ScriptedAnswer>> attempts) {
    runner->streamScript = [this, attempts = std::move(attempts)](const OpenedRequest&) {
      return attempts.at(std::min<std::size_t>(opensSeen++, attempts.size() - 1));
    };
  }
  // An empty result means the call succeeded, so a test can expect either outcome without a
  // failure being recorded here.
  template <class F>
  std::optional<RunnerClientException> runnerFailure(F&& call) {
    try {
      call();
    } catch (const RunnerClientException& e) {
      return e;
    }
    return std::nullopt;
  }

  std::shared_ptr<encryption::ICryptoBox> crypto = std::make_shared<encryption::LibsodiumCryptoBox>();
  std::shared_ptr<ScriptedRunner> runner = std::make_shared<ScriptedRunner>();
  std::shared_ptr<FixedSessionSource> sessions;
  std::unique_ptr<RunnerClient> client;
  std::vector<std::string> titles;
  std::size_t opensSeen = 0;
};

TEST_F(RunnerClientProgressTest, PreviewsAreOrderedOnlyAgainstTheCursorOfTheirAttempt) {
  const RunnerProgressCursor after{kAttemptA, 7};
  // Against a cursor at 7, sequence 6 of the same attempt is behind and refused, while 7 itself is
  // accepted. Sequence 0 of another attempt passes because sequences of different attempts are not
  // compared.
  const std::vector<std::pair<RunnerProgressPreview, bool>> cases = {
      {preview(kAttemptA, 6), false}, {preview(kAttemptA, 7), true}, {preview(kAttemptB, 0), true}};
  for (const auto& [p, accepted] : cases) {
    auto progress = progressOf(RunnerTurnStatus::GENERATING);
    progress.preview = p;
    EXPECT_EQ(refused(progress, after), !accepted) << p.attemptId << " " << p.sequence;
  }
  // A published turn must carry its completion; adding one below is all it takes for the same
  // preview to be accepted.
  auto published = progressOf(RunnerTurnStatus::PUBLISHED);
  published.preview = preview(kAttemptA, 1);
  EXPECT_TRUE(refused(published));
  published.completion = completion();
  EXPECT_FALSE(refused(published));
  auto based = progressOf(RunnerTurnStatus::GENERATING);
  // The base has to lie below the preview's own sequence: base 1 at sequence 1 is refused, base 0
  // is accepted.
  based.preview = RunnerProgressPreview{kAttemptA, 1, "[]", 1};
  EXPECT_TRUE(refused(based));
  based.preview->base = 0;
  EXPECT_FALSE(refused(based));
}

TEST_F(RunnerClientProgressTest, CompletionsAreCheckedAndTheirTitleCleaned) {
  auto published = progressOf(RunnerTurnStatus::PUBLISHED);
  published.completion = completion();
  const auto progress = check(published);
  ASSERT_TRUE(progress.completion.has_value());
  // The title's line break makes it unusable, so it is dropped, while the rest of the completion
  // is kept and the progress is not refused.
  EXPECT_EQ(progress.completion->title, std::nullopt);

  // Each entry breaks one rule of the valid progress above. For the numbers: a reply time of 9
  // precedes the user time of 10, and a conversation revision of 2 is below the turn's 3. The
  // missing final sequence is refused because the attempt id is still there, and the turn's author
  // must be the session's account.
  const std::vector<std::pair<std::string, std::function<void(reply::Progress&)>>> refusals = {
      {"generating turn", [](reply::Progress& p) { p.turn.status = RunnerTurnStatus::GENERATING; }},
      {"failed turn", [](reply::Progress& p) { p.turn.status = RunnerTurnStatus::FAILED; }},
      {"message count 1", [](reply::Progress& p) { p.completion->messageCount = 1; }},
      {"root revision 0", [](reply::Progress& p) { p.completion->rootRecordRevision = 0; }},
      {"attempt without sequence", [](reply::Progress& p) { p.completion->finalSequence.reset(); }},
      {"user time 0", [](reply::Progress& p) { p.completion->userCreatedAtMs = 0; }},
      {"reply before user", [](reply::Progress& p) { p.completion->replyCreatedAtMs = 9; }},
      {"revision below the turn's", [](reply::Progress& p) { p.completion->conversationRevision = 2; }},
      {"upper-case digest", [](reply::Progress& p) { p.completion->replyTextSha256[0] = 'B'; }},
      {"another author", [](reply::Progress& p) { p.turn.authorId = kOther; }},
  };
  for (const auto& [name, change] : refusals) {
    // Each change works on a fresh copy, so one broken field can't be the reason the next entry is
    // refused.
    auto p = published;
    change(p);
    EXPECT_TRUE(refused(p)) << name;
  }
}

TEST_F(RunnerClientProgressTest, FailureCodesDeviceRequestsAndTheReplyItself) {
  auto failed = progressOf(RunnerTurnStatus::FAILED);
  failed.failure = "inference_busy";
  EXPECT_FALSE(refused(failed));
  // Refused for a digit, for a capital letter, and for a length of 41.
  for (const std::string& code : std::vector<std::string>{"x1", "Busy", std::string(41, 'a')}) {
    failed.failure = code;
    EXPECT_TRUE(refused(failed)) << code;
  }
  auto generating = progressOf(RunnerTurnStatus::GENERATING);
  // The same code that a failed turn may carry is refused on a turn still generating.
  generating.failure = "inference_busy";
  EXPECT_TRUE(refused(generating));
  auto asking = progressOf(RunnerTurnStatus::PUBLISHED);
  asking.completion = completion();
  // The completion is valid, so the refusal comes from the device request: a finished turn can't
  // ask the device for anything.
  asking.deviceRequest = RunnerDeviceRequest{kOther, RunnerDeviceTool::GET_LOCATION};
  EXPECT_TRUE(refused(asking));

  auto other = progressOf(RunnerTurnStatus::GENERATING);
  other.conversationId = kOther;
  EXPECT_TRUE(refused(other));
  // The progress is sound in itself but names a turn other than the one asked for, as the case
  // before it did with the conversation.
  EXPECT_TRUE(refused(progressOf(RunnerTurnStatus::GENERATING), std::nullopt, kOther));
  // A reply of a different kind is refused even before there is any progress in it to check.
  EXPECT_THROW(requireValidProgress(*client, *sessions->session, RunnerReply{reply::Prepared{}}, kConversation, kTurn,
                                    std::nullopt),
               RunnerClientException);
}

TEST_F(RunnerClientProgressTest, MismatchedFiguresAreDroppedAndTheProgressKept) {
  // Yields pairs of a name and a number, such as ["stage_0", 0], so the list's length can be set
  // on either side of the limit.
  const auto stages = [](int n) {
    Json list = Json::array();
    for (int i = 0; i < n; ++i) list.push_back(Json::array({"stage_" + std::to_string(i), i}));
    return list;
  };
  auto published = progressOf(RunnerTurnStatus::PUBLISHED);
  published.completion = completion();
  // The flag tells whether the timing survives. Up to 48 stages are kept and 49 lose the whole
  // timing, as do a version given as a string, an unlisted member, a capital in a stage name and a
  // negative count in the usage.
  const std::vector<std::pair<Json, bool>> timings = {
      {Json{{"version", 1}, {"stages", stages(48)}}, true},
      {Json{{"version", 1}, {"stages", stages(49)}}, false},
      {Json{{"version", "1"}, {"stages", stages(1)}}, false},
      {Json{{"version", 1}, {"stages", stages(1)}, {"extra", 1}}, false},
      {Json{{"version", 1}, {"stages", Json::array({Json::array({"Upper", 1})})}}, false},
      {Json{{"version", 1},
            {"stages", stages(1)},
            {"usage", {{"calls", 1}, {"prompt_tokens", 2}, {"completion_tokens", 3}, {"cached_prompt_tokens", 0}}}},
       true},
      {Json{{"version", 1},
            {"stages", stages(1)},
            {"usage", {{"calls", -1}, {"prompt_tokens", 2}, {"completion_tokens", 3}, {"cached_prompt_tokens", 0}}}},
       false},
  };
  for (const auto& [timing, kept] : timings) {
    auto p = published;
    p.timing = RawJson{timing};
    // The check would throw if the progress were refused, so this also shows that bad figures cost
    // only themselves.
    EXPECT_EQ(check(p).timing.has_value(), kept) << timing.dump();
  }
  // The two counts are not compared with each other, so 9 prompt tokens in a window of 1 are kept.
  // A window of 0 is dropped, and so is 1.0, since the value must be an integer and not merely
  // equal one.
  const std::vector<std::pair<Json, bool>> contexts = {
      {Json{{"prompt_tokens", 9}, {"window_tokens", 1}}, true},
      {Json{{"prompt_tokens", 9}, {"window_tokens", 0}}, false},
      {Json{{"prompt_tokens", 9}, {"window_tokens", 1.0}}, false},
  };
  for (const auto& [context, kept] : contexts) {
    auto p = published;
    p.context = RawJson{context};
    EXPECT_EQ(check(p).context.has_value(), kept) << context.dump();
  }
}

TEST_F(RunnerClientProgressTest, TheOneShotReadSendsTheCursorAndRefusesBadOnes) {
  auto generating = progressOf(RunnerTurnStatus::GENERATING);
  generating.preview = preview(kAttemptA, 8);
  runner->reply(text(generating));
  // The cursor's sequence is sent to the runner and also used to check the answer: 8 is not behind
  // 7, so the preview is accepted.
  const auto progress = client->progress(kConversation, kTurn, RunnerProgressCursor{kAttemptA, 7});
  EXPECT_EQ(progress.preview->sequence, 8);
  EXPECT_EQ(runner->lastCommand()["after_sequence"], 7);
  // A cursor below zero, or at 2^53 as in the next check, is the caller's mistake. It is refused
  // before anything is sent, so the exchange count stays at one.
  EXPECT_THROW(client->progress(kConversation, kTurn, RunnerProgressCursor{kAttemptA, -1}), platform::IllegalArgumentError);
  EXPECT_THROW(client->progress(kConversation, kTurn, RunnerProgressCursor{kAttemptA, 9'007'199'254'740'992LL}),
               platform::IllegalArgumentError);
  EXPECT_EQ(runner->exchangeCalls, 1);
}

TEST_F(RunnerClientProgressTest, AStreamDeliversPreviewsThenTheFinishThenTheTitle) {
  auto first = progressOf(RunnerTurnStatus::GENERATING);
  first.preview = preview(kAttemptA, 0);
  auto second = progressOf(RunnerTurnStatus::GENERATING);
  second.preview = preview(kAttemptA, 1);
  auto finished = progressOf(RunnerTurnStatus::PUBLISHED);
  finished.completion = completion();
  // The title ends the stream, so the fifth frame is never delivered and three values arrive. The
  // title goes to its callback, trimmed of the spaces around it, and not to the consumer.
  streams({{{text(first)}, {text(second)}, {text(finished)}, {titleReply("  Trip plans ")}, {text(first)}}});
  const auto values = collect();
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[0].preview->sequence, 0);
  EXPECT_EQ(values[1].preview->sequence, 1);
  EXPECT_TRUE(values[2].completion.has_value());
  EXPECT_EQ(titles, std::vector<std::string>{"Trip plans"});
  EXPECT_EQ(runner->streamCloses, 1);
  EXPECT_EQ(compactJson(runner->opened[0].request["command"]),
            R"({"operation":"progress","version":2,"conversation_id":")" + kConversation + R"(","turn_id":")" + kTurn +
                R"("})");
}

TEST_F(RunnerClientProgressTest, AResumedStreamsPreviewsAreOrderedAgainstTheCursorThenEachOther) {
  // The stream request carries no cursor: the runner streams from where the generation is, and
  // a preview behind what the caller has had is the runner's fault.
  struct Case {
    const char* name;
    std::vector<RunnerProgressPreview> previews;
    bool fails;
  };
  // All cases resume from attempt A at sequence 5. The third shows that the cursor moves with the
  // stream: 8 is ahead of 5 but behind the 9 just delivered. A preview of attempt B starts a new
  // order, so its 0 is accepted.
  const std::vector<Case> cases = {
      {"behind the cursor", {preview(kAttemptA, 4)}, true},
      {"at the cursor, then on", {preview(kAttemptA, 5), preview(kAttemptA, 6)}, false},
      {"going back once moved on", {preview(kAttemptA, 9), preview(kAttemptA, 8)}, true},
      {"another attempt", {preview(kAttemptA, 9), preview(kAttemptB, 0)}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ScriptedAnswer> frames;
    for (const auto& p : c.previews) {
      auto generating = progressOf(RunnerTurnStatus::GENERATING);
      generating.preview = p;
      frames.push_back({text(generating)});
    }
    // Without the reset, the counter left by the previous case would carry over into this script's
    // choice of opening.
    opensSeen = 0;
    streams({frames});
    std::vector<RunnerProgress> values;
    // On failure the assignment never happens and the list stays empty, so its size is compared
    // only for cases that succeed.
    auto failure = runnerFailure([&] { values = collect({}, RunnerProgressCursor{kAttemptA, 5}); });
    EXPECT_EQ(failure.has_value(), c.fails);
    if (failure) EXPECT_EQ(failure->failure(), RunnerClientFailure::PROTOCOL);
    if (!c.fails) EXPECT_EQ(values.size(), c.previews.size());
  }
}

TEST_F(RunnerClientProgressTest, FailuresBeforeTheEndFailAndAfterItEndNormally) {
  auto generating = progressOf(RunnerTurnStatus::GENERATING);
  generating.preview = preview(kAttemptA, 0);
  auto finished = progressOf(RunnerTurnStatus::PUBLISHED);
  finished.completion = completion();
  const std::string busy = R"({"kind":"error","code":"conversation_busy"})";

  // An error frame before the finish fails the collection with the kind its code maps to. Here the
  // code itself is not passed on, whereas a one-reply exchange keeps it.
  streams({{{text(generating)}, {busy}}});
  auto failure = runnerFailure([&] { collect(); });
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->failure(), RunnerClientFailure::BUSY);
  EXPECT_EQ(failure->code(), std::nullopt);

  opensSeen = 0;
  // Once the finish is delivered the turn's result is known, so the same error only ends the
  // stream and no title is reported.
  streams({{{text(finished)}, {busy}}});
  EXPECT_EQ(collect().size(), 1u);
  EXPECT_TRUE(titles.empty());

  opensSeen = 0;
  // A title for another conversation is not reported, and coming after the finish it does not fail
  // the stream either.
  streams({{{text(finished)}, {titleReply("Other", kOther)}}});
  EXPECT_EQ(collect().size(), 1u);
  EXPECT_TRUE(titles.empty());

  opensSeen = 0;
  // The second frame is sealed as sequence 2 where 1 is due. A gap means a frame is missing, so
  // the stream fails though the body is good.
  streams({{{text(generating)}, {.body = text(generating), .sequence = 2}}});
  failure = runnerFailure([&] { collect(); });
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->failure(), RunnerClientFailure::PROTOCOL);

  opensSeen = 0;
  // The same preview twice is no step back, so both copies are delivered.
  streams({{{text(generating)}, {text(generating)}}});
  EXPECT_EQ(collect().size(), 2u);
}

TEST_F(RunnerClientProgressTest, AKeyChangeReopensOnceWithANewRequest) {
  auto finished = progressOf(RunnerTurnStatus::PUBLISHED);
  finished.completion = completion();
  // The first opening meets only the key change; the second, under a new request id, delivers the
  // finish and the title.
  streams({{{.keyChanged = true}}, {{text(finished)}, {titleReply("Done")}}});
  EXPECT_EQ(collect().size(), 1u);
  ASSERT_EQ(runner->opened.size(), 2u);
  EXPECT_NE(runner->opened[0].requestId, runner->opened[1].requestId);
  EXPECT_EQ(titles, std::vector<std::string>{"Done"});

  opensSeen = 0;
  // With one attempt in the script, the reopened stream meets the key change again, and the client
  // gives up instead of opening a third time.
  streams({{{.keyChanged = true}}});
  const auto failure = runnerFailure([&] { collect(); });
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->failure(), RunnerClientFailure::UNAVAILABLE);
}

TEST_F(RunnerClientProgressTest, AThrowingConsumerSeesItsOwnFailure) {
  auto generating = progressOf(RunnerTurnStatus::GENERATING);
  streams({{{text(generating)}, {text(generating)}}});
  // The consumer's exception reaches the collector with its own type, not as a runner failure, and
  // the stream is still closed exactly once.
  EXPECT_THROW(collect([](const RunnerProgress&) { throw platform::IllegalStateError("consumer"); }),
               platform::IllegalStateError);
  EXPECT_EQ(runner->streamCloses, 1);
  // A failing title callback ends the stream normally.
  auto finished = progressOf(RunnerTurnStatus::PUBLISHED);
  finished.completion = completion();
  opensSeen = 0;
  streams({{{text(finished)}, {titleReply("Done")}}});
  int delivered = 0;
  // Collects directly because the fixture's helper installs its own title callback. The value was
  // delivered before the callback threw, so the count is one and no exception comes out.
  platform::collect(client->progressUpdates(kConversation, kTurn, std::nullopt,
                                            [](const std::string&) { throw platform::IllegalStateError("title"); }),
                    [&](const RunnerProgress&) { ++delivered; });
  EXPECT_EQ(delivered, 1);
}

TEST_F(RunnerClientProgressTest, BadIdsFailOnlyWhenCollected) {
  // Creating the flow with a bad id does not throw. The ids are checked on collection, and even
  // then before a session is asked for.
  const auto flow = client->progressUpdates("not-an-id", kTurn, std::nullopt, {});
  EXPECT_THROW(platform::collect(flow, [](const RunnerProgress&) {}), platform::IllegalArgumentError);
  EXPECT_EQ(sessions->calls, 0);
}

}  // namespace
}  // namespace vorla::runner::runner_client_progress_test
