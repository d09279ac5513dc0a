// A reply followed through the local runner: the real client, journal and execution, a
// history that builds its pages from the runner's snapshot, the real projection, reads and
// device answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/async/scope.hpp"
#include "shared/chat/runner/command_redelivery.hpp"
#include "shared/chat/runner/reply_observer.hpp"
#include "shared/chat/tests/local_runner_chat_fixture.hpp"
#include "shared/lumar/tests/recording_error_reporting.hpp"

namespace vorla::localservices::reply_observer_runner_test {
namespace {

const std::string kRequest = "5d1e2f3a-4b5c-4d6e-8f70-81a2b3c4d5e6";

// Grants permission and reports one fixed place, so a request for the device's location can be
// answered without a real location service.
class HereLocation final : public services::ILocationService {
 public:
  services::LocationAuthorization authorization() override { return services::LocationAuthorization::GRANTED; }
  services::LocationResult currentPlace() override {
    return services::location_result::Place{{38.7223, -9.1393, "Lisbon", "Lisboa", "Rua Augusta", "PT"}, std::nullopt};
  }
  services::LocationResult resolvePlace(const std::string&) override {
    return services::location_result::Unavailable{"unused"};
  }
};

// Pages read from the runner's snapshot of the conversation; recorded pages kept.
class SnapshotHistory final : public space::IConversationHistory {
 public:
  // The id function is not a constructor argument, because it needs the projection, which is
  // itself built from this history. It has to be set before a page with messages is asked for;
  // calling an empty function would throw.
  SnapshotHistory(std::shared_ptr<runner::RunnerClient> client, space::ConversationHistoryAccess access)
      : client(std::move(client)), access(std::move(access)) {}

  space::ConversationListing listConversations() override { return {}; }
  std::vector<space::ListedConversation> listConversations(const space::ConversationHistoryAccess&, const std::string&,
                                                           const std::vector<std::string>&) override {
    return {};
  }
  // The requested offset is ignored: each call takes a fresh snapshot from the runner, so the page
  // reflects what has been committed by then.
  space::ConversationHistoryPage page(const std::string& conversationId, std::optional<std::int32_t>) override {
    space::ConversationHistoryPage page;
    page.access = access;
    page.snapshot = client->snapshot(conversationId, 0);
    // Ids are pushed in the order of the messages, since the page pairs the two lists by index.
    for (const auto& message : page.snapshot.messages) page.messageIds.push_back(messageId(message.turnId, message.assistant));
    page.totalMessages = page.snapshot.nextMessageOffset;
    // A conversation just created has no turns, and its page then has no latest turn. Otherwise
    // the last listed turn is taken as the latest.
    if (!page.snapshot.turns.empty()) {
      const auto& latest = page.snapshot.turns.back();
      page.latestTurn = runner::RunnerTurnView{latest.id, latest.authorId, latest.status, latest.revision};
    }
    return page;
  }
  void record(const space::ConversationHistoryPage& page) override {
    // Pages are recorded from the watch's tasks while the test thread reads the list, so both
    // sides take this mutex.
    std::lock_guard lock(mutex);
    recorded.push_back(page);
  }

  std::shared_ptr<runner::RunnerClient> client;
  space::ConversationHistoryAccess access;
  std::function<std::string(const std::string& turnId, bool reply)> messageId;
  std::mutex mutex;
  std::vector<space::ConversationHistoryPage> recorded;
};

class ReplyObserverRunnerTest : public LocalRunnerChatFixture {
 protected:
  ReplyObserverRunnerTest() {
    // Reads the projection's current conversation at each call and dereferences it, so a
    // conversation must have been set by then. Capturing the fixture is fine because the fixture
    // holds the history as a member.
    history->messageId = [this](const std::string& turnId, bool reply) {
      return projection->messageId(*projection->currentConversationId().value(), turnId, reply);
    };
  }
  ~ReplyObserverRunnerTest() override {
    // Tasks in the scope use the observer, the projection and other members by reference.
    // Cancelling and joining here, in the body, ends them while all members still exist; the
    // members are destroyed only after the body.
    scope.cancel();
    scope.join();
  }

  // A new personal conversation, opened.
  runner::RunnerCommandCreated openConversation() {
    const auto created = journal->create(identity(), runner::RunnerConversationScope::PERSONAL);
    // Throws when the journal answered with another outcome, so a test stops here instead of going
    // on without a conversation.
    const auto conversation = std::get<runner::RunnerCommandCreated>(created);
    // Set before the page is shown, because the ids of a page's messages are derived from the
    // current conversation.
    projection->setCurrentConversationId(conversation.conversationId);
    projection->showOpened(history->page(conversation.conversationId, std::nullopt), 0);
    return conversation;
  }

  // Submits through the redelivery in a task, as the repository's send does.
  runner::RunnerCommandReceipt send(const runner::RunnerCommandCreated& conversation, const std::string& text) {
    // Drawn once, outside the delivered call, so that a repeated run of that call would name the
    // same turn and not start a second one.
    const std::string turn = platform::randomUuidV4();
    // Capturing by reference is sound here: the await below does not return until the task is
    // done, so the locals outlive it.
    return scope
        .async([&] {
          return redelivery.deliveringThroughLostConnection(conversation.conversationId, [&] {
            return execution->submit(conversation.conversationId, conversation.revision, text, turn, {}, {}, {},
                                     std::nullopt, {});
          });
        })
        .await();
  }

  // Shows the sent turn, watches its reply and waits (30 s at most) for the watch to end.
  void follow(const runner::RunnerCommandReceipt& receipt, const std::string& text) {
    // The submitted turn has to be on show before observing, since the observer watches the
    // projection's latest turn and starts nothing when that turn is already finished.
    projection->showSubmitted(receipt, text, {}, {});
    observer.observeReply(true);
    const auto watch = observer.watch();
    // A failed assertion leaves this helper only, not the test that called it; the test goes on
    // with its own checks.
    ASSERT_TRUE(watch);
    const bool ended =
        scope
            .async([&] {
              // An empty result means the time ran out. Waiting on the watch with a limit turns a
              // reply that is never committed into a failed check in place of a hanging test.
              return platform::withTimeoutOrNull(std::chrono::seconds(30), [&] { watch->join(); }).has_value();
            })
            .await();
    ASSERT_TRUE(ended);
    // Having ended is not enough, as a cancelled or failed watch has ended as well.
    EXPECT_TRUE(watch->isCompletedNormally());
    // Collects the runner's requests in order, to be printed when an error was reported, so that
    // the failure shows which request led to it.
    std::string trail;
    for (const auto& entry : runner.log()) trail += entry.path + " " + entry.operation + " " + entry.outcome + "\n";
    EXPECT_TRUE(errors->captured().empty()) << ::testing::PrintToString(errors->reports()) << trail;
    EXPECT_EQ(refreshFailed.load(), 0);
    const auto last = projection->lastPage().value();
    ASSERT_TRUE(last && last->latestTurn);
    EXPECT_EQ(last->latestTurn->status, runner::RunnerTurnStatus::PUBLISHED);
  }

  std::atomic<bool> current{true};
  space::ConversationHistoryAccess access{kAccount, "personal-space", kFamily};
  chat::SessionOwnership ownership{[this] { return current.load(); }};
  // Shares a pointer to the member without owning it: the control block is empty, so nothing is
  // deleted when the last copy goes. No copy may be used after the fixture is gone.
  std::shared_ptr<const chat::SessionOwnership> owner{std::shared_ptr<void>(), &ownership};
  // The members from here on are built from one another in the order of declaration. Moving one
  // above something it takes would hand it an uninitialized value.
  std::shared_ptr<chat::RunnerChatExecution> execution = std::make_shared<chat::RunnerChatExecution>(
      chat::RunnerChatExecution::Collaborators{.client = client,
                                               .journal = journal,
                                               .access = access,
                                               .deviceKeyId = device.keyId(),
                                               .connectionIdentity = [this] { return std::optional(identity()); },
                                               .adopt = [](family::RunnerAdoptionTrigger) { return false; },
                                               .isCurrent = [this] { return current.load(); }});
  std::shared_ptr<SnapshotHistory> history = std::make_shared<SnapshotHistory>(client, access);
  platform::Scope scope = platform::Scope::create();
  std::shared_ptr<lumar::testing::RecordingErrorReporting> errors =
      std::make_shared<lumar::testing::RecordingErrorReporting>();
  std::mutex titlesMutex;
  std::vector<std::string> titles;
  std::shared_ptr<chat::RunnerChatRows> chatRows = std::make_shared<chat::RunnerChatRows>(
      access, crypto, [](const std::string&) { return std::optional<std::string>("Grace"); },
      [](const std::string&) -> std::optional<model::ToolCapability> { return std::nullopt; });
  std::shared_ptr<chat::ReplyFeedback> feedback = std::make_shared<chat::ReplyFeedback>(history, access, ownership.check());
  std::shared_ptr<chat::ConversationProjection> projection =
      std::make_shared<chat::ConversationProjection>(chat::ConversationProjection::Collaborators{
          .access = access,
          .cryptoBox = crypto,
          .history = history,
          .chatRows = chatRows,
          .feedback = feedback,
          .ownerChanged = ownership.ownerChanged(),
          .requireOwner = ownership.check(),
          .onTitleSaved =
              [this](const std::string&, const std::string& title) {
                // The title callback can run on a watch task, hence the lock shared with the
                // test's own look at the list.
                std::lock_guard lock(titlesMutex);
                titles.push_back(title);
              },
              // No `onPageShown` nor `onActivity`: the test follows the titles only.
      });
  std::shared_ptr<chat::ConversationReads> reads =
      std::make_shared<chat::ConversationReads>(history, access, projection, ownership.check());
  // Read through the lambda below at each call, so a change made by a test after construction
  // would still be seen.
  model::VorlaSettings deviceSettings;
  std::shared_ptr<runner::RunnerDeviceTools> tools = std::make_shared<runner::RunnerDeviceTools>(
      [this] { return deviceSettings; }, std::make_shared<HereLocation>(), platform::systemTimerClock(),
      runner::RunnerDeviceTools::DEFAULT_BUDGET, platform::Dispatchers::defaultDispatcher());
  std::shared_ptr<chat::DeviceRequestAnswers> deviceAnswers =
      std::make_shared<chat::DeviceRequestAnswers>(tools, access, execution, scope, errors);
  std::shared_ptr<chat::OwnRootWrites> ownRootWrites =
      std::make_shared<chat::OwnRootWrites>(access, [](const space::OwnRootWrite&) {});
  std::atomic<int> refreshFailed{0};
  // The collaborators are given by position, so their order must match the struct. The refresh
  // callback just counts, which lets a test require that it was not called.
  chat::ReplyObserver observer{chat::ReplyObserver::Collaborators{
      scope, execution, access, history, owner, projection, reads, nullptr, deviceAnswers, ownRootWrites, errors,
      [this] { ++refreshFailed; }, [] { return false; }, [] { return true; },
      [](const chat::SharedReplyReview&, chat::SharedReplyAction) {}}};
  chat::CommandRedelivery redelivery{execution, ownership.check()};
};

TEST_F(ReplyObserverRunnerTest, ARedeliveredSubmitIsFollowedToItsCommittedPage) {
  // Previews of text only: the projection closes a proven reply with its own result event.
  ScriptedReply script;
  // Split in two so that the text on screen has to be assembled from more than one preview.
  script.events = {runner::reply_event::TextDelta{"You are "}, runner::reply_event::TextDelta{"in Lisbon."}};
  script.title = "Where Ada is";
  runner.scriptReply(script);
  const auto conversation = openConversation();

  // The first submit loses its connection; the journaled command is delivered again.
  runner.fault("submit", RunnerFault{.errorCode = "storage_unavailable", .times = 1});
  const auto receipt = send(conversation, "Where am I?");
  // Once a receipt is back the journal must hold no pending command for the conversation, or it
  // could be delivered yet again.
  EXPECT_EQ(execution->pendingCommand(conversation.conversationId), std::nullopt);
  int submits = 0;
  for (const auto& entry : runner.log()) submits += entry.operation == "submit";
  EXPECT_EQ(submits, 2);

  follow(receipt, "Where am I?");
  const auto rows = projection->messages().value();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].text, "Where am I?");
  EXPECT_EQ(rows[1].text, script.replyText());
  {
    // The lock is confined to this block, so it is released before the titles are locked.
    std::lock_guard lock(history->mutex);
    ASSERT_FALSE(history->recorded.empty());
    EXPECT_EQ(history->recorded.back().snapshot.messages.back().text, script.replyText());
  }
  std::lock_guard lock(titlesMutex);
  // Searches the list, since the test does not fix how many titles are saved or in which order.
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Where Ada is"), titles.end());
}

// The local runner replays a resumed stream from its start, which the client refuses before the
// cursor: the reply that asks for the device here has a single preview, so the watch's second pass
// resumes where the replay starts.
TEST_F(ReplyObserverRunnerTest, TheDeviceRequestOfAReplyIsAnsweredOnce) {
  ScriptedReply script;
  script.events = {runner::reply_event::TextDelta{"You are in Lisbon."}};
  script.deviceRequest = runner::RunnerDeviceRequest{kRequest, runner::RunnerDeviceTool::GET_LOCATION};
  runner.scriptReply(script);
  const auto conversation = openConversation();
  follow(send(conversation, "Where am I?"), "Where am I?");
  // Device answers are sent by tasks in this same scope, and the end of the watch does not by
  // itself mean they are done. Joining first makes the count below final.
  scope.join();
  int answers = 0;
  for (const auto& entry : runner.log()) answers += entry.operation == "device_answer";
  // The watch may meet the same request in more than one pass. One entry in the runner's log and
  // one answered id together show that the repeat was recognized.
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(deviceAnswers->answered().value(), std::vector<std::string>{kRequest});
}

}  // namespace
}  // namespace vorla::localservices::reply_observer_runner_test
