// Device requests answered through the local runner: the real device tools over a stand-in
// location service, the real client, journal and execution.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/async/scope.hpp"
#include "platform/async/timer_clock.hpp"
#include "shared/chat/runner/device_request_answers.hpp"
#include "shared/lumar/tests/recording_error_reporting.hpp"
#include "shared/chat/tests/local_runner_chat_fixture.hpp"

namespace vorla::localservices::device_request_answers_test {
namespace {

// The id the scripted runner waits for; an answer that names another id is refused.
const std::string kRequest = "5d1e2f3a-4b5c-4d6e-8f70-81a2b3c4d5e6";
const model::GeographicLocation kLisbon{38.7223, -9.1393, "Lisbon", "Lisboa", "Rua Augusta", "PT"};

// Gives Lisbon as the current place. `allowed` is atomic because the test's thread sets it and the
// tools may read it from another.
class FakeLocation final : public services::ILocationService {
 public:
  services::LocationAuthorization authorization() override { return allowed.load(); }
  services::LocationResult currentPlace() override { return services::location_result::Place{kLisbon, std::nullopt}; }
  services::LocationResult resolvePlace(const std::string&) override {
    return services::location_result::Unavailable{"unused"};
  }
  std::atomic<services::LocationAuthorization> allowed{services::LocationAuthorization::GRANTED};
};

// One answer as the runner logged it: how it ended and whether it carried a place. Whole lists of
// these are compared, so a surplus answer fails a test just as a missing one does.
struct SentAnswer {
  std::string outcome;
  bool withLocation;
  bool operator==(const SentAnswer&) const = default;
};

class DeviceRequestAnswersTest : public LocalRunnerChatFixture {
 protected:
  ~DeviceRequestAnswersTest() override {
    // The scope's work uses execution, tools and deviceSettings, so it has to end before these
    // members are destroyed.
    scope.cancel();
    scope.join();
  }

  // A reading of a turn of this account that waits for the device's answer to kRequest.
  runner::RunnerProgress waitingReading(int refuseLocationAnswers = 0) {
    // Submits a real turn and returns its progress. The script goes to the runner before submit,
    // so that the new turn meets the device request. With refuseLocationAnswers at 1 the first
    // answer that has a place is refused, with 0 none is.
    ScriptedReply script;
    script.deviceRequest = runner::RunnerDeviceRequest{kRequest, runner::RunnerDeviceTool::GET_LOCATION};
    script.refuseLocationAnswers = refuseLocationAnswers;
    runner.scriptReply(script);
    const auto created = journal->create(identity(), runner::RunnerConversationScope::PERSONAL);
    const std::string conversation = std::get<runner::RunnerCommandCreated>(created).conversationId;
    const std::string turn = platform::randomUuidV4();
    execution->submit(conversation, 1, "Where am I?", turn, {}, {}, {}, std::nullopt, {});
    auto reading = execution->progress(conversation, turn, std::nullopt);
    EXPECT_EQ(reading.deviceRequest, script.deviceRequest);
    EXPECT_EQ(reading.turn.status, runner::RunnerTurnStatus::GENERATING);
    return reading;
  }

  // Every "device_answer" the runner received, in order.
  std::vector<SentAnswer> sentAnswers() const {
    std::vector<SentAnswer> sent;
    for (const auto& entry : runner.log())
      if (entry.operation == "device_answer")
        sent.push_back({entry.outcome, entry.command.find("\"location\"") != std::string::npos});
    return sent;
  }

  chat::DeviceRequestAnswers answers(std::shared_ptr<runner::RunnerDeviceTools> tools) {
    // Each call makes an object that remembers no request yet, while scope, execution and errors
    // are shared. Null tools stand for a device without them.
    return chat::DeviceRequestAnswers(std::move(tools), access, execution, scope, errors);
  }

  // Read by execution through isCurrent, possibly on another thread; false makes it refuse to
  // send.
  std::atomic<bool> current{true};
  space::ConversationHistoryAccess access{kAccount, "personal-space", kFamily};
  std::shared_ptr<chat::RunnerChatExecution> execution = std::make_shared<chat::RunnerChatExecution>(
      chat::RunnerChatExecution::Collaborators{.client = client,
                                               .journal = journal,
                                               .access = access,
                                               .deviceKeyId = device.keyId(),
                                               .connectionIdentity = [this] { return std::optional(identity()); },
                                               .adopt = [](family::RunnerAdoptionTrigger) { return false; },
                                               .isCurrent = [this] { return current.load(); }});

  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  // A supervisor scope outlives a failed child, so one failed answer leaves it usable for the
  // next. Joining waits for the answers started so far and does not close it: tests join and then
  // start more.
  platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);
  std::shared_ptr<FakeLocation> location = std::make_shared<FakeLocation>();
  model::VorlaSettings deviceSettings;
  std::shared_ptr<runner::RunnerDeviceTools> tools = std::make_shared<runner::RunnerDeviceTools>(
      [this] { return deviceSettings; }, location, clock, runner::RunnerDeviceTools::DEFAULT_BUDGET,
      platform::Dispatchers::defaultDispatcher());
  std::shared_ptr<lumar::testing::RecordingErrorReporting> errors =
      std::make_shared<lumar::testing::RecordingErrorReporting>();
};

TEST_F(DeviceRequestAnswersTest, ARequestSeenInTenReadingsIsAnsweredOnceWithThePlace) {
  const auto reading = waitingReading();
  auto device = answers(tools);
  for (int i = 0; i < 10; ++i) device.answerDeviceRequest(reading);
  scope.join();
  EXPECT_EQ(sentAnswers(), (std::vector<SentAnswer>{{"200 device_answered", true}}));
  EXPECT_EQ(device.answered().value(), std::vector<std::string>{kRequest});
  EXPECT_TRUE(errors->captured().empty());
}

TEST_F(DeviceRequestAnswersTest, RequestsThatAreNotThisAccountsRunningTurnAreNotAnswered) {
  const auto reading = waitingReading();
  // Each row takes a reading that would be answered and breaks a single condition, so a failing
  // row names the condition that was missed.
  auto otherMember = reading;
  otherMember.turn.authorId = "7e8f9a0b-1c2d-4e3f-8a4b-5c6d7e8f9a0b";
  auto ended = reading;
  ended.turn.status = runner::RunnerTurnStatus::PUBLISHED;
  auto noRequest = reading;
  noRequest.deviceRequest.reset();
  const struct {
    const char* name;
    runner::RunnerProgress reading;
    bool withTools;
  } rows[] = {{"another member's turn", otherMember, true},
              {"an ended turn", ended, true},
              {"no request", noRequest, true},
              {"a device without tools", reading, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto device = answers(row.withTools ? tools : nullptr);
    device.answerDeviceRequest(row.reading);
    scope.join();
    // A skipped request is not remembered either, so a later reading that does qualify can still
    // be answered.
    EXPECT_TRUE(device.answered().value().empty());
  }
  EXPECT_TRUE(sentAnswers().empty());
}

// Refused once: the answer with the place gets invalid_request and the second, without it, is
// accepted. Always refused: the second is refused too and no third follows. Refused without a
// place: location is denied, so the first answer has nothing to leave out and is not repeated.
TEST_F(DeviceRequestAnswersTest, ARefusedPlaceIsSentOnceMoreWithoutIt) {
  const struct {
    const char* name;
    int refusals;
    bool locationAllowed;
    bool otherRequest;  // the runner waits for another request, so every answer is refused
    std::vector<SentAnswer> sent;
  } rows[] = {
      {"refused once", 1, true, false, {{"200 error invalid_request", true}, {"200 device_answered", false}}},
      {"always refused", -1, true, true, {{"200 error invalid_request", true}, {"200 error invalid_request", false}}},
      {"refused without a place", 0, false, true, {{"200 error invalid_request", false}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    runner.clearFaults();
    // The runner's log runs on through the rows, so each row looks at what came after this count:
    // 0, 2 and then 4 answers.
    const std::size_t before = sentAnswers().size();
    auto reading = waitingReading(row.refusals);
    // Changed in the reading alone: the runner goes on waiting for kRequest and so refuses this
    // id.
    if (row.otherRequest) reading.deviceRequest->id = "9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d";
    location->allowed =
        row.locationAllowed ? services::LocationAuthorization::GRANTED : services::LocationAuthorization::DENIED;
    // The last two rows use the same id, so one object shared by the rows would take it up in the
    // first of them and ignore it in the other.
    auto device = answers(std::make_shared<runner::RunnerDeviceTools>(
        [this] { return deviceSettings; }, location, clock, runner::RunnerDeviceTools::DEFAULT_BUDGET,
        platform::Dispatchers::defaultDispatcher()));
    device.answerDeviceRequest(reading);
    scope.join();
    const auto all = sentAnswers();
    EXPECT_EQ(std::vector<SentAnswer>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), row.sent);
  }
  EXPECT_TRUE(errors->captured().empty());  // runner refusals are dropped
}

TEST_F(DeviceRequestAnswersTest, AFailureOtherThanTheRunnersIsReportedAndDropped) {
  const auto reading = waitingReading();
  auto device = answers(tools);
  // Set after waitingReading, which submits through the same execution. The refusal comes before
  // anything reaches the runner, so the log stays empty, and unlike a refusal by the runner it is
  // reported.
  current = false;  // the conversation's owner changed: the execution refuses to send
  device.answerDeviceRequest(reading);
  scope.join();
  EXPECT_TRUE(sentAnswers().empty());
  EXPECT_EQ(errors->captured().size(), 1u);
  EXPECT_FALSE(scope.job()->isCancelled());
}

TEST_F(DeviceRequestAnswersTest, OnlyTheLastSixteenRequestsAreRemembered) {
  const auto reading = waitingReading();
  auto device = answers(tools);
  device.answerDeviceRequest(reading);
  scope.join();
  // With kRequest these make 17 ids, one more than the list holds, so the oldest, kRequest, falls
  // out. The calls are not joined one by one, so the ids must be listed in the order of the calls,
  // not in that of the finished answers.
  for (int i = 0; i < 16; ++i) {
    auto newer = reading;
    newer.deviceRequest->id = "newer-" + std::to_string(i);
    device.answerDeviceRequest(newer);
  }
  scope.join();
  const auto remembered = device.answered().value();
  ASSERT_EQ(remembered.size(), chat::DeviceRequestAnswers::kRemembered);
  EXPECT_EQ(remembered.front(), "newer-0");
  EXPECT_EQ(remembered.back(), "newer-15");
  // The sixteen newer ids were sent and refused too, so the log is compared from this point on.
  const auto before = sentAnswers();
  device.answerDeviceRequest(reading);  // dropped out, so it is taken up again
  scope.join();
  // The runner no longer waits for it: the place is refused and the answer without it too.
  auto expected = before;
  expected.push_back({"200 error invalid_request", true});
  expected.push_back({"200 error invalid_request", false});
  EXPECT_EQ(sentAnswers(), expected);
  EXPECT_EQ(device.answered().value().back(), kRequest);
}

// Races threads: runs under ThreadSanitizer too.
using DeviceRequestAnswersThreads = DeviceRequestAnswersTest;

// The 80 calls race over one id, so looking it up and remembering it have to be one step;
// otherwise two tasks could both find it absent and both answer.
TEST_F(DeviceRequestAnswersThreads, ReadingsDeliveredAtOnceStartOneAnswer) {
  const auto reading = waitingReading();
  auto device = answers(tools);
  platform::Scope readers = platform::Scope::create();
  for (int i = 0; i < 8; ++i)
    readers.launch([&] {
      for (int k = 0; k < 10; ++k) device.answerDeviceRequest(reading);
    });
  // The readers start work in scope, so they end first; joining scope earlier could miss an answer
  // started afterwards.
  readers.join();
  scope.join();
  EXPECT_EQ(sentAnswers(), (std::vector<SentAnswer>{{"200 device_answered", true}}));
}

}  // namespace
}  // namespace vorla::localservices::device_request_answers_test
