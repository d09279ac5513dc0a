// The runner chat repository of one conversation over a scripted execution and history: the
// send's checks and failures, the resubmit after a stale page, reviews, stop and retry, the
// change feed's reads, the runner calls with time limits, and the disconnect.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "platform/async/completable_deferred.hpp"
#include "platform/http/http_client.hpp"
#include "shared/chat/runner/runner_chat_repo.hpp"
#include "shared/chat/tests/conversation_projection_fixture.hpp"
#include "shared/chat/tests/scripted_runner_execution.hpp"
#include "shared/family/runner_connection/runner_identity.hpp"
#include "shared/lumar/tests/recording_error_reporting.hpp"
#include "shared/runner/failures.hpp"

namespace vorla::chat::testing::runner_chat_repo_test {
namespace {

using namespace std::chrono_literals;
using runner::RunnerClientException;
using runner::RunnerClientFailure;
using runner::RunnerTurnStatus;
using Submitted = ScriptedExecution::Submitted;

std::vector<std::uint8_t> png(std::size_t size) {
  std::vector<std::uint8_t> bytes(size, 0);
  const std::uint8_t signature[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  // `size` must be at least 8, the length of the signature, because the copy does not check the
  // room. The remaining bytes stay zero.
  std::copy(std::begin(signature), std::end(signature), bytes.begin());
  return bytes;
}

model::PendingAttachment image(std::vector<std::uint8_t> bytes) {
  model::pending_attachment::Image i;
  i.id = "image-1";
  i.bytes = std::move(bytes);
  return i;
}

// Returns "no failure" when the body goes through and an empty text when a failure has no message,
// so the two cases stay apart in a comparison.
template <class F>
std::string messageOfFailure(F&& body) {
  try {
    body();
  } catch (const std::exception& error) {
    return platform::messageOf(error).value_or("");
  }
  return "no failure";
}

// Any other exception type passes through and fails the test by itself. When nothing is thrown,
// the failure is recorded and a stand-by exception is returned, so that the calling test can go on
// to its remaining checks.
template <class F>
ChatSendException sendFailure(F&& body) {
  try {
    body();
  } catch (const ChatSendException& error) {
    return error;
  }
  ADD_FAILURE() << "no ChatSendException";
  return ChatSendException(false);
}

// Blocks a scripted runner call until the test opens it.
struct Gate {
  // Can be fulfilled once; a second set_value throws. The shared future stays ready afterwards, so
  // later calls through an opened gate do not wait.
  std::promise<void> open;
  std::shared_future<void> opened = open.get_future().share();
  std::atomic<bool> entered{false};
  void pass() {
    // Set before the wait, so once awaitEntered returns the scripted call has begun and cannot
    // answer until the gate is opened.
    entered.store(true);
    opened.wait();
  }
  // Polls in real time without a limit: if the expected call is not made, the test hangs here.
  void awaitEntered() {
    while (!entered.load()) std::this_thread::sleep_for(1ms);
  }
};

class RunnerChatRepoTest : public ProjectionFixture {
 protected:
  RunnerChatRepoTest() { makeRepo(personal); }
  // Tasks of the scope use the repository and the callbacks into this fixture, so they are ended
  // and joined before the repository is dropped.
  ~RunnerChatRepoTest() override {
    scope.cancel();
    scope.join();
    repo.reset();
  }

  // May be called again in a test to get a repository with another access or another execution;
  // the scope, history and clock stay the same.
  void makeRepo(const space::ConversationHistoryAccess& whose) {
    access = whose;
    RunnerChatRepo::Collaborators c;
    c.history = history;
    c.execution = execution;
    c.access = access;
    c.isCurrent = [this] { return current.load(); };
    c.cryptoBox = crypto;
    c.scope = scope;
    c.knownName = [](const std::string&) { return std::optional<std::string>("Grace"); };
    c.onRefreshFailed = [this] { ++refreshFailed; };
    c.onPageShown = [](const runner::RunnerSnapshot&) {};
    c.errorReporting = errors;
    c.onTitleSaved = [this](const std::string& conversationId, const std::string& title) {
      std::lock_guard lock(callbacks);
      titles.push_back(conversationId + ": " + title);
    };
    // Tests look into these lines for the step at which a send failed, such as step=submit, so the
    // sink keeps them in order of arrival.
    c.timingSink = [this](const std::string& line) {
      std::lock_guard lock(callbacks);
      failedLines.push_back(line);
    };
    c.attachmentPreparer = std::make_shared<runner::RunnerAttachmentPreparer>(nullptr);
    c.personalAccessRevoked = [] { return false; };
    c.noteOwnWrite = [this](const space::OwnRootWrite& write) {
      std::lock_guard lock(callbacks);
      rootWrites.push_back(write);
    };
    c.onActivity = [](const std::string&, std::int64_t, const std::optional<runner::RunnerTurnView>&) {};
    c.isForeground = [] { return true; };
    c.knownCapability = [](const std::string&) -> std::optional<model::ToolCapability> { return std::nullopt; };
    c.clock = clock;
    repo = std::make_shared<RunnerChatRepo>(std::move(c));
    // The base fixture's projection and reads are replaced by the repository's own, so that
    // helpers such as open() and shownIds() work on the state the repository shows.
    projection = repo->projection();
    reads = repo->reads();
    // A watch that finds nothing streamed waits instead of ending.
    execution->whenUnscripted = [] { platform::delay(24h); };
  }

  // Puts the page straight into the projection, without reading the history, so a test that counts
  // historyReads() starts from 0.
  void open(const space::ConversationHistoryPage& page) {
    projection->setCurrentConversationId(kConversation);
    projection->showOpened(page, page.snapshot.messageOffset);
  }

  void send(const std::string& text = "question 3", std::vector<model::PendingAttachment> attachments = {},
            std::vector<std::string> capabilities = {}, std::vector<model::DraftToolMention> mentions = {}) {
    // The turn is fixed as turn 3, the one after pageOf(1, 2, ...). Two sends in one test are thus
    // the same turn sent again, which the tests on repeated sends build on.
    repo->sendMessage(text, attachments, capabilities, mentions, turnId(3), {}, std::nullopt);
  }

  // Runs `body` in a task of the repository scope, driving the clock in `step`s until it ends.
  template <class F>
  void inTask(F body, std::chrono::milliseconds step = 50ms) {
    auto task = scope.async(std::move(body));
    // The step bounds how late a time limit is noticed: a limit of 15 s driven in 500 ms steps is
    // seen within about half a second. The await comes after, as it would block the thread that
    // moves the clock.
    driveClock(*timer, [&] { return task.isCompleted(); }, step);
    task.await();
  }

  std::vector<std::string> calls(const std::string& prefix) {
    std::vector<std::string> found;
    for (const auto& call : execution->callLog()) {
      // Compares the start of the entry, which begins with the name of the call and goes on with
      // its arguments.
      if (call.rfind(prefix, 0) == 0) found.push_back(call);
    }
    return found;
  }
  // The log entry expected for a submit: conversation, the revision the send was based on, then
  // the turn. Comparing whole entries shows which page a repeated submit started from.
  std::string submitCall(std::int64_t revision, int turn) const {
    return "submit " + kConversation + " " + std::to_string(revision) + " " + turnId(turn);
  }
  std::vector<std::string> lines() {
    std::lock_guard lock(callbacks);
    return failedLines;
  }
  std::size_t historyReads() {
    std::lock_guard lock(history->mutex);
    return history->reads.size();
  }
  void readable(const space::ConversationHistoryPage& page) {
    std::lock_guard lock(history->mutex);
    // The entry without a `before` position is the newest page, the one a refresh reads.
    history->pages[std::nullopt] = page;
  }
  // The page of turns 1..last whose latest turn has `status`.
  space::ConversationHistoryPage withLatest(int last, RunnerTurnStatus status, std::int64_t revision = 7) const {
    auto page = pageOf(1, last, 0, revision);
    // The status stands in two places of a page, and both are set so that the page agrees with
    // itself. `last` must be at least 1, as back() needs a turn.
    page.latestTurn->status = status;
    page.snapshot.turns.back().status = status;
    return page;
  }
  void untilWatching() {
    // Waits for the first progress read since the execution was made; if one already happened,
    // this returns at once.
    driveClock(*timer, [&] { return execution->progressReads() > 0; });
  }

  std::shared_ptr<platform::VirtualClock> timer = std::make_shared<platform::VirtualClock>();
  // Takes the timer declared just above, so the two must keep this order.
  platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, timer);
  std::shared_ptr<ScriptedExecution> execution = std::make_shared<ScriptedExecution>();
  std::shared_ptr<lumar::testing::RecordingErrorReporting> errors =
      std::make_shared<lumar::testing::RecordingErrorReporting>();
  std::atomic<int> refreshFailed{0};
  std::vector<std::string> failedLines;
  std::vector<space::OwnRootWrite> rootWrites;
  std::shared_ptr<RunnerChatRepo> repo;
};

// The tests whose operations run on several threads at once.
class RunnerChatRepoThreads : public RunnerChatRepoTest {
 protected:
  // A send on its way, held as the host takes it until `gate` opens.
  auto sendHeldAtTheHost(Gate& gate) {
    // Keeps a reference to the gate, which therefore has to outlive the send. The receipt is for
    // turn 3 at revision 8, one past the 7 of the page the send starts from.
    execution->onSubmit = [&gate, this](const Submitted&) {
      gate.pass();
      return receipt(3, 8);
    };
    auto sending = scope.async([this] { send(); });
    // Returning only after the host was reached means the send already holds the lock and can no
    // longer be withdrawn unsent. The caller has to open the gate and then await the task.
    gate.awaitEntered();
    return sending;
  }
};

// --- construction and connection ---

TEST_F(RunnerChatRepoTest, ANewRepositoryNeverCompactsAndIsQuiet) {
  // Nothing has been opened yet, so these are the values a screen sees before its first page.
  EXPECT_FALSE(repo->canCompact().value());
  EXPECT_FALSE(repo->isCompacting().value());
  EXPECT_TRUE(repo->preparesTurns());
  EXPECT_FALSE(repo->isReplyActive());
  EXPECT_FALSE(repo->hasActiveWork());
  EXPECT_FALSE(repo->compact());
  EXPECT_EQ(repo->contextUsage().value(), (ContextUsage{0, 0, 512, 0, 0, 0}));
}

TEST_F(RunnerChatRepoTest, HistoryChangedReadsOnlyWhenTheOpenConversationIsBehind) {
  auto shown = pageOf(1, 2, 0, 7);
  // The shown page is at root record 5. Changes at 5 and 4 bring nothing newer and the third is
  // for a conversation that is not open, so none of them reads; 6 is newer and reads once.
  shown.rootRecordRevision = 5;
  open(shown);
  auto running = withLatest(3, RunnerTurnStatus::GENERATING, 9);
  running.rootRecordRevision = 6;
  readable(running);

  repo->historyChanged(kConversation, 5);
  repo->historyChanged(kConversation, 4);
  repo->historyChanged("another-conversation", 9);
  EXPECT_EQ(historyReads(), 0u);

  repo->historyChanged(kConversation, 6);
  // Checked right after the call, since historyChanged does its read before it returns.
  EXPECT_EQ(historyReads(), 1u);
  EXPECT_EQ(projection->lastPage().value()->rootRecordRevision, 6);
  // The page just read has turn 3 still running, so the change from outside also starts the watch
  // of a reply this repository did not ask for.
  untilWatching();
  EXPECT_EQ(calls("progressUpdates"), std::vector<std::string>{"progressUpdates " + kConversation + " " + turnId(3)});
  EXPECT_TRUE(repo->isReplyActive());
}

TEST_F(RunnerChatRepoThreads, HistoryChangedWhileASendHoldsTheLockReadsNothing) {
  open(pageOf(1, 2, 0));
  Gate gate;
  auto sending = sendHeldAtTheHost(gate);
  EXPECT_TRUE(repo->isReplyActive());
  // Root record 100 is far ahead of the page shown, so the held lock is what keeps this from
  // reading, not the revision.
  repo->historyChanged(kConversation, 100);
  EXPECT_EQ(historyReads(), 0u);
  gate.open.set_value();
  sending.await();
  EXPECT_FALSE(repo->sending().value());
}

// A change of the stored history that comes while an operation holds the lock is read as that
// operation lets go, not lost: a turn stopped before its reply came, whose read under the lock
// still found it running, shows stopped as soon as the stop is done. Rows: the operation that
// holds the lock.
enum class Holder { SendStoppedOnItsWay, StopOfARunningTurn };

class RunnerChatRepoHeldLockThreads : public RunnerChatRepoThreads, public ::testing::WithParamInterface<Holder> {
 protected:
  // Turn 3's message, no reply yet, in `status`, at `revision` and root record `root`.
  space::ConversationHistoryPage unanswered(RunnerTurnStatus status, std::int64_t revision, std::int64_t root) const {
    auto page = withLatest(3, status, revision);
    // Takes away the reply, the last message of the page, together with its id, and counts again:
    // three turns make 6 messages, and 5 remain. List, ids and both totals have to agree.
    page.snapshot.messages.pop_back();
    page.messageIds.pop_back();
    page.snapshot.nextMessageOffset = page.totalMessages = static_cast<std::int32_t>(page.messageIds.size());
    page.rootRecordRevision = root;
    return page;
  }
};

TEST_P(RunnerChatRepoHeldLockThreads, AHistoryChangeWhileTheLockIsHeldIsReadAsItIsLetGo) {
  const bool sending = GetParam() == Holder::SendStoppedOnItsWay;
  // The send starts from two finished turns at root record 5. The stop needs a turn to stop, so
  // its page already shows turn 3 running at root record 6.
  auto shown = sending ? pageOf(1, 2, 0) : unanswered(RunnerTurnStatus::GENERATING, 8, 6);
  if (sending) shown.rootRecordRevision = 5;
  open(shown);
  readable(unanswered(RunnerTurnStatus::GENERATING, 8, 6));
  execution->onReview = [this](const runner::RunnerTurnView&, runner::RunnerPendingAction) { return receipt(3, 9); };
  // The first read after the cancel still finds the turn running; the change feed tells of the
  // stored stop meanwhile, from its own thread, and every later read finds it.
  std::atomic<int> readsSeen{0};
  history->beforeRead = [&, this] {
    // The first read happens while the operation holds the lock and keeps the stale page. Reads
    // after it find the turn cancelled at root record 7.
    if (readsSeen++ == 0) {
      // Called from another thread, as the change feed would, and waited for at once. This works
      // because historyChanged returns without waiting for the lock; if it waited, the reader
      // holding the lock and this call would block each other.
      std::async(std::launch::async, [this] { repo->historyChanged(kConversation, 7); }).get();
      return;
    }
    // The hook takes the history's mutex itself, so it has to run while the reading code does not
    // hold it.
    std::lock_guard lock(history->mutex);
    history->pages[std::nullopt] = unanswered(RunnerTurnStatus::CANCELLED, 9, 7);
  };
  if (sending) {
    Gate gate;
    auto send = sendHeldAtTheHost(gate);
    // The send is still held at the host, so this stop is kept and carried out on turn 3 once the
    // receipt names it.
    repo->stopGeneration();
    gate.open.set_value();
    send.await();
  } else {
    repo->stopGeneration();
    // The stop runs as a job of its own, so the test waits for it before looking at the result.
    repo->stopJob()->join();
  }
  EXPECT_FALSE(repo->isLocked());
  // Two reads: the one under the lock, and one more as the lock is released because of the change
  // noted meanwhile. One read would mean the change was lost.
  EXPECT_EQ(readsSeen.load(), 2) << "the change that came under the lock was not read once";
  ASSERT_TRUE(projection->lastPage().value());
  EXPECT_EQ(projection->lastPage().value()->rootRecordRevision, 7) << "the change that came under the lock was lost";
  const auto rows = projection->messages().value().toVector();
  ASSERT_FALSE(rows.empty());
  // The page has no reply message for turn 3, yet the stopped turn still gets its reply row, which
  // carries the manual stop.
  EXPECT_EQ(rows.back().id, "agent-" + replyId(3));
  EXPECT_EQ(rows.back().replyRecoveryKind(), model::ReplyRecoveryKind::MANUALLY_STOPPED);
  EXPECT_FALSE(repo->isReplyActive());
  // The hook refers to locals of this test, so it is taken out before they go.
  history->beforeRead = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Holders, RunnerChatRepoHeldLockThreads,
                         ::testing::Values(Holder::SendStoppedOnItsWay, Holder::StopOfARunningTurn),
                         [](const ::testing::TestParamInfo<Holder>& info) {
                           return info.param == Holder::SendStoppedOnItsWay ? "SendStoppedOnItsWay"
                                                                            : "StopOfARunningTurn";
                         });

// A reply is coming once the host has taken the message (its turn shown as being answered), not
// while the send is on its way, which counts as reply activity (nothing may ever answer it).
TEST_F(RunnerChatRepoThreads, AReplyIsComingOnceTheHostTookTheMessageNotWhileTheSendIsOnItsWay) {
  open(pageOf(1, 2, 0));
  EXPECT_FALSE(platform::first(repo->replyComing()));
  Gate gate;
  auto sending = sendHeldAtTheHost(gate);
  EXPECT_TRUE(platform::first(repo->replyActivity())) << "the send on its way is no reply activity";
  EXPECT_FALSE(platform::first(repo->replyComing())) << "a send nothing has taken yet is said to be answered";
  gate.open.set_value();
  sending.await();
  EXPECT_TRUE(platform::first(repo->replyComing())) << "the turn the host took is not being answered";
}

TEST_F(RunnerChatRepoTest, ResumeRetainedOfAChangedOwnerReadsNothing) {
  // The latest turn is running and a page is ready to be read, so a current owner would have
  // something to resume. The changed owner is what keeps both logs empty.
  open(withLatest(2, RunnerTurnStatus::GENERATING));
  readable(withLatest(2, RunnerTurnStatus::GENERATING));
  current = false;
  repo->resumeRetained();
  EXPECT_EQ(historyReads(), 0u);
  EXPECT_TRUE(execution->callLog().empty());
}

TEST_F(RunnerChatRepoTest, AfterDisconnectNothingIsShownAndEveryOperationFails) {
  open(pageOf(1, 2, 0));
  ASSERT_FALSE(repo->messages().value().empty());
  repo->disconnect();

  // Equal to a default-made state, which covers each displayed field, also ones added later, as
  // long as they take part in the comparison.
  EXPECT_EQ(projection->displayState().value(), ChatDisplayState{});
  EXPECT_TRUE(repo->messages().value().empty());
  EXPECT_FALSE(repo->currentConversationId().value());
  EXPECT_FALSE(repo->responseFeedbackMessages(kConversation));
  EXPECT_FALSE(repo->isReplyActive());
  EXPECT_EQ(messageOfFailure([&] { repo->refreshAfterForeground(); }), "Conversation owner changed");
  // A move checks the owner before it waits for the lock.
  EXPECT_EQ(messageOfFailure([&] { repo->moveToFamily(kConversation); }), "Check failed.");
  EXPECT_TRUE(calls("moveToFamily").empty());
}

TEST_F(RunnerChatRepoTest, ClosingAnotherConversationFailsAndTheOpenOneDisconnects) {
  open(pageOf(1, 2, 0));
  // The wrong id is refused and the open conversation stays as it was. With the right id, closing
  // has the same effect as a disconnect.
  EXPECT_EQ(messageOfFailure([&] { repo->closeConversation("another-conversation"); }), "Check failed.");
  EXPECT_EQ(repo->currentConversationId().value(), kConversation);
  repo->closeConversation(kConversation);
  EXPECT_FALSE(repo->currentConversationId().value());
  EXPECT_EQ(messageOfFailure([&] { repo->refreshAfterForeground(); }), "Conversation owner changed");
}

// --- sending ---

TEST_F(RunnerChatRepoTest, SendChecksBeforeTheLockLeaveNoTrace) {
  open(pageOf(1, 2, 0));
  // Names a capability that is not on offer, while the row that uses it also passes "search",
  // which is accepted in a later send. That row therefore fails because of the mention.
  const model::DraftToolMention unknownMention{model::ToolCapability{"not-offered", "Nope", "", "blocks", std::nullopt},
                                               0, 4};
  const struct {
    const char* name;
    std::string text;
    std::vector<model::PendingAttachment> attachments;
    std::vector<std::string> capabilities;
    std::vector<model::DraftToolMention> mentions;
    std::optional<runner::RunnerAttachmentProblem> problem;
  } rows[] = {
      {"an unoffered capability, even with blank text", "  ", {}, {"not-offered"}, {}, std::nullopt},
      {"an unoffered mention", "ask it", {}, {"search"}, {unknownMention}, std::nullopt},
      {"blank text without attachments", " \n ", {}, {}, {}, std::nullopt},
      {"a refused attachment", "look", {image({'G', 'I', 'F', '8', '9', 'a'})}, {}, {},
       runner::RunnerAttachmentProblem::IMAGE_UNSUPPORTED},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto failure = sendFailure([&] { send(row.text, row.attachments, row.capabilities, row.mentions); });
    // Nothing has left the device in these cases, so the text may go again as a new message. The
    // refused attachment is the one row that also names a problem.
    EXPECT_TRUE(failure.canRetryAsNew());
    EXPECT_EQ(failure.attachmentProblem(), row.problem);
  }
  // No call and no failure line: these checks come before the send takes the lock and starts its
  // record, unlike the refusal of a send during a running reply.
  EXPECT_TRUE(execution->callLog().empty());
  EXPECT_TRUE(lines().empty());
  EXPECT_FALSE(repo->isLocked());
}

TEST_F(RunnerChatRepoTest, BlankTextWithOneImageIsSentAndShown) {
  open(pageOf(1, 2, 0));
  std::optional<Submitted> sent;
  execution->onSubmit = [&](const Submitted& s) {
    sent = s;
    return receipt(3, 8);
  };
  // Blank text alone is refused; the one image is what makes this a message.
  send("  ", {image(png(64))}, {"search"});
  ASSERT_TRUE(sent);
  // Revision 7 is that of the page shown. The receipt's 8 is what the conversation has after the
  // message was stored.
  EXPECT_EQ(sent->revision, 7);
  EXPECT_EQ(sent->turnId, turnId(3));
  EXPECT_EQ(sent->attachments.size(), 1u);
  EXPECT_EQ(shownIds().back(), "human-" + humanId(3));
  EXPECT_FALSE(repo->sending().value());
  EXPECT_FALSE(repo->opening()->opened());
  ASSERT_TRUE(projection->timedTurn());
  EXPECT_EQ(projection->timedTurn()->first, turnId(3));
  // A finished send leaves its turn watched, so progress is read once for it without a further
  // call from the test.
  untilWatching();
  EXPECT_EQ(calls("progressUpdates").size(), 1u);
}

TEST_F(RunnerChatRepoTest, ASendWhileTheLatestTurnRunsIsRefusedUnsent) {
  open(withLatest(2, RunnerTurnStatus::GENERATING));
  const auto failure = sendFailure([&] { send(); });
  EXPECT_TRUE(failure.canRetryAsNew());
  // Tells the caller why the send was refused: a reply is still running and the message was not
  // stored. The line recorded with step=before_submit shows that the send had begun, though no
  // submit was made.
  EXPECT_TRUE(failure.replyRunning());
  EXPECT_TRUE(calls("submit").empty());
  ASSERT_EQ(lines().size(), 1u);
  EXPECT_NE(lines()[0].find("step=before_submit"), std::string::npos) << lines()[0];
}

TEST_F(RunnerChatRepoTest, AReceiptForAnotherTurnIsNeverSentAgain) {
  open(pageOf(1, 2, 0));
  // The send is for turn 3 and the receipt names turn 4. The host has taken something, so the
  // message can no longer be called unsent: sending it as new could store it twice. A refresh is
  // offered instead.
  execution->onSubmit = [&](const Submitted&) { return receipt(4, 8); };
  const auto failure = sendFailure([&] { send(); });
  EXPECT_FALSE(failure.canRetryAsNew());
  ASSERT_TRUE(projection->commandRecovery().value());
  EXPECT_EQ(projection->commandRecovery().value()->action, ChatCommandAction::REFRESH);
  ASSERT_EQ(lines().size(), 1u);
  EXPECT_NE(lines()[0].find("step=after_acknowledgment"), std::string::npos) << lines()[0];
  EXPECT_FALSE(repo->sending().value());
  EXPECT_FALSE(repo->isLocked());
}

TEST_F(RunnerChatRepoTest, RunnerFailuresOfTheHandOverBecomeTheSendFields) {
  const struct {
    const char* name;
    std::function<void()> fail;
    bool hostBusy;
    bool hostChanged;
    bool notConnected;
    std::optional<RunnerClientFailure> listGate;
    std::optional<RunnerClientFailure> releaseGate;
    std::optional<runner::RunnerAttachmentProblem> problem;
    bool network = false;
  } rows[] = {
      {"host busy", [] { throw RunnerClientException(RunnerClientFailure::HOST_BUSY); }, true, false, false,
       std::nullopt, std::nullopt, std::nullopt},
      {"attachment limit", [] { throw RunnerClientException(RunnerClientFailure::ATTACHMENT_LIMIT); }, false, false,
       false, std::nullopt, std::nullopt, runner::RunnerAttachmentProblem::CONVERSATION_FULL},
      {"attachment rejected", [] { throw RunnerClientException(RunnerClientFailure::ATTACHMENT_REJECTED); }, false,
       false, false, std::nullopt, std::nullopt, runner::RunnerAttachmentProblem::REJECTED},
      {"list gate", [] { throw RunnerClientException(RunnerClientFailure::NOT_LISTED); }, false, false, false,
       RunnerClientFailure::NOT_LISTED, std::nullopt, std::nullopt},
      {"release gate", [] { throw RunnerClientException(RunnerClientFailure::RELEASE_REVOKED); }, false, false, false,
       std::nullopt, RunnerClientFailure::RELEASE_REVOKED, std::nullopt},
      {"not connected", [] { throw family::RunnerNotConnectedException(); }, false, true, true, std::nullopt,
       std::nullopt, std::nullopt},
      {"stopped by the network",
       [] { throw platform::Error("submit failed", std::make_exception_ptr(platform::HttpTimeoutError("timed out"))); },
       false, false, false, std::nullopt, std::nullopt, std::nullopt, true},
  };
  // One repository serves all rows, so each failed send must also leave it ready for the next.
  open(pageOf(1, 2, 0));
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    execution->onSubmit = [&](const Submitted&) -> runner::RunnerCommandReceipt {
      row.fail();
      // Not reached, since each row throws; it gives the lambda its return value.
      return {};
    };
    const auto failure = sendFailure([&] { send(); });
    EXPECT_TRUE(failure.canRetryAsNew());
    EXPECT_EQ(failure.hostBusy(), row.hostBusy);
    EXPECT_EQ(failure.hostChanged(), row.hostChanged);
    // A device that is not connected sets both this and hostChanged, so a caller can treat it as a
    // changed host or give the more exact reason.
    EXPECT_EQ(failure.notConnected(), row.notConnected);
    EXPECT_EQ(failure.listGate(), row.listGate);
    EXPECT_EQ(failure.releaseGate(), row.releaseGate);
    EXPECT_EQ(failure.attachmentProblem(), row.problem);
    EXPECT_EQ(failure.stoppedByNetwork(), row.network);
    EXPECT_FALSE(failure.replyRunning());
    // The lines add up over the rows, so the last one belongs to the row at hand.
    EXPECT_NE(lines().back().find("step=submit"), std::string::npos) << lines().back();
  }
  EXPECT_FALSE(repo->isLocked());
}

TEST_F(RunnerChatRepoThreads, CancellingTheHandOverReleasesTheLockAndResetsSending) {
  open(pageOf(1, 2, 0));
  std::atomic<bool> entered{false};
  execution->onSubmit = [&](const Submitted&) -> runner::RunnerCommandReceipt {
    entered = true;
    // Waits in virtual time that no one drives, so the send can end here by cancellation alone.
    platform::delay(24h);
    return receipt(3, 8);
  };
  auto sending = scope.async([&] { send(); });
  while (!entered.load()) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(repo->sending().value());
  sending.cancel();
  // The cancellation reaches the caller as such and is not turned into a ChatSendException. It is
  // no failure of the send either, so no line is recorded below.
  EXPECT_THROW(sending.await(), platform::CancellationError);
  EXPECT_FALSE(repo->sending().value());
  EXPECT_FALSE(repo->isLocked());
  EXPECT_TRUE(lines().empty());
}

TEST_F(RunnerChatRepoTest, AStalePageWhoseTurnStillRunsIsFollowedNotSubmittedAgain) {
  open(pageOf(1, 2, 0));
  // The page shown is at 7, and the newest one, at 8, has turn 2 running again. A second submit
  // would be refused for the running turn, so the send gives up after one attempt and follows turn
  // 2 instead.
  readable(withLatest(2, RunnerTurnStatus::GENERATING, 8));
  execution->onSubmit = [](const Submitted&) -> runner::RunnerCommandReceipt {
    throw RunnerClientException(RunnerClientFailure::CONFLICT);
  };
  const auto failure = sendFailure([&] { send(); });
  EXPECT_EQ(calls("submit"), std::vector<std::string>{submitCall(7, 3)});
  EXPECT_NE(lines().back().find("reason=runner_conflict"), std::string::npos) << lines().back();
  EXPECT_TRUE(failure.replyRunning());
  untilWatching();
  EXPECT_EQ(calls("progressUpdates"), std::vector<std::string>{"progressUpdates " + kConversation + " " + turnId(2)});
}

TEST_F(RunnerChatRepoTest, AStalePageIsSubmittedOnceMoreWithTheSameTurn) {
  open(pageOf(1, 2, 0));
  // Finished turns at revision 9: the conversation moved on, but nothing stands in the way of turn
  // 3.
  readable(pageOf(1, 2, 0, 9));
  int attempts = 0;
  execution->onSubmit = [&](const Submitted& s) -> runner::RunnerCommandReceipt {
    if (++attempts == 1) throw RunnerClientException(RunnerClientFailure::BUSY);
    // Attempt one goes out with revision 7 and is refused, the newest page is read, and attempt
    // two goes out with 9 and is receipted at 10. The turn id stays the same, so the host can tell
    // a repeat from a new message.
    return receipt(3, s.revision + 1);
  };
  send();
  EXPECT_EQ(calls("submit"), (std::vector<std::string>{submitCall(7, 3), submitCall(9, 3)}));
  EXPECT_EQ(shownIds().back(), "human-" + humanId(3));
}

// The same turn sent again (its message taken back by a stop while it was out, then sent once more
// unchanged) that the conversation holds after all is not stored twice: found on the page shown,
// or on the newest page read after the stale answer to its second submit. The send ends as sent.
TEST_F(RunnerChatRepoTest, ATurnSentAgainThatTheConversationHoldsIsNotStoredTwice) {
  struct Case {
    const char* name;
    bool shownHoldsIt;
    std::vector<std::string> submits;
  };
  const Case cases[] = {
      {"on the page shown", true, {}},
      {"on the newest page", false, {submitCall(7, 3)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new execution gives each case an empty call log. The repository keeps the execution it was
    // made with, so it has to be made again too.
    execution = std::make_shared<ScriptedExecution>();
    makeRepo(personal);
    open(c.shownHoldsIt ? pageOf(1, 3, 0) : pageOf(1, 2, 0));
    readable(pageOf(1, 3, 0, 9));
    // No submit can succeed here, so the send can end well only by finding its turn in the
    // conversation.
    execution->onSubmit = [](const Submitted&) -> runner::RunnerCommandReceipt {
      throw RunnerClientException(RunnerClientFailure::CONFLICT);
    };
    EXPECT_EQ(messageOfFailure([&] { send(); }), "no failure");
    EXPECT_EQ(calls("submit"), c.submits) << "the turn the conversation holds was submitted again";
    const auto rows = shownIds();
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "human-" + humanId(3)), 1);
    EXPECT_FALSE(repo->sending().value());
    EXPECT_FALSE(repo->isLocked());
  }
}

// A second stale answer is the send's failure: there is no third attempt.
TEST_F(RunnerChatRepoTest, ASecondStaleAnswerEndsTheSend) {
  open(pageOf(1, 2, 0));
  // Holds neither turn 3 nor a running reply, so nothing but the second conflict can end this
  // send. The submits go out at 7 and at 9.
  readable(pageOf(1, 2, 0, 9));
  execution->onSubmit = [](const Submitted&) -> runner::RunnerCommandReceipt {
    throw RunnerClientException(RunnerClientFailure::CONFLICT);
  };
  const auto failure = sendFailure([&] { send(); });
  EXPECT_EQ(calls("submit"), (std::vector<std::string>{submitCall(7, 3), submitCall(9, 3)}));
  EXPECT_FALSE(failure.replyRunning());
}

// --- review ---

class RunnerChatReviewTest : public RunnerChatRepoTest {
 protected:
  RunnerChatReviewTest() {
    // The base constructor has already made a repository for personal access. Reviews belong to
    // shared conversations, so it is replaced by one with a family before the page is opened.
    makeRepo({kAccount, "personal-space", kFamily});
    open(pageOf(1, 2, 0, 8));
  }

  // Turn 3's reply waiting for its author's review; only the author sees the draft.
  space::ConversationHistoryPage awaitingReview(const std::string& author,
                                                const std::optional<std::string>& draft = "Draft",
                                                bool heldBack = false) const {
    // Two finished turns give 4 messages, and the question of turn 3 makes 5, with no reply
    // message yet. The draft travels in the latest turn, and its hash is set only when there is a
    // draft.
    auto page = pageOf(1, 2, 0, 9);
    page.snapshot.messages.push_back(message(3, false, "question 3"));
    page.snapshot.messages.back().authorId = author;
    page.messageIds.push_back(humanId(3));
    page.snapshot.nextMessageOffset = page.totalMessages = 5;
    page.latestTurn = runner::RunnerTurnView{turnId(3), author, RunnerTurnStatus::AWAITING_REVIEW, 9, draft,
                                             draft ? std::optional(sha256Hex(*draft)) : std::nullopt, std::nullopt};
    page.latestTurn->draftHeldBack = heldBack;
    return page;
  }
  // Shows `page` and keeps it as the newest page; the review shown.
  SharedReplyReview reviewing(const space::ConversationHistoryPage& page) {
    projection->showRead(page);
    readable(page);
    // Reads the optional without a check, so `page` has to be one that makes the projection show a
    // review.
    return *projection->displayState().value().sharedReview;
  }
  space::ConversationHistoryPage publishedTurn3() const {
    auto page = pageOf(1, 3, 0, 10);
    return page;
  }
};

TEST_F(RunnerChatReviewTest, AReviewThatIsNotTheShownOneIsRefusedUnsent) {
  const auto review = reviewing(awaitingReview(kAccount));
  // Each change alters a single field of an otherwise matching review, so a comparison that left
  // one out would let its row through and send the review.
  const std::function<void(SharedReplyReview&)> changes[] = {
      [](SharedReplyReview& r) { r.text = "Other"; },        [](SharedReplyReview& r) { r.sha256.reset(); },
      [](SharedReplyReview& r) { r.revision = 10; },         [](SharedReplyReview& r) { r.turnId = turnId(2); },
      [](SharedReplyReview& r) { r.conversationId = "x"; },  [](SharedReplyReview& r) { r.contentExcluded = true; },
      [](SharedReplyReview& r) { r.sharing = !r.sharing; },  [](SharedReplyReview& r) { r.authorId = kMember; },
  };
  for (const auto& change : changes) {
    EXPECT_EQ(messageOfFailure([&] { repo->reviewSharedReply(review.copy(change), SharedReplyAction::ACCEPT); }),
              "Check failed.");
  }
  EXPECT_TRUE(calls("review").empty());
  // Refused by comparing with the review on display, before the newest page is read.
  EXPECT_EQ(historyReads(), 0u);
  EXPECT_FALSE(repo->isLocked());
}

TEST_F(RunnerChatReviewTest, AReviewReplacedByTheRefreshIsRefusedUnsent) {
  const auto review = reviewing(awaitingReview(kAccount));
  auto newer = awaitingReview(kAccount, "Another draft");
  // Both revisions are raised, as a page and its latest turn carry the same one here. The review
  // passed in still matches the display, so this gets past the first check and fails after the
  // refresh, with its own message.
  newer.snapshot.revision = newer.latestTurn->revision = 10;
  readable(newer);
  EXPECT_EQ(messageOfFailure([&] { repo->reviewSharedReply(review, SharedReplyAction::ACCEPT); }),
            "The review changed");
  EXPECT_TRUE(calls("review").empty());
}

TEST_F(RunnerChatReviewTest, AnExcludedReplyCanBeDeniedButNotAccepted) {
  const auto review = reviewing(awaitingReview(kAccount, "Draft", true));
  ASSERT_TRUE(review.contentExcluded);
  execution->onReview = [&](const runner::RunnerTurnView&, runner::RunnerPendingAction) { return receipt(3, 10); };
  // Accepting would publish text the author has not seen in full, so it is refused. Denying
  // publishes nothing and stays possible.
  EXPECT_EQ(messageOfFailure([&] { repo->reviewSharedReply(review, SharedReplyAction::ACCEPT); }),
            "The reply was not fully shown");
  EXPECT_TRUE(calls("review").empty());

  repo->reviewSharedReply(review, SharedReplyAction::DENY);
  EXPECT_EQ(calls("review"), std::vector<std::string>{"review " + kConversation + " " + turnId(3) + " 9 DENY"});
  // A denied reply publishes nothing, so no watch for a title is started.
  EXPECT_FALSE(repo->titleWatch()->job());
}

TEST_F(RunnerChatReviewTest, AnotherMembersTurnIsOnlyCancelled) {
  // The turn belongs to kMember and this device to kAccount, so no draft is visible here. Denying
  // is the author's decision and is refused; cancelling is open to other members.
  const auto review = reviewing(awaitingReview(kMember, std::nullopt));
  execution->onReview = [&](const runner::RunnerTurnView&, runner::RunnerPendingAction) { return receipt(3, 10); };
  EXPECT_EQ(messageOfFailure([&] { repo->reviewSharedReply(review, SharedReplyAction::DENY); }), "Check failed.");
  repo->reviewSharedReply(review, SharedReplyAction::CANCEL);
  EXPECT_EQ(calls("review"), std::vector<std::string>{"review " + kConversation + " " + turnId(3) + " 9 CANCEL"});
}

TEST_F(RunnerChatReviewTest, AnAcceptedReplyPublishedWithoutTitleIsWatchedForOne) {
  const auto review = reviewing(awaitingReview(kAccount));
  execution->onReview = [&](const runner::RunnerTurnView&, runner::RunnerPendingAction) {
    // The published page becomes readable during the call, so the read after the receipt finds
    // turn 3 finished, without a title.
    readable(publishedTurn3());
    auto r = receipt(3, 10);
    // The receipt carries the root record written by this review. It is noted once as an own
    // write, which the last check counts.
    r.rootRecordRevision = 12;
    return r;
  };
  repo->reviewSharedReply(review, SharedReplyAction::ACCEPT);
  EXPECT_EQ(calls("review"), std::vector<std::string>{"review " + kConversation + " " + turnId(3) + " 9 ACCEPT"});
  EXPECT_TRUE(repo->titleWatch()->job());
  std::lock_guard lock(callbacks);
  ASSERT_EQ(rootWrites.size(), 1u);
}

TEST_F(RunnerChatReviewTest, AReviewThatFailsBeforeItsReceiptRestoresTheJournaledCommand) {
  const auto review = reviewing(awaitingReview(kAccount));
  {
    std::lock_guard lock(execution->mutex);
    // The command is still journaled when the review fails, so the recovery offered names the same
    // action, ACCEPT, and the person can finish what was begun.
    execution->journal = journaled(runner::RunnerPendingAction::ACCEPT, kConversation, kCreatedAt);
  }
  execution->onReview = [](const runner::RunnerTurnView&, runner::RunnerPendingAction) -> runner::RunnerCommandReceipt {
    throw platform::IoError("connection reset");
  };
  // The caller gets the original failure unchanged; the recovery is shown beside it and does not
  // replace it.
  EXPECT_EQ(messageOfFailure([&] { repo->reviewSharedReply(review, SharedReplyAction::ACCEPT); }), "connection reset");
  ASSERT_TRUE(projection->commandRecovery().value());
  EXPECT_EQ(projection->commandRecovery().value()->action, ChatCommandAction::ACCEPT);
  EXPECT_FALSE(repo->isLocked());
}

// --- stop and retry ---

TEST_F(RunnerChatRepoThreads, OneStopRunsAtATime) {
  open(withLatest(3, RunnerTurnStatus::GENERATING, 8));
  readable(pageOf(1, 3, 0, 9));
  Gate gate;
  execution->onReview = [&](const runner::RunnerTurnView&, runner::RunnerPendingAction) {
    gate.pass();
    return receipt(3, 9);
  };
  repo->stopGeneration();
  gate.awaitEntered();
  const auto first = repo->stopJob();
  // The first stop is held inside its review call, so this one finds it running and starts
  // nothing: the job stays the same and one cancel goes out.
  repo->stopGeneration();
  EXPECT_EQ(repo->stopJob(), first);
  gate.open.set_value();
  first->join();
  EXPECT_EQ(calls("review").size(), 1u);
  EXPECT_EQ(historyReads(), 1u);

  // The turn ended: a later stop runs anew and sends nothing.
  repo->stopGeneration();
  EXPECT_NE(repo->stopJob(), first);
  repo->stopJob()->join();
  EXPECT_EQ(calls("review").size(), 1u);
  // Returns without a failure, as the turn has ended and the stop succeeded.
  repo->awaitReplyCompletion();
}

// A stop while the send is on its way has no turn to cancel yet: it is carried out on the turn the
// send submits, before any of its reply is followed, so the send returns with that turn cancelled.
TEST_F(RunnerChatRepoThreads, AStopWhileTheSendIsOnItsWayCancelsTheTurnItSubmits) {
  open(pageOf(1, 2, 0));
  readable(withLatest(3, RunnerTurnStatus::CANCELLED, 9));
  execution->onReview = [this](const runner::RunnerTurnView&, runner::RunnerPendingAction) { return receipt(3, 9); };
  Gate gate;
  // The host already has the message here, so the stop can no longer withdraw it and has to cancel
  // the turn.
  auto sending = sendHeldAtTheHost(gate);
  repo->stopGeneration();
  gate.open.set_value();
  sending.await();
  // The cancel carries revision 8, the one from the submit's receipt, not the 7 of the page shown
  // when the stop was asked.
  EXPECT_EQ(calls("review"), std::vector<std::string>{"review " + kConversation + " " + turnId(3) + " 8 CANCEL"});
  EXPECT_FALSE(repo->isReplyActive()) << "the stopped turn is still being answered";
  repo->awaitReplyCompletion();
  EXPECT_TRUE(calls("progressUpdates").empty()) << "the reply of the stopped turn was followed";
}

// Stopped while it was out, the same turn is sent again (its message given back, then sent once
// more unchanged) while the first send still waits at the host. Sending it again asks for its
// reply again: the stop was the first attempt's, so the turn the first send submits is answered
// and followed, and the second finds it there and stores nothing. A stop asked after the second
// send is that send's: the turn is cancelled. Rows: whether the person stops again.
class RunnerChatRepoSentAgainThreads : public RunnerChatRepoThreads, public ::testing::WithParamInterface<bool> {};

TEST_P(RunnerChatRepoSentAgainThreads, TheSameTurnSentAgainAfterAStopIsAnswered) {
  const bool stoppedAgain = GetParam();
  open(pageOf(1, 2, 0));
  // Used by the row that stops again, whose cancelled turn is read back after the review.
  readable(withLatest(3, RunnerTurnStatus::CANCELLED, 9));
  execution->onReview = [this](const runner::RunnerTurnView&, runner::RunnerPendingAction) { return receipt(3, 9); };
  Gate gate;
  auto first = sendHeldAtTheHost(gate);
  repo->stopGeneration();
  // Has to wait for the lock the first send holds. The loop below goes on only once it is queued,
  // so that a second stop surely comes after the second send.
  auto again = scope.async([this] { send(); });
  while (repo->waitingForLock() == 0) std::this_thread::sleep_for(1ms);
  if (stoppedAgain) repo->stopGeneration();
  gate.open.set_value();
  first.await();
  again.await();
  // Holds for both rows: the second send finds turn 3 stored by the first and submits nothing.
  EXPECT_EQ(calls("submit"), std::vector<std::string>{submitCall(7, 3)}) << "the turn was not stored once";
  const auto rows = shownIds();
  EXPECT_EQ(std::count(rows.begin(), rows.end(), "human-" + humanId(3)), 1);
  if (stoppedAgain) {
    EXPECT_EQ(calls("review"), std::vector<std::string>{"review " + kConversation + " " + turnId(3) + " 8 CANCEL"});
    EXPECT_FALSE(repo->isReplyActive());
    repo->awaitReplyCompletion();
    EXPECT_TRUE(calls("progressUpdates").empty()) << "the reply of the stopped turn was followed";
  } else {
    EXPECT_TRUE(calls("review").empty()) << "the turn sent again was cancelled by the stop before it";
    EXPECT_TRUE(repo->isReplyActive()) << "the turn sent again is not being answered";
    // The first stop has lost its effect, so the reply of turn 3 is followed like that of any
    // other sent turn.
    untilWatching();
    EXPECT_EQ(calls("progressUpdates"),
              std::vector<std::string>{"progressUpdates " + kConversation + " " + turnId(3)});
  }
  EXPECT_FALSE(repo->sending().value());
}

INSTANTIATE_TEST_SUITE_P(Stops, RunnerChatRepoSentAgainThreads, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "StoppedAgain" : "SentAgainOnly";
                         });

// A stop asked while the send has not yet handed its message to the network (here it waits for
// the reply before it to be read as finished) withdraws it: nothing is journaled or submitted,
// no turn is cancelled, and the message may go again as new.
TEST_F(RunnerChatRepoThreads, AStopBeforeTheMessageIsHandedToTheNetworkSubmitsNothing) {
  open(withLatest(2, RunnerTurnStatus::GENERATING, 7));
  // Marks the running reply of turn 2 as already shown. The send then reads the history to see it
  // finished instead of being refused at once for a running turn.
  projection->setShownReplyTurnId(turnId(2));
  readable(pageOf(1, 2, 0, 8));
  // Submit and review would both succeed if they were called, so the empty logs below show that
  // the stop withdrew the message in time.
  execution->onSubmit = [this](const Submitted&) { return receipt(3, 9); };
  execution->onReview = [this](const runner::RunnerTurnView&, runner::RunnerPendingAction) { return receipt(3, 10); };
  Gate gate;
  // Holds the send in that read, before its submit. Further reads pass once the gate is open. The
  // hook refers to a local gate, so it is removed at the end of the test.
  history->beforeRead = [&gate] { gate.pass(); };
  auto sending = scope.async([this] {
    try {
      send();
    } catch (const ChatSendException& failure) {
      // The three answers keep apart a message that may go again as new, one whose fate is
      // unknown, and one that was sent.
      return failure.canRetryAsNew() ? "not sent" : "in doubt";
    }
    return "sent";
  });
  gate.awaitEntered();
  repo->stopGeneration();
  gate.open.set_value();
  driveClock(*timer, [&] { return sending.isCompleted(); });
  // Made a std::string so that the text is compared and not the pointers.
  EXPECT_EQ(std::string(sending.await()), "not sent");
  EXPECT_TRUE(calls("submit").empty()) << "a message stopped before it went out was stored";
  EXPECT_TRUE(calls("review").empty());
  EXPECT_FALSE(repo->sending().value());
  EXPECT_FALSE(repo->isLocked());
  history->beforeRead = nullptr;
}

TEST_F(RunnerChatRepoThreads, AFailedStopMakesTheCompletionWaitFail) {
  open(withLatest(3, RunnerTurnStatus::GENERATING, 8));
  execution->onReview = [](const runner::RunnerTurnView&, runner::RunnerPendingAction) -> runner::RunnerCommandReceipt {
    throw platform::IoError("connection reset");
  };
  repo->stopGeneration();
  // Joining waits for the stop but does not bring its failure here; that comes out of
  // awaitReplyCompletion below.
  repo->stopJob()->join();
  // The turn ends as far as the stream goes; the failed stop still stands.
  projection->showRead(pageOf(1, 3, 0, 9));
  // The connection error is not repeated. The waiting caller learns that the state could not be
  // refreshed, the callback has been told once, and the reads still remember that a refresh is
  // due.
  EXPECT_EQ(messageOfFailure([&] { repo->awaitReplyCompletion(); }), "Conversation refresh failed");
  EXPECT_EQ(refreshFailed.load(), 1);
  EXPECT_TRUE(reads->refreshNeeded());
}

TEST_F(RunnerChatRepoTest, ACancelAnsweredWithConflictIsSentOnceMoreWhileTheTurnRuns) {
  open(withLatest(3, RunnerTurnStatus::GENERATING, 8));
  readable(withLatest(3, RunnerTurnStatus::GENERATING, 9));
  int attempts = 0;
  execution->onReview = [&](const runner::RunnerTurnView&, runner::RunnerPendingAction) -> runner::RunnerCommandReceipt {
    // The first cancel goes out with revision 8 and meets a conflict. The newest page, at 9, still
    // has the turn running, so the cancel is sent again with 9. Had the turn ended, there would be
    // nothing left to cancel.
    if (++attempts == 1) throw RunnerClientException(RunnerClientFailure::CONFLICT);
    return receipt(3, 10);
  };
  // Leaving for another conversation is no reason to cancel: the reply goes on at the host. Only
  // the manual stop below sends one.
  repo->interruptGeneration(model::GenerationFinishReason::CONVERSATION_SWITCH);
  EXPECT_TRUE(calls("review").empty());
  repo->interruptGeneration(model::GenerationFinishReason::MANUAL_STOP);
  EXPECT_EQ(calls("review"), (std::vector<std::string>{"review " + kConversation + " " + turnId(3) + " 8 CANCEL",
                                                       "review " + kConversation + " " + turnId(3) + " 9 CANCEL"}));
}

TEST_F(RunnerChatRepoTest, ARetryOfAReplyThatDidNotFailIsIgnored) {
  open(pageOf(1, 2, 0));
  // Scripted to succeed, so a retry sent by mistake would show in the call log. Turn 2 ended well
  // and turn 1 is not the latest, so neither is sent.
  execution->onRetry = [&](const std::string&, std::int64_t) { return receipt(2, 8); };
  repo->retryGeneration("agent-" + replyId(2));
  repo->retryGeneration("agent-" + replyId(1));
  EXPECT_TRUE(calls("retry").empty());
}

TEST_F(RunnerChatRepoTest, ARetryOfTheFailedTurnIsShownAtOnce) {
  open(withLatest(2, RunnerTurnStatus::FAILED));
  execution->onRetry = [&](const std::string&, std::int64_t) { return receipt(2, 8); };
  // Only the failed turn's reply row is retried.
  repo->retryGeneration("human-" + humanId(2));
  EXPECT_TRUE(calls("retry").empty());
  repo->retryGeneration("agent-" + replyId(2));
  EXPECT_EQ(calls("retry"), std::vector<std::string>{"retry " + kConversation + " " + turnId(2) + " 7"});
  // No newer page was made readable, so this status comes from the receipt: the turn is shown as
  // running before the history has it.
  EXPECT_EQ(projection->lastPage().value()->latestTurn->status, RunnerTurnStatus::GENERATING);
  untilWatching();
}

TEST_F(RunnerChatRepoTest, ARetryRefusedByAnUnconnectedDeviceMayBeSentAsNew) {
  open(withLatest(2, RunnerTurnStatus::FAILED));
  // The failure comes before the host has taken anything, so a retry reports it with the same
  // fields as a send.
  execution->onRetry = [](const std::string&, std::int64_t) -> runner::RunnerCommandReceipt {
    throw family::RunnerNotConnectedException();
  };
  const auto failure = sendFailure([&] { repo->retryGeneration("agent-" + replyId(2)); });
  EXPECT_TRUE(failure.canRetryAsNew());
  EXPECT_TRUE(failure.hostChanged());
  EXPECT_TRUE(failure.notConnected());
  EXPECT_NE(lines().back().find("step=submit"), std::string::npos);
}

TEST_F(RunnerChatRepoTest, ARetryReceiptForAnotherTurnOnlyOffersARefresh) {
  open(withLatest(2, RunnerTurnStatus::FAILED));
  execution->onRetry = [&](const std::string&, std::int64_t) { return receipt(5, 8); };
  // Returns normally, unlike a send whose receipt names another turn. The person learns of it
  // through the refresh that is offered.
  repo->retryGeneration("agent-" + replyId(2));
  ASSERT_TRUE(projection->commandRecovery().value());
  EXPECT_EQ(projection->commandRecovery().value()->action, ChatCommandAction::REFRESH);
}

TEST_F(RunnerChatRepoTest, ClearingTheReturnedDraftNeedsItsText) {
  open(pageOf(1, 2, 0));
  projection->returnDraft("kept text");
  EXPECT_TRUE(repo->holdsReturnedDraft());
  // The caller says which text it has taken over. If another draft stands there, it is kept, so
  // that a late clear cannot remove text the caller has not seen.
  EXPECT_FALSE(repo->clearReturnedDraft("other text"));
  EXPECT_EQ(projection->displayState().value().returnedDraft, "kept text");
  EXPECT_TRUE(repo->clearReturnedDraft("kept text"));
  EXPECT_FALSE(projection->displayState().value().returnedDraft);
  EXPECT_FALSE(repo->holdsReturnedDraft());
}

// --- conversation commands ---

TEST_F(RunnerChatRepoTest, RunnerCallsThatRunOutOfTimeAnswerNothing) {
  open(pageOf(1, 2, 0));
  // Waits without a timer of its own, so that the clock moves only for the time limit.
  const auto slow = [never = std::make_shared<platform::CompletableDeferred<void>>()] { never->await(); };
  execution->onTurnTrace = [&] {
    slow();
    return runner::Json::object();
  };
  execution->onRetitle = [&] {
    slow();
    return std::string("Late title");
  };
  execution->onPrepare = slow;
  // Virtual milliseconds until the call returned, read in the task itself.
  const auto elapsed = [&](auto call) {
    const auto start = millisOf(*timer);
    std::int64_t end = 0;
    // The end is noted inside the task, so steps the clock makes after the call returned do not
    // count.
    inTask(
        [&] {
          call();
          end = millisOf(*timer);
        },
        500ms);
    return end - start;
  };
  // Starts with a text, so an empty optional afterwards must have come from the call.
  std::optional<std::string> answer = "unset";
  const auto traced = elapsed([&] { answer = repo->turnTrace(kConversation, "agent-" + replyId(2)); });
  EXPECT_FALSE(answer);
  EXPECT_GE(traced, 15'000);
  EXPECT_LT(traced, 16'000);

  answer = "unset";
  const auto retitled = elapsed([&] { answer = repo->retitle(kConversation); });
  EXPECT_FALSE(answer);
  EXPECT_GE(retitled, 35'000);
  EXPECT_LT(retitled, 36'000);

  const auto prepared = elapsed([&] { repo->prepare(kConversation); });
  EXPECT_GE(prepared, 10'000);
  EXPECT_LT(prepared, 11'000);

  std::lock_guard lock(callbacks);
  // The title arrives in neither the saved titles nor the page: running out of time drops the
  // answer instead of applying it late.
  EXPECT_TRUE(titles.empty());
  EXPECT_EQ(projection->lastPage().value()->title, std::nullopt);
}

TEST_F(RunnerChatRepoTest, TurnTraceAsksOnlyForAReplyOfTheShownPage) {
  open(pageOf(1, 2, 0));
  execution->onTurnTrace = [] { return runner::Json{{"steps", 2}}; };
  // A question's row, a reply that is not on the page and a conversation that is not open have no
  // turn to ask about, so these return nothing without a runner call.
  EXPECT_FALSE(repo->turnTrace(kConversation, "human-" + humanId(2)));
  EXPECT_FALSE(repo->turnTrace(kConversation, "agent-" + replyId(7)));
  EXPECT_FALSE(repo->turnTrace("another-conversation", "agent-" + replyId(2)));
  EXPECT_TRUE(calls("turnTrace").empty());
  // The reply row is mapped to its turn, here reply 1 to turn 1, and the trace comes back as
  // compact JSON text.
  EXPECT_EQ(repo->turnTrace(kConversation, "agent-" + replyId(1)), R"({"steps":2})");
  EXPECT_EQ(calls("turnTrace"), std::vector<std::string>{"turnTrace " + kConversation + " " + turnId(1)});
}

TEST_F(RunnerChatRepoTest, PrepareWaitsForTheRunningReplyOfItsConversationOnly) {
  open(withLatest(2, RunnerTurnStatus::GENERATING));
  ASSERT_TRUE(repo->isReplyActive());
  // Returns without asking the runner while this conversation's reply is running. The other
  // conversation has no reply in the way, so its prepare goes out at once.
  repo->prepare(kConversation);
  EXPECT_TRUE(calls("prepare").empty());
  repo->prepare("another-conversation");
  EXPECT_EQ(calls("prepare"), std::vector<std::string>{"prepare another-conversation"});
}

TEST_F(RunnerChatRepoTest, MovingAnotherConversationReadsNothing) {
  open(pageOf(1, 2, 0));
  readable(pageOf(1, 2, 0, 9));
  execution->onMove = [] { return std::int64_t{12}; };
  // The move is sent for either conversation, but only the open one has a page on display that
  // must be read again.
  repo->moveToFamily("another-conversation");
  EXPECT_EQ(historyReads(), 0u);
  repo->moveToFamily(kConversation);
  EXPECT_EQ(historyReads(), 1u);
  EXPECT_EQ(calls("moveToFamily").size(), 2u);
}

// The runner moved the chat but its reply was lost on the way back: the chat read again is the
// family's, so the move stands; a chat still personal keeps the failure.
TEST_F(RunnerChatRepoTest, AMoveWhoseReplyWasLostStandsWhenTheChatIsTheFamilysNow) {
  open(pageOf(1, 2, 0));
  execution->onMove = []() -> std::int64_t { throw platform::IoError("the reply was lost"); };
  // Still a personal page, so the read after the failure gives no sign that the move happened and
  // the error goes out.
  readable(pageOf(1, 2, 0, 9));
  EXPECT_THROW(repo->moveToFamily(kConversation), platform::IoError);

  auto moved = pageOf(1, 2, 0, 10);
  // With the audience now a family, the same lost reply counts as success. The runner is called
  // once per move, two calls in all: the outcome is settled by reading, not by sending the move
  // again.
  moved.snapshot.audience = runner::RunnerAudience{runner::RunnerAudienceFamily{"family-1"}};
  readable(moved);
  EXPECT_NO_THROW(repo->moveToFamily(kConversation));
  EXPECT_EQ(calls("moveToFamily").size(), 2u);
}

}  // namespace
}  // namespace vorla::chat::testing::runner_chat_repo_test
