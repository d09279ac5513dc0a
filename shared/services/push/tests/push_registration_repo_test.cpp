// The push registration on a virtual clock: when registrations are written, the retry
// schedule, and what ends it.
#include "shared/services/push/push_registration_repo.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/async/job.hpp"
#include "platform/async/timer_clock.hpp"

namespace vorla::services::push_registration_repo_test {
namespace {

using namespace std::chrono_literals;
using model::account_access::Revoked;
using model::account_access::SpaceReady;
using model::account_access::Unavailable;

// The two ready states differ in account and personal space but share the device key id, so the
// recorded lines tell them apart by account id.
const SpaceReady kReady{"a1111111-1111-4111-8111-111111111111", "d1111111-1111-4111-8111-111111111111",
                        "b1111111-1111-4111-8111-111111111111"};
const SpaceReady kOtherAccount{"a2222222-2222-4222-8222-222222222222", "d1111111-1111-4111-8111-111111111111",
                               "b2222222-2222-4222-8222-222222222222"};

// A token service whose answers the test can change while the repository runs on its own threads:
// the flags are atomic, and the mutex guards the token and the counter where currentToken and
// checks use them.
class FakeTokens final : public IPushTokenService {
 public:
  std::optional<ApnsEnvironment> apnsEnvironment() override { return ApnsEnvironment::PRODUCTION; }
  // An absent platform is how the service shows that it has no bridge.
  std::optional<PushPlatform> platform() override { return bridged ? std::optional(PushPlatform::MACOS) : std::nullopt; }
  std::optional<std::string> currentToken() override {
    std::lock_guard lock(mutex);
    // Counts the repository's checks; requestPermissionAndGetToken below does not add to the
    // count.
    ++currentTokenCalls;
    return token;
  }
  void deleteToken() override {}
  // Kept so that a test can deliver a new token by calling refresh itself, which works only once a
  // repository has been started.
  void onTokenRefresh(std::function<void(const std::string&)> callback) override { refresh = std::move(callback); }
  void openNotificationSettings() override {}
  PushPermissionStatus permissionStatus() override { return status; }
  std::optional<std::string> requestPermissionAndGetToken() override { return token; }

  int checks() {
    std::lock_guard lock(mutex);
    return currentTokenCalls;
  }

  std::atomic<bool> bridged{true};
  std::atomic<PushPermissionStatus> status{PushPermissionStatus::GRANTED};
  std::mutex mutex;
  std::optional<std::string> token = "endpoint-1";
  int currentTokenCalls = 0;
  std::function<void(const std::string&)> refresh;
};

// Records each call with the virtual time it was made at; answers as the test scripts.
class FakeRecords final : public IPushTokenRecords {
 public:
  explicit FakeRecords(std::shared_ptr<platform::VirtualClock> clock) : clock_(std::move(clock)) {}

  PushRegistrationResult registerDevice(const std::string& accountId, const std::string&, const std::string&,
                                        const PushRegistration& registration) override {
    // Recorded before the scripted failure, so failed attempts are listed too. Dividing by 1s
    // gives whole virtual seconds: an attempt at 36 s ends in "@36". The lock is released again
    // when add returns, so the failure script may call calls().
    add(accountId + " " + registration.token + "@" + std::to_string(clock_->now() / 1s));
    if (fail) fail();
    return PushRegistrationResult::WRITTEN;
  }
  void revokeOwn(const std::string& accountId, const std::string&, const std::string&) override {
    add("revokeOwn " + accountId);
  }
  std::int32_t revokeDevices(const std::string&, const std::string&, const std::set<std::string>& ids) override {
    // Only the number of ids is kept, which is enough to see whether the own device was filtered
    // out.
    add("revokeDevices " + std::to_string(ids.size()));
    return 0;
  }

  void add(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
    changed_.notify_all();
  }
  bool awaitCalls(std::size_t count) {
    std::unique_lock lock(mutex_);
    // The bound is real time, not virtual. The predicate is checked before waiting, so calls made
    // earlier count and a notification cannot be missed.
    return changed_.wait_for(lock, 10s, [&] { return lines_.size() >= count; });
  }
  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

  // Runs on the repository's thread without the lock, so the tests set it before start().
  std::function<void()> fail;

 private:
  std::shared_ptr<platform::VirtualClock> clock_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
};

// Runs the real repository against fakes and a virtual clock. The repository works on other
// threads, so a test first waits for a call or a timer and then moves the clock or changes the
// access.
class PushRegistrationRepoThreads : public ::testing::Test {
 protected:
  PushRegistrationRepoThreads() {
    platform::setUncaughtFailureHandler([this](std::exception_ptr) { ++uncaught; });
  }
  ~PushRegistrationRepoThreads() override {
    // The repository ends first, while the handler is still in place. The handler captures this
    // fixture, so it has to be taken out before the members it counts into are destroyed.
    repo.reset();
    platform::setUncaughtFailureHandler(nullptr);
  }

  // Takes the clock and the records as they are at this moment; a test that replaces them for a
  // new round must do so before calling it.
  void start(std::vector<std::int64_t> delays = PushRegistrationRepo::defaultRetryDelaysMillis()) {
    repo = std::make_unique<PushRegistrationRepo>(
        PushRegistrationRepo::Collaborators{.access = access.asStateStream(),
                                            .tokens = tokens,
                                            .records = records,
                                            .appVersion = [] { return std::string("2.0.0"); },
                                            .timeZone = [] { return std::optional<std::string>("Europe/Berlin"); },
                                            .dispatcher = nullptr,
                                            .retryDelaysMillis = std::move(delays),
                                            .clock = clock});
  }
  void set(model::AccountAccessState state) {
    access.set(std::make_shared<const model::AccountAccessState>(std::move(state)));
  }
  // Lets a waiting retry end once the task has reached its wait.
  void pass(std::chrono::seconds pause) {
    // Advancing before the timer exists would shift the schedule: after an early step of 1 s, a 1
    // s wait would only end at 2 s. A failed assertion here leaves this helper, not the calling
    // test.
    ASSERT_TRUE(clock->awaitPendingTimers(1));
    clock->advanceBy(pause);
  }
  // The revocation cancels the waiting registration, and with it its timer.
  bool awaitNoTimers() {
    // Measured on the real clock because the virtual one stands still during this wait.
    const auto bound = std::chrono::steady_clock::now() + 10s;
    while (clock->pendingTimers() > 0) {
      if (std::chrono::steady_clock::now() > bound) return false;
      std::this_thread::yield();
    }
    return true;
  }
  // The text FakeRecords notes for a registration, with the time in virtual seconds.
  std::string line(const SpaceReady& state, const std::string& token, int at) {
    return state.accountId + " " + token + "@" + std::to_string(at);
  }

  // Declared before the records, which are built with it. Tests that replace the clock replace the
  // records as well, or the noted times would come from the old clock.
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  // Starts unavailable, so no account is ready until a test sets one.
  platform::MutableStateStream<std::shared_ptr<const model::AccountAccessState>> access{
      std::make_shared<const model::AccountAccessState>(Unavailable{})};
  std::shared_ptr<FakeTokens> tokens = std::make_shared<FakeTokens>();
  std::shared_ptr<FakeRecords> records = std::make_shared<FakeRecords>(clock);
  std::atomic<int> uncaught{0};
  std::unique_ptr<PushRegistrationRepo> repo;
};

// Each delay counts from the failure before it: the attempts fall at 0, 0 + 1 = 1, 1 + 5 = 6 and 6
// + 30 = 36 seconds.
TEST_F(PushRegistrationRepoThreads, AnAlwaysFailingWriteIsTriedFourTimesOnTheScheduleAndDroppedQuietly) {
  records->fail = [] { throw std::runtime_error("offline"); };
  start();
  set(kReady);
  ASSERT_TRUE(records->awaitCalls(1));
  pass(1s);
  ASSERT_TRUE(records->awaitCalls(2));
  pass(5s);
  ASSERT_TRUE(records->awaitCalls(3));
  pass(30s);
  ASSERT_TRUE(records->awaitCalls(4));
  // Advanced directly and not through pass(), since no timer is expected after the fourth failure
  // and waiting for one would fail. The 600 s would bring out a fifth attempt.
  clock->advanceBy(600s);
  repo.reset();
  EXPECT_EQ(records->calls(), (std::vector<std::string>{line(kReady, "endpoint-1", 0), line(kReady, "endpoint-1", 1),
                                                         line(kReady, "endpoint-1", 6), line(kReady, "endpoint-1", 36)}));
  // The last failure must be swallowed by the repository and not reach the handler.
  EXPECT_EQ(uncaught.load(), 0);
}

// 401 and 403 stop after the first attempt, while 400 and 500 go through all four.
TEST_F(PushRegistrationRepoThreads, ARefusedSessionEndsTheScheduleAndOtherStatusesRetry) {
  for (const auto& [status, calls] : std::vector<std::pair<int, std::size_t>>{{401, 1}, {403, 1}, {400, 4}, {500, 4}}) {
    SCOPED_TRACE(status);
    // New clock and records for each round, so that times and counts start from zero.
    clock = std::make_shared<platform::VirtualClock>();
    records = std::make_shared<FakeRecords>(clock);
    const int code = status;
    records->fail = [code] { throw model::AccountRpcException(code); };
    set(Unavailable{});
    // The access was put back to unavailable first, because the round before left it ready; each
    // repository thus sees the account become ready after its start.
    start();
    set(kReady);
    ASSERT_TRUE(records->awaitCalls(1));
    for (const auto pause : {1s, 5s, 30s}) {
      // A refused session leaves no timer, so pass() would wait for one in vain.
      if (calls == 1) break;
      pass(pause);
    }
    ASSERT_TRUE(records->awaitCalls(calls));
    repo.reset();
    EXPECT_EQ(records->calls().size(), calls);
    // Whether refused or used up, the schedule leaves no timer behind.
    EXPECT_EQ(clock->pendingTimers(), 0u);
  }
}

TEST_F(PushRegistrationRepoThreads, AnAccessChangeDuringAWaitEndsTheSchedule) {
  for (const model::AccountAccessState& next :
       std::vector<model::AccountAccessState>{kOtherAccount, Revoked{}, Unavailable{}}) {
    clock = std::make_shared<platform::VirtualClock>();
    records = std::make_shared<FakeRecords>(clock);
    records->fail = [] { throw std::runtime_error("offline"); };
    // The round before switched the bridge off; without it this round's first registration would
    // not happen.
    tokens->bridged = true;
    set(Unavailable{});
    start();
    set(kReady);
    ASSERT_TRUE(records->awaitCalls(1));
    // Makes sure that the change falls into the wait and not into the write before it.
    ASSERT_TRUE(clock->awaitPendingTimers(1));
    // The other account's own check is kept out: no platform for it.
    tokens->bridged = false;
    set(next);
    // Longer than the whole schedule of 1 + 5 + 30 = 36 s, so a retry that survived the change
    // would show in the list.
    clock->advanceBy(100s);
    repo.reset();
    EXPECT_EQ(records->calls(), (std::vector<std::string>{line(kReady, "endpoint-1", 0)}));
  }
}

// Four checks come from the six times an account is set ready: the first, the switch to the other
// account, the switch back, and the one after the revocation. Becoming unavailable for a while, or
// being set ready twice in a row, adds none.
TEST_F(PushRegistrationRepoThreads, OneCheckPerReadyAccountUntilItIsRevoked) {
  // Each write fails and waits for its retry, so that a revocation shows as the wait ending.
  records->fail = [] { throw std::runtime_error("offline"); };
  start();
  set(kReady);
  ASSERT_TRUE(records->awaitCalls(1));
  ASSERT_TRUE(clock->awaitPendingTimers(1));
  set(Unavailable{});
  set(kReady);
  set(kOtherAccount);
  ASSERT_TRUE(records->awaitCalls(2));
  ASSERT_TRUE(clock->awaitPendingTimers(1));
  set(kReady);
  ASSERT_TRUE(records->awaitCalls(3));
  // The timer must exist before the revocation; otherwise awaitNoTimers could see zero timers too
  // early and prove nothing.
  ASSERT_TRUE(clock->awaitPendingTimers(1));
  set(kReady);
  set(Revoked{});
  // Shows that the revocation has taken effect before the account is set ready again.
  ASSERT_TRUE(awaitNoTimers());
  set(kReady);
  ASSERT_TRUE(records->awaitCalls(4));
  repo.reset();
  EXPECT_EQ(tokens->checks(), 4);
  // The clock never moves, so every attempt is noted at 0 and none of them is a retry.
  EXPECT_EQ(records->calls(), (std::vector<std::string>{line(kReady, "endpoint-1", 0),
                                                         line(kOtherAccount, "endpoint-1", 0),
                                                         line(kReady, "endpoint-1", 0), line(kReady, "endpoint-1", 0)}));
}

TEST_F(PushRegistrationRepoThreads, ANewTokenCancelsTheRegistrationBeingWritten) {
  records->fail = [this] {
    // Looks at the line just recorded, so only writes of the old token fail.
    if (records->calls().back().find("endpoint-1") != std::string::npos) throw std::runtime_error("offline");
  };
  start();
  set(kReady);
  ASSERT_TRUE(records->awaitCalls(1));
  ASSERT_TRUE(clock->awaitPendingTimers(1));
  // The new token is written at once, at virtual second 0. The old token's retry, due at 1 s, must
  // not appear although 100 s pass.
  tokens->refresh("endpoint-2");
  ASSERT_TRUE(records->awaitCalls(2));
  clock->advanceBy(100s);
  repo.reset();
  EXPECT_EQ(records->calls(), (std::vector<std::string>{line(kReady, "endpoint-1", 0), line(kReady, "endpoint-2", 0)}));
}

// First the bridge is missing, then only the permission; neither the user's request, the check nor
// a new token may write. DENIED reads as OFF, NOT_DETERMINED as NOT_SET.
TEST_F(PushRegistrationRepoThreads, WithoutABridgeOrPermissionNothingIsWrittenAndTheOwnDeviceIsNeverRevoked) {
  tokens->bridged = false;
  tokens->status = PushPermissionStatus::DENIED;
  start();
  set(kReady);
  EXPECT_FALSE(repo->canReceive());
  repo->requestPermissionAndRegister();
  tokens->bridged = true;
  repo->registerIfEnabled();
  tokens->refresh("endpoint-2");
  EXPECT_EQ(repo->notificationSetting(), model::NotificationSetting::OFF);
  tokens->status = PushPermissionStatus::NOT_DETERMINED;
  EXPECT_EQ(repo->notificationSetting(), model::NotificationSetting::NOT_SET);
  EXPECT_FALSE(repo->notificationsAllowed());
  // The own key id is taken out of the set, so the records are called with zero ids.
  repo->revokeDevices({kReady.deviceKeyId});
  // Signing out revokes the own record of the ready account even though nothing was registered in
  // this run.
  repo->unregisterDevice();
  repo.reset();
  EXPECT_EQ(records->calls(), (std::vector<std::string>{"revokeDevices 0", "revokeOwn " + kReady.accountId}));
}

TEST_F(PushRegistrationRepoThreads, AnEmptyScheduleWritesNothing) {
  // The first attempt also comes from the schedule, so with no entries even the user's request
  // writes nothing.
  start({});
  set(kReady);
  repo->requestPermissionAndRegister();
  repo.reset();
  EXPECT_TRUE(records->calls().empty());
}

}  // namespace
}  // namespace vorla::services::push_registration_repo_test
