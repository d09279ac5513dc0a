// A push's pointer read strictly, its routing, and when the permission prompt is presented.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/async/flow.hpp"
#include "shared/flowcoordinator/coordinator/push_notification_coordinator.hpp"
#include "shared/flowcoordinator/coordinator/push_open_router.hpp"
#include "shared/flowcoordinator/tests/test_support.hpp"

namespace vorla::flowcoordinator::push_routing_test {
namespace {

using platform::Json;
using testing::awaitValue;

// Both ids are lowercase and differ only in their first character, so a mixed-up pair still
// compares unequal.
constexpr const char* kSpace = "b1111111-1111-4111-8111-111111111111";
constexpr const char* kObject = "e1111111-1111-4111-8111-111111111111";

// Builds a payload that parses, then applies `changes` on top, so a case names just the field it
// alters. Numbers are sent as strings here, and the extra "sealed" entry does not keep the payload
// from parsing.
Json payload(const Json& changes = Json::object()) {
  Json p = {{"v", "1"}, {"space_id", kSpace}, {"object_id", kObject}, {"record_kind", "7"}, {"code", "1"},
            {"sealed", "ignored"}};
  for (const auto& [key, value] : changes.items()) {
    // A discarded value marks a key to be removed. It is not a value a JSON document can hold, so
    // it cannot be confused with a field that was set to null.
    if (value.is_discarded()) {
      p.erase(key);
    } else {
      p[key] = value;
    }
  }
  return p;
}

// Rows fall into accepted and refused forms. The version and code must be strings, so the number 1
// is refused for either. Ids must be lowercase, not all zeros, and without surrounding space. A
// record kind of "255" passes while "256" and "-1" fail; "+7" reads as 7, but "7 " with its
// trailing space is refused.
TEST(PushPayloadTest, OnlyAPayloadThatKeepsEveryRuleGivesAPointer) {
  const Json missing(Json::value_t::discarded);
  struct Case {
    Json changes;
    std::optional<PushPointer> pointer;
  };
  const std::vector<Case> cases{
      {Json::object(), PushPointer{kSpace, kObject, 7, 1}},
      {{{"v", 1}}, std::nullopt},
      {{{"v", "2"}}, std::nullopt},
      {{{"space_id", "B1111111-1111-4111-8111-111111111111"}}, std::nullopt},
      {{{"object_id", "00000000-0000-0000-0000-000000000000"}}, std::nullopt},
      {{{"object_id", " e1111111-1111-4111-8111-111111111111"}}, std::nullopt},
      {{{"record_kind", "255"}}, PushPointer{kSpace, kObject, 255, 1}},
      {{{"record_kind", "256"}}, std::nullopt},
      {{{"record_kind", "-1"}}, std::nullopt},
      {{{"record_kind", "+7"}}, PushPointer{kSpace, kObject, 7, 1}},
      {{{"record_kind", "99999999999"}}, std::nullopt},
      {{{"record_kind", "7 "}}, std::nullopt},
      {{{"code", missing}}, std::nullopt},
      {{{"code", 1}}, std::nullopt},
      {{{"code", "0"}}, PushPointer{kSpace, kObject, 7, 0}},
      {{{"code", "6"}}, PushPointer{kSpace, kObject, 7, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.changes.dump());
    // An empty optional on both sides is the match for a refused payload, so one comparison serves
    // both kinds of row.
    EXPECT_EQ(PushPayload::parse(payload(c.changes)), c.pointer);
  }
  // A payload that is not an object is refused with an empty result rather than an exception.
  EXPECT_EQ(PushPayload::parse(Json::array()), std::nullopt);
  // Parsing keeps a wire code that has no meaning here: "6" still gives a pointer, and only
  // `code()` comes back empty. Such a push can therefore still be opened at its object.
  EXPECT_EQ((PushPointer{kSpace, kObject, 7, 6}).code(), std::nullopt);
  EXPECT_EQ((PushPointer{kSpace, kObject, 7, 5}).code(), PushCode::ACTION_PROPOSAL);
  EXPECT_EQ(prominenceOfCode(PushCode::NOTE), PushProminence::QUIET);
  EXPECT_EQ(prominenceOfCode(PushCode::REPLY_FAILED), PushProminence::INTERRUPTING);
  EXPECT_EQ(presentationOfAppInForeground(true), PushPresentation::LIST_ONLY);
  EXPECT_EQ((PushPointer{kSpace, kObject, 7, 1}).toText(),
            std::string("PushPointer(spaceId=") + kSpace + ", objectId=" + kObject + ", recordKind=7, codeWire=1)");
}

TEST(PushOpenRouterTest, TheLatestOpenStaysPendingUntilThatVeryPointerIsConsumed) {
  PushOpenRouter router;
  EXPECT_FALSE(router.openData(payload({{"v", 1}})));
  EXPECT_EQ(router.pendingOpen().value(), std::nullopt);
  EXPECT_TRUE(router.openData(payload()));
  // Replaces the first pointer instead of queueing behind it; the two differ just in their code, 1
  // and 2.
  EXPECT_TRUE(router.openData(payload({{"code", "2"}})));
  const PushPointer second{kSpace, kObject, 7, 2};
  EXPECT_EQ(router.pendingOpen().value(), second);
  // Each of these differs from `second` in exactly one field, in turn the code, record kind,
  // object and space, so a comparison that skipped one of them would wrongly clear the pending
  // open.
  for (const PushPointer& other : {PushPointer{kSpace, kObject, 7, 1}, PushPointer{kSpace, kObject, 8, 2},
                                   PushPointer{kSpace, kSpace, 7, 2}, PushPointer{kObject, kObject, 7, 2}}) {
    router.consumePointer(other);
    EXPECT_EQ(router.pendingOpen().value(), second);
  }
  router.consumePointer(second);
  EXPECT_EQ(router.pendingOpen().value(), std::nullopt);
  router.openData(payload());
  // Unlike consuming, clearing needs no matching pointer.
  router.clear();
  EXPECT_EQ(router.pendingOpen().value(), std::nullopt);
}

TEST(PushArrivalsThreads, ArrivalsAreNotReplayedAndASlowObserverSeesTheLatestBuffered) {
  PushOpenRouter router;
  // Nobody observes: not kept.
  EXPECT_TRUE(router.receivedData(payload({{"code", "1"}})));
  // Written by the collecting thread without a lock. Reading it is sound only after the join
  // below; until then `count` is what the test thread may watch.
  std::vector<std::int32_t> seen;
  platform::Scope scope = platform::Scope::create();
  platform::MutableStateStream<int> count{0};
  testing::Gate gate;
  std::atomic<bool> parked{false};
  scope.launch([&] {
    platform::collect(router.arrivals(), [&](const PushPointer& pointer) {
      // Parks on the first 2 alone. The code is tested before the exchange, so no other pointer
      // uses up the flag, and a further 2 would pass straight through.
      if (pointer.codeWire == 2 && !parked.exchange(true)) gate.pass();
      seen.push_back(pointer.codeWire);
      count.update([](int n) { return n + 1; });
    });
  });
  // Offered until the observer has subscribed and parks on one; three more come meanwhile, and
  // only the latest stays buffered.
  while (!parked) {
    // One offer could come before the subscription exists and be lost, so the same pointer is sent
    // until the flag shows that the observer has taken one.
    router.receivedData(payload({{"code", "2"}}));
    std::this_thread::yield();
  }
  ASSERT_TRUE(gate.awaitArrival());
  // A code that is not a number is refused, so it neither reaches the observer nor takes the
  // buffered place.
  EXPECT_FALSE(router.receivedData(payload({{"code", "x"}})));
  // While the observer is held on 2, 3 gives way to 4 and 4 to 5, which also pushes out any extra
  // 2 left by the loop.
  for (const char* code : {"3", "4", "5"}) router.receivedData(payload({{"code", code}}));
  gate.open();
  awaitValue(count.asStateStream(), [](int n) { return n >= 2; });
  // The collection does not end by itself, so it is cancelled, and the join makes `seen` final
  // before it is compared.
  scope.cancel();
  scope.join();
  // The 1 sent before anyone observed is missing, as are the replaced 3 and 4.
  EXPECT_EQ(seen, (std::vector<std::int32_t>{2, 5}));
}

// Stands in for device registration, with switches for its answers and counters for its calls.
// They are atomics and a state stream because the coordinator may use them from another thread.
class FakeRegistration final : public services::IPushRegistrationRepo {
 public:
  bool canReceive() override { return receives; }
  bool notificationsAllowed() override {
    // Counted in a stream so a test can wait for the question to be asked. When the answer is
    // "allowed" no prompt follows, and this count is the sign that the check took place.
    asks.update([](int n) { return n + 1; });
    return allowed;
  }
  model::NotificationSetting notificationSetting() override { return model::NotificationSetting::NOT_SET; }
  void requestPermissionAndRegister() override {
    // Counted before the throw, so a refused request is still visible as one attempt.
    ++requests;
    if (failRequest) throw std::runtime_error("refused");
  }
  void registerIfEnabled() override {}
  void openNotificationSettings() override {}
  void unregisterDevice() override {}
  void revokeDevices(const std::set<std::string>&) override {}

  std::atomic<bool> receives{true};
  std::atomic<bool> allowed{false};
  std::atomic<bool> failRequest{false};
  std::atomic<int> requests{0};
  platform::MutableStateStream<int> asks{0};
};

// Sets up a coordinator over a real settings file, with a fake registration and an access state
// the test controls. Members are built in the order they are declared, so the file path must come
// before the settings, and the coordinator, which takes all the others, must come last.
class PushNotificationCoordinatorThreads : public ::testing::Test {
 protected:
  static std::shared_ptr<platform::SettingsStore> freshSettings(const std::filesystem::path& file) {
    // Removes what an earlier run may have left under the same name, so every test starts with no
    // stored answer.
    std::filesystem::remove(file);
    return platform::SettingsStore::openFile(file);
  }
  ~PushNotificationCoordinatorThreads() override {
    // The coordinator goes before the file does, so that it is no longer at work on the settings
    // when their file is removed.
    coordinator.reset();
    std::filesystem::remove(file);
  }
  void set(model::AccountAccessState state) {
    access.set(std::make_shared<const model::AccountAccessState>(std::move(state)));
  }
  // A missing key counts as not seen. Tests that must tell a removed answer from a stored false
  // ask `contains` instead.
  bool seen() { return settings->getBoolean(PushNotificationCoordinator::KEY_PROMPT_SEEN).value_or(false); }
  // The revocation's last step clears the pending open: once it is gone, the rest was done.
  void revokeAndAwait() {
    // Plants a pending open for the revocation to clear. Without it the stream would already be
    // empty and the wait below would return at once, before the revocation was handled.
    opens->openData(payload());
    set(model::account_access::Revoked{});
    awaitValue(opens->pendingOpen(), [](const auto& pending) { return !pending; });
  }

  // The process id keeps test processes running side by side from sharing one file.
  std::filesystem::path file = std::filesystem::temp_directory_path() /
                               ("push-coordinator-" + std::to_string(::getpid()) + ".json");
  std::shared_ptr<platform::SettingsStore> settings = freshSettings(file);
  platform::MutableStateStream<std::shared_ptr<const model::AccountAccessState>> access{
      std::make_shared<const model::AccountAccessState>(model::account_access::Unavailable{})};
  std::shared_ptr<FakeRegistration> registration = std::make_shared<FakeRegistration>();
  std::shared_ptr<PushPermissionFlowCoordinator> flow = std::make_shared<PushPermissionFlowCoordinator>();
  std::shared_ptr<PushOpenRouter> opens = std::make_shared<PushOpenRouter>();
  std::unique_ptr<PushNotificationCoordinator> coordinator = std::make_unique<PushNotificationCoordinator>(
      access.asStateStream(), registration, settings, flow, opens);
};

TEST_F(PushNotificationCoordinatorThreads, TheFirstNotePromptsOnlyADeviceThatCanReceiveAndIsNotAllowedYet) {
  registration->receives = false;
  coordinator->onFirstNoteWritten();
  registration->receives = true;
  settings->putBoolean(PushNotificationCoordinator::KEY_PROMPT_SEEN, true);
  coordinator->onFirstNoteWritten();
  // Neither a device that cannot receive nor one whose prompt was already answered gets as far as
  // asking whether notifications are allowed.
  EXPECT_EQ(registration->asks.value(), 0);
  settings->remove(PushNotificationCoordinator::KEY_PROMPT_SEEN);
  registration->allowed = true;
  coordinator->onFirstNoteWritten();
  awaitValue(registration->asks.asStateStream(), [](int n) { return n == 1; });
  EXPECT_FALSE(coordinator->showPermissionPrompt().value());
  // Finding notifications already allowed does not count as an answer, which leaves the prompt
  // available to the next call.
  EXPECT_FALSE(settings->contains(PushNotificationCoordinator::KEY_PROMPT_SEEN));

  registration->allowed = false;
  coordinator->onFirstNoteWritten();
  // Waits because the prompt may appear after the call has returned; the flow then stands at
  // PROMPT.
  EXPECT_TRUE(awaitValue(coordinator->showPermissionPrompt(), [](bool shown) { return shown; }));
  EXPECT_EQ(flow->currentState().currentStep, PushPermissionFlowStep::PROMPT);
}

TEST_F(PushNotificationCoordinatorThreads, AnAnswerIsStoredAndFinishesTheFlowEvenWhenTheRequestFails) {
  flow->present();
  coordinator->onPermissionPromptResponse(false);
  EXPECT_TRUE(seen());
  EXPECT_EQ(flow->currentState().currentStep, PushPermissionFlowStep::IDLE);
  // A refusal is stored and closes the prompt without asking the system for permission.
  EXPECT_EQ(registration->requests.load(), 0);

  // Removes the first answer, so the check after the failed request proves that the second answer
  // was stored too.
  settings->remove(PushNotificationCoordinator::KEY_PROMPT_SEEN);
  flow->present();
  registration->failRequest = true;
  // The failure reaches the caller, yet the answer is already stored and the flow closed, so an
  // error does not bring the same prompt back.
  EXPECT_THROW(coordinator->onPermissionPromptResponse(true), std::runtime_error);
  EXPECT_TRUE(seen());
  EXPECT_EQ(flow->currentState().currentStep, PushPermissionFlowStep::IDLE);
  EXPECT_EQ(registration->requests.load(), 1);
  EXPECT_FALSE(awaitValue(coordinator->showPermissionPrompt(), [](bool shown) { return !shown; }));
}

TEST_F(PushNotificationCoordinatorThreads, ARevocationForgetsTheAnswerOnlyAfterAServedAccount) {
  settings->putBoolean(PushNotificationCoordinator::KEY_PROMPT_SEEN, true);
  flow->present();
  // With no account served yet, the revocation closes the prompt but keeps the stored answer.
  revokeAndAwait();
  EXPECT_TRUE(seen());
  EXPECT_EQ(flow->currentState().currentStep, PushPermissionFlowStep::IDLE);

  set(model::account_access::SpaceReady{"a1111111-1111-4111-8111-111111111111", "d1", "p1"});
  // Waits until the coordinator has taken the account in. Moving on at once could replace the
  // state before it was seen, and the next revocation would then look like the first.
  awaitValue(coordinator->servedAccountId(), [](const auto& id) { return id.has_value(); });
  set(model::account_access::Unavailable{});
  // The served account is remembered across the unavailable state, so this revocation clears it
  // and forgets the answer.
  revokeAndAwait();
  EXPECT_EQ(coordinator->servedAccountId().value(), std::nullopt);
  EXPECT_FALSE(settings->contains(PushNotificationCoordinator::KEY_PROMPT_SEEN));
}

}  // namespace
}  // namespace vorla::flowcoordinator::push_routing_test
