// The device's location tool: what is offered, lookups under one mutex within a budget, the
// reuse window, and the "device_answer" command.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/async/scope.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/core/errors.hpp"
#include "shared/model/agent_tools.hpp"
#include "shared/runner/client/runner_device_tools.hpp"
#include "shared/runner/tests/scripted_runner.hpp"

namespace vorla::runner::runner_device_tools_test {
namespace {

using namespace std::chrono_literals;
using services::LocationAuthorization;

// The six values are latitude, longitude, city, region, street and country code. All of them are
// present, so the "device_answer" test can compare a full answer and then take one part away.
const model::GeographicLocation kLisbon{38.7223, -9.1393, "Lisbon", "Lisboa", "Rua Augusta", "PT"};

// Answers with a place after `lookupTime` on the task's clock.
class FakeLocation final : public services::ILocationService {
 public:
  // Counting the reads lets a test show that the permission was not even asked for.
  LocationAuthorization authorization() override {
    ++authorizationReads;
    return allowed.load();
  }
  // The count goes up before the delay, so a lookup that the time limit cuts off is still counted.
  // With a lookupTime of zero it answers without starting a timer.
  services::LocationResult currentPlace() override {
    ++lookups;
    if (lookupTime > 0ms) platform::delay(lookupTime);
    return services::location_result::Place{place, std::nullopt};
  }
  services::LocationResult resolvePlace(const std::string&) override {
    return services::location_result::Unavailable{"unused"};
  }

  // Atomic because lookups run in tasks while the test body reads and changes these values.
  // lookupTime and place are plain: tests set them before starting an answer or after awaiting
  // one.
  std::atomic<LocationAuthorization> allowed{LocationAuthorization::GRANTED};
  std::atomic<int> authorizationReads{0};
  std::atomic<int> lookups{0};
  std::chrono::milliseconds lookupTime{0};
  model::GeographicLocation place = kLisbon;
};

class RunnerDeviceToolsTest : public ::testing::Test {
 protected:
  // Blocks the test until the task ends, so it suits lookups that need no time. With a positive
  // lookupTime the test has to start the task itself and move the clock before awaiting it.
  std::optional<model::GeographicLocation> answer() {
    return scope.async([this] { return tools.answer(RunnerDeviceTool::GET_LOCATION); }).await();
  }
  std::set<RunnerDeviceTool> offered() {
    return scope.async([this] { return tools.offered(); }).await();
  }

  // Scope and tools share this clock, so one advanceBy moves the lookup's delay, its time limit
  // and the age of the kept place together. It stands first because the members below are
  // initialized from it in order of declaration.
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);
  std::shared_ptr<FakeLocation> location = std::make_shared<FakeLocation>();
  model::VorlaSettings settings;
  // The settings come through a lambda, so a change a test makes after the fixture is built still
  // reaches the tools.
  RunnerDeviceTools tools{[this] { return settings; }, location, clock, RunnerDeviceTools::DEFAULT_BUDGET,
                          platform::Dispatchers::defaultDispatcher()};
};

TEST_F(RunnerDeviceToolsTest, LocationSwitchedOffOffersAndAsksNothing) {
  settings.enabledToolIds = {};
  EXPECT_TRUE(offered().empty());
  EXPECT_EQ(answer(), std::nullopt);
  // The setting is looked at before the location service: with the tool off, neither the
  // authorization nor a place is read.
  EXPECT_EQ(location->authorizationReads.load(), 0);
  EXPECT_EQ(location->lookups.load(), 0);
  // Pinned here because the over-budget test moves the clock by exactly this much.
  EXPECT_EQ(RunnerDeviceTools::DEFAULT_BUDGET, 17s);
}

// NOT_DETERMINED counts as allowed: the tool is offered and the lookup goes ahead. For the two
// refusing states no lookup is started at all.
TEST_F(RunnerDeviceToolsTest, TheToolIsOfferedWhileTheAppMayLocate) {
  const struct {
    LocationAuthorization authorization;
    bool offeredAndLooked;
  } rows[] = {{LocationAuthorization::GRANTED, true},
              {LocationAuthorization::NOT_DETERMINED, true},
              {LocationAuthorization::DENIED, false},
              {LocationAuthorization::UNAVAILABLE, false}};
  for (const auto& row : rows) {
    // Each row needs its own tools. The clock stands still between rows, so shared tools would
    // still hold the place found for GRANTED and hand it out for DENIED.
    RunnerDeviceTools fresh([this] { return settings; }, location, clock, RunnerDeviceTools::DEFAULT_BUDGET,
                            platform::Dispatchers::defaultDispatcher());
    location->allowed = row.authorization;
    location->lookups = 0;
    const auto tools = scope.async([&] { return fresh.offered(); }).await();
    const auto place = scope.async([&] { return fresh.answer(RunnerDeviceTool::GET_LOCATION); }).await();
    EXPECT_EQ(tools.size(), row.offeredAndLooked ? 1u : 0u);
    EXPECT_EQ(place.has_value(), row.offeredAndLooked);
    EXPECT_EQ(location->lookups.load(), row.offeredAndLooked ? 1 : 0);
  }
}

// Races threads: runs under ThreadSanitizer too.
using RunnerDeviceToolsThreads = RunnerDeviceToolsTest;

// The second answer waits for the mutex while the first looks up, then finds the new place inside
// the reuse window. That is why one lookup serves both.
TEST_F(RunnerDeviceToolsThreads, TwoAnswersAtOnceMakeOneLookup) {
  location->lookupTime = 5s;
  auto first = scope.async([this] { return tools.answer(RunnerDeviceTool::GET_LOCATION); });
  auto second = scope.async([this] { return tools.answer(RunnerDeviceTool::GET_LOCATION); });
  // Time moved before the timers exist would not count towards them, and the awaits below could
  // then hang. The 5 s delay is within the 17 s budget, so the lookup finishes first.
  ASSERT_TRUE(clock->awaitPendingTimers(2));  // the lookup's delay and its time limit
  clock->advanceBy(5s);
  EXPECT_EQ(first.await(), kLisbon);
  EXPECT_EQ(second.await(), kLisbon);
  EXPECT_EQ(location->lookups.load(), 1);
}

// The place is found at 0 s. At 59 s it is reused, so the change to Porto stays unseen; at 61 s it
// is too old and a second lookup finds Porto.
TEST_F(RunnerDeviceToolsTest, APlaceIsReusedForOneMinute) {
  EXPECT_EQ(answer(), kLisbon);
  location->place.city = "Porto";
  location->allowed = LocationAuthorization::DENIED;
  clock->advanceBy(59s);
  EXPECT_EQ(answer(), kLisbon);  // even though the authorization was withdrawn meanwhile
  EXPECT_EQ(location->lookups.load(), 1);
  // Past the window the authorization counts again, so it has to be granted for the next lookup to
  // happen.
  location->allowed = LocationAuthorization::GRANTED;
  clock->advanceBy(2s);
  EXPECT_EQ(answer()->city, "Porto");
  EXPECT_EQ(location->lookups.load(), 2);
}

// 61 s puts the first place outside the window and forces a lookup. That one needs 30 s, so the
// limit at 17 s ends it without a place.
TEST_F(RunnerDeviceToolsTest, ALookupOverBudgetGivesNoneAndForgetsTheLastPlace) {
  EXPECT_EQ(answer(), kLisbon);
  clock->advanceBy(61s);
  location->lookupTime = 30s;
  auto slow = scope.async([this] { return tools.answer(RunnerDeviceTool::GET_LOCATION); });
  ASSERT_TRUE(clock->awaitPendingTimers(2));
  clock->advanceBy(17s);
  EXPECT_EQ(slow.await(), std::nullopt);
  location->lookupTime = 0ms;
  EXPECT_EQ(answer(), kLisbon);
  // The three are the first lookup, the one cut off and a new one: the timed-out try leaves
  // nothing for the next answer to reuse.
  EXPECT_EQ(location->lookups.load(), 3);
}

// The "device_answer" command as the runner receives it.
class DeviceAnswerTest : public ::testing::Test {
 protected:
  DeviceAnswerTest() { runner->crypto->initialize(); }
  // The order of these members matters: seed draws from the runner's crypto box, which the
  // ScriptedRunner constructor has initialized, and client needs both.
  std::shared_ptr<testing::ScriptedRunner> runner = std::make_shared<testing::ScriptedRunner>();
  platform::Bytes seed = runner->crypto->randomBytes(32);
  RunnerClient client{std::make_shared<testing::FixedSessionSource>(testing::makeSession(*runner, seed)), runner,
                      runner->crypto};
  const std::string conversation = "6bc2f908-7d0a-4b12-8d34-5e6f708192a3";
  const std::string turn = "7cd3fa19-8e1b-4c23-9e45-6f708192a3b4";
  const std::string request = "8de40b2a-9f2c-4d34-8f56-708192a3b4c5";
};

TEST_F(DeviceAnswerTest, TheAnswerCarriesThePlaceWithItsPresentParts) {
  runner->reply(R"({"kind":"device_answered"})");
  // Left without its closing brace, so that each expectation can add a location or just end the
  // object.
  const std::string head = R"({"operation":"device_answer","version":2,"conversation_id":")" + conversation +
                           R"(","turn_id":")" + turn + R"(","request_id":")" + request + "\"";
  client.answerDeviceRequest(conversation, turn, request, kLisbon);
  EXPECT_EQ(compactJson(runner->lastCommand()),
            head + R"(,"location":{"latitude":38.7223,"longitude":-9.1393,"city":"Lisbon","region":"Lisboa",)"
                   R"("street":"Rua Augusta","countryCode":"PT"}})");
  model::GeographicLocation noStreet = kLisbon;
  // A missing part loses its key and is not written as null. Without any place the whole
  // "location" key goes, as the last call shows.
  noStreet.street.reset();
  client.answerDeviceRequest(conversation, turn, request, noStreet);
  EXPECT_EQ(compactJson(runner->lastCommand()),
            head + R"(,"location":{"latitude":38.7223,"longitude":-9.1393,"city":"Lisbon","region":"Lisboa",)"
                   R"("countryCode":"PT"}})");
  client.answerDeviceRequest(conversation, turn, request, std::nullopt);
  EXPECT_EQ(compactJson(runner->lastCommand()), head + "}");
}

TEST_F(DeviceAnswerTest, BadIdsAreRefusedAndOtherRepliesFail) {
  runner->reply(R"({"kind":"prepared"})");
  // The id is checked before anything is sent, which the exchange count of zero proves.
  EXPECT_THROW(client.answerDeviceRequest(conversation, "not-a-turn", request, std::nullopt),
               platform::IllegalArgumentError);
  EXPECT_EQ(runner->exchangeCalls, 0);
  try {
    // "prepared" is a well-formed reply but of the wrong kind for this command, so it ends as a
    // PROTOCOL failure without a code from the runner.
    client.answerDeviceRequest(conversation, turn, request, std::nullopt);
    ADD_FAILURE() << "no failure";
  } catch (const RunnerClientException& e) {
    EXPECT_EQ(e.failure(), RunnerClientFailure::PROTOCOL);
    EXPECT_EQ(e.code(), std::nullopt);
  }
}

}  // namespace
}  // namespace vorla::runner::runner_device_tools_test
