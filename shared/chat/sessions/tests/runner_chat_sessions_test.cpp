// The concurrent chat repository over real runner chat repositories, each made by the test
// chat-session factory: the factory's refusals and owner check, and one message answered from
// the proven stream without reading the history again.
#include <gtest/gtest.h>

#include <future>

#include "shared/chat/sessions/concurrent_chat_repo.hpp"
#include "shared/chat/sessions/tests/chat_fixture.hpp"
#include "shared/chat/sessions/tests/runner_chat_sessions.hpp"
#include "shared/chat/tests/runner_chat_collaborators_fixture.hpp"

namespace vorla::chat::testing::runner_chat_sessions_test {
namespace {

using runner::RunnerTurnStatus;
using runner::reply_event::TextDelta;

// Runs the concurrent repository over the real session factory, with a scripted execution and
// in-memory inputs in place of the outside services. The `callbacks` mutex guards signedIn and
// deviceKeys, because the factory's callbacks may run on other threads than the test's.
class RunnerChatSessionsTest : public ProjectionFixture {
 protected:
  RunnerChatSessionsTest() {
    inputs.accessState = accessState.asStateStream();
    inputs.sessionAccess = [this] { return personal; };
    inputs.signedInUser = [this] {
      std::lock_guard lock(callbacks);
      return signedIn;
    };
    // Each session's scope is a child of this one, so cancelling it at teardown reaches the work
    // of all sessions.
    inputs.parent = graph;
    // The sessions share one scripted execution. Each one made adds its device key to the list,
    // which lets a test see whether the factory got as far as asking for an execution.
    inputs.execution = [this](const space::ConversationHistoryAccess&, const std::string& deviceKeyId,
                              std::function<bool()>) {
      std::lock_guard lock(callbacks);
      deviceKeys.push_back(deviceKeyId);
      return execution;
    };
    // Leaves out the execution, access, owner check and scope: openRunnerChatSession fills those
    // four after this returns.
    inputs.repo = [this](const space::ConversationHistoryAccess&) {
      RunnerChatRepo::Collaborators c;
      c.history = openingHistory;
      c.cryptoBox = crypto;
      c.knownName = [](const std::string&) { return std::optional<std::string>("Grace"); };
      c.onRefreshFailed = [] {};
      c.onPageShown = [](const runner::RunnerSnapshot&) {};
      c.errorReporting = reporting;
      c.onTitleSaved = [](const std::string&, const std::string&) {};
      c.personalAccessRevoked = [] { return false; };
      c.noteOwnWrite = [](const space::OwnRootWrite&) {};
      c.onActivity = [](const std::string&, std::int64_t, const std::optional<runner::RunnerTurnView>&) {};
      c.isForeground = [] { return true; };
      c.knownCapability = [](const std::string&) -> std::optional<model::ToolCapability> { return std::nullopt; };
      c.clock = clock;
      return c;
    };
  }
  ~RunnerChatSessionsTest() override {
    // The repository goes first, then the remaining work is cancelled and waited for. All of this
    // happens before any member is destroyed, since the callbacks capture `this` and use the
    // members.
    chat.reset();
    graph.cancel();
    graph.join();
  }

  // One text per row, as "id: text", so a single comparison checks both.
  std::vector<std::string> rowTexts() const {
    std::vector<std::string> texts;
    for (const auto& row : chat->messages().value()) texts.push_back(row.id + ": " + row.text);
    return texts;
  }

  // Kept as one object because the owner check compares pointers: setting this very pointer again
  // restores the same owner, while an equal copy does not.
  const AccessStatePtr ready = std::make_shared<const model::AccountAccessState>(
      model::account_access::SpaceReady{kAccount, "device-key-1", "personal-space"});
  platform::MutableStateStream<AccessStatePtr> accessState{ready};
  std::optional<std::string> signedIn = kAccount;
  std::vector<std::string> deviceKeys;
  std::shared_ptr<platform::VirtualClock> timer = std::make_shared<platform::VirtualClock>();
  platform::Scope graph = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, timer);
  std::shared_ptr<ScriptedExecution> execution = std::make_shared<ScriptedExecution>();
  std::shared_ptr<OpeningHistory> openingHistory = std::make_shared<OpeningHistory>(history);
  std::shared_ptr<CountingErrorReporting> reporting = std::make_shared<CountingErrorReporting>();
  RunnerChatSessionInputs inputs;
  // `inputs` is still empty when this is built; the constructor's body fills it. That works
  // because the factory lambda reads it through `this` only when a session is needed.
  std::unique_ptr<ConcurrentChatRepo> chat = std::make_unique<ConcurrentChatRepo>(ConcurrentChatRepo::Collaborators{
      .sessionFactory = [this] { return openRunnerChatSession(inputs); },
      .accessState = accessState.asStateStream(),
      .repoScope = platform::Scope::create(),
      .maxIdleSessions = 4,
      .messageIdFor =
          [this](const std::string& conversationId, const std::string& turn) {
            // Gives the user's message the id under which its row is expected both right after the
            // send and after the reply has ended.
            return "human-" + projection->messageId(conversationId, turn, false);
          },
      .awaitUnlock = [] {},
      .canReadHistory = platform::flowOf<bool>({true}),
      .readUnreadHistory = [](const std::string&) -> UnreadHistory { return unread_history::Offline{}; },
      .errorReporting = reporting});
};

// The send and the streamed reply run on several threads.
class RunnerChatSessionsThreads : public RunnerChatSessionsTest {};

TEST_F(RunnerChatSessionsTest, TheFactoryRefusesALockedAccountAndAChangedOwner) {
  accessState.set(std::make_shared<const model::AccountAccessState>(
      model::account_access::Unavailable{model::AccountAccessUnavailableReason{}}));
  // EXPECT_THROW checks only the type, so the inner handler checks the message and throws the
  // error on.
  EXPECT_THROW(
      {
        try {
          openRunnerChatSession(inputs);
        } catch (const platform::IllegalArgumentError& error) {
          EXPECT_EQ(platform::messageOf(error), "Unlock your account first");
          throw;
        }
      },
      platform::IllegalArgumentError);

  accessState.set(ready);
  {
    std::lock_guard lock(callbacks);
    // The account is ready again, but the sign-in session belongs to someone else, so the owner
    // check already fails inside the factory.
    signedIn = "someone-else";
  }
  EXPECT_THROW(openRunnerChatSession(inputs), platform::CancellationError);
  // Both refusals came before an execution was asked for.
  EXPECT_TRUE(deviceKeys.empty());

  {
    std::lock_guard lock(callbacks);
    signedIn = kAccount;
  }
  const auto session = openRunnerChatSession(inputs);
  EXPECT_EQ(deviceKeys, std::vector<std::string>{"device-key-1"});
  // An equal but new access value is a new owner.
  accessState.set(std::make_shared<const model::AccountAccessState>(*ready));
  try {
    // The open session reports the lost owner as an illegal state, while the factory above reports
    // it as a cancellation, with the same message.
    session->repo()->refreshAfterForeground();
    ADD_FAILURE() << "no failure";
  } catch (const platform::IllegalStateError& error) {
    EXPECT_EQ(platform::messageOf(error), "Conversation owner changed");
  }
  // The test opened this session itself, outside `chat`, so nothing else closes it.
  session->close();
}

TEST_F(RunnerChatSessionsThreads, AMessageIsAnsweredFromTheProvenStreamWithoutReadingTheHistory) {
  {
    std::lock_guard lock(openingHistory->mutex);
    openingHistory->created = pageOf(1, 2, 0);
  }
  // The new turn is the third. Its receipt carries 8, as do the readings while it generates; the
  // published reading carries 9.
  execution->onSubmit = [this](const ScriptedExecution::Submitted& sent) {
    EXPECT_EQ(sent.text, "Hello");
    return receipt(3, 8);
  };
  std::promise<void> replyMayStream;
  // The pass is stored as a copyable callback, and a shared_future can be copied into it where the
  // promise and a plain future cannot.
  std::shared_future<void> streams = replyMayStream.get_future().share();
  {
    std::lock_guard lock(execution->mutex);
    execution->passes.push_back([this, streams](const platform::Flow<runner::RunnerProgress>::Emit& emit,
                                                const ScriptedExecution::TitleCallback&) {
      // Holds back the whole reply until the test has looked at the user's row; otherwise the
      // check of the last row would race with the stream.
      streams.wait();
      emit(reading(3, RunnerTurnStatus::GENERATING, 8, preview(1, std::nullopt, {TextDelta{"Hello, "}})));
      // The two parts join to "Hello, world", the same text the completion below carries.
      emit(reading(3, RunnerTurnStatus::GENERATING, 8, preview(2, 1, {TextDelta{"world"}})));
      auto ended = reading(3, RunnerTurnStatus::PUBLISHED, 9);
      ended.completion = completion("Hello, world", 2);
      emit(ended);
    });
  }

  chat->connect(kConversation);
  // Two turns on the opening page, each with the user's row and the reply's.
  EXPECT_EQ(rowTexts().size(), 4u);
  // The turn id is chosen by the test, so the ids of both new rows can be computed with humanId(3)
  // and replyId(3).
  chat->sendToConversation(kConversation, "Hello", {}, {}, {}, turnId(3), {}, std::nullopt);
  // The user's row is shown at once, before any part of the reply.
  auto texts = rowTexts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), "human-" + humanId(3) + ": Hello");
  EXPECT_TRUE(chat->isReplyActive());

  // From here the stream runs. Should an assertion above end the test early, the promise's
  // destruction also ends the wait in the pass.
  replyMayStream.set_value();
  const auto session = chat->currentSession();
  ASSERT_TRUE(session);
  // The factory makes no other kind of repository, so the cast holds. The reference stays valid
  // while `session` keeps its repository alive.
  const auto& repo = static_cast<RunnerChatRepo&>(*session->repo());
  // Timers move only with the virtual clock, so it is driven until the page shows the published
  // turn. There may be no page yet, hence the check before its turn is read.
  driveClock(*timer, [&] {
    const auto page = repo.projection()->lastPage().value();
    return page && page->latestTurn->status == RunnerTurnStatus::PUBLISHED;
  });
  // A published page does not yet mean that the session is done with the reply, and isReplyActive
  // is checked below.
  session->awaitReplyCompletion();
  texts = rowTexts();
  // Stops here with fewer than two rows, because size() - 2 is unsigned and would wrap round to a
  // huge index.
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[texts.size() - 2], "human-" + humanId(3) + ": Hello");
  EXPECT_EQ(texts.back(), "agent-" + replyId(3) + ": Hello, world");
  EXPECT_FALSE(chat->isReplyActive());
  // The committed page is the runner's revision after the turn, made from the stream.
  EXPECT_EQ(repo.projection()->lastPage().value()->snapshot.revision, 9);
  std::lock_guard lock(history->mutex);
  EXPECT_TRUE(history->reads.empty());
}

}  // namespace
}  // namespace vorla::chat::testing::runner_chat_sessions_test
