/*
 * Tests how the signed-in account and its access state decide when the analytics and error
 * reporting sinks get an identifier or a reset. The sinks and the identifier source write to one
 * log, so the order between them can be checked as well as the calls themselves. The repository
 * works on pool threads: a test moves the auth and access streams, waits for a number of lines,
 * then ends the repository before comparing the full log. The settings store outlives a
 * repository, so starting a second one in the same test acts as the next launch.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/async/timer_clock.hpp"
#include "shared/account/status/analytics_identity_repo.hpp"
#include "shared/account/tests/access_test_support.hpp"

namespace vorla::account::analytics_identity_repo_test {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;
using model::AccountAccessState;

// Every sink call and every identifier request, as lines a test waits for.
class Log {
 public:
  void add(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
    changed_.notify_all();
  }
  // The count covers the whole test, including lines from an earlier launch.
  bool awaitLines(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return lines_.size() >= count; });
  }
  Lines lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  Lines lines_;
};

// Only setUserId leaves a line, with "reset" standing for an empty identifier; the other calls are
// ignored so that the log holds nothing but identity changes.
class LoggingAnalytics final : public lumar::IAnalyticsService {
 public:
  explicit LoggingAnalytics(Log& log) : log_(log) {}
  void logEvent(const std::string&, const std::optional<lumar::AnalyticsProperties>&) override {}
  void setAnalyticsCollectionEnabled(bool) override {}
  void setUserId(const std::optional<std::string>& id) override { log_.add("analytics " + id.value_or("reset")); }
  void setUserProperty(const std::string&, const std::optional<std::string>&) override {}

 private:
  Log& log_;
};

class LoggingErrorReporting final : public lumar::IErrorReportingService {
 public:
  explicit LoggingErrorReporting(Log& log) : log_(log) {}
  void addBreadcrumb(const std::string&, const std::optional<std::string>&) override {}
  void captureException(const std::exception_ptr& error) override {
    try {
      // An exception_ptr gives no direct access to its message, so it is rethrown and caught to
      // read it.
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      log_.add(std::string("captured ") + e.what());
    }
  }
  void captureMessage(const std::string&) override {}
  void setEnabled(bool) override {}
  void setExtra(const std::string&, const std::string&) override {}
  void setTag(const std::string&, const std::string&) override {}
  void setUserId(const std::optional<std::string>& id) override { log_.add("errors " + id.value_or("reset")); }

 private:
  Log& log_;
};

// Returns whatever identifier the test has set and logs each request with the virtual time in
// whole seconds, which lets a test check retry delays from the text, as in "derive acc@35".
class ScriptedIds final : public IAnalyticsIdSource {
 public:
  ScriptedIds(Log& log, std::shared_ptr<platform::VirtualClock> clock) : log_(log), clock_(std::move(clock)) {}
  std::optional<std::string> analyticsId(const std::string& accountId) override {
    log_.add("derive " + accountId + "@" + std::to_string(clock_->now() / 1s));
    // The repository asks from a pool thread while a test may be replacing the identifier, so both
    // sides take this mutex.
    std::lock_guard lock(mutex);
    return id;
  }
  std::mutex mutex;
  std::optional<std::string> id = "id-1";

 private:
  Log& log_;
  std::shared_ptr<platform::VirtualClock> clock_;
};

// The repository runs on the default pool while the test moves the states it observes.
struct AnalyticsIdentityRepoThreads : ::testing::Test {
  AnalyticsIdentityRepoThreads() {
    // A folder of this process's own: tests of this fixture run as parallel processes, and a
    // name made from anything they share (a heap address is the same in every process under
    // the address sanitizer) lets one test remove the folder another one is writing in.
    std::string pattern = (std::filesystem::temp_directory_path() / "vorla-analytics-identity-XXXXXX").string();
    // mkdtemp creates the folder and overwrites the trailing X characters in the buffer, so
    // afterwards the string holds the real path.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir = pattern;
    settings = platform::SettingsStore::openFile(dir / "settings.json");
  }
  // The repository ends first and the folder goes last, so that no settings write is under way
  // while the folder is being removed.
  ~AnalyticsIdentityRepoThreads() override {
    repo.reset();
    scope.cancel();
    std::filesystem::remove_all(dir);
  }
  // May be called again after settle() to act as a new launch: settings, auth state, access state
  // and log all carry over. The flag is captured by value because the callback outlives this call.
  void start(bool existingInstall = false) {
    repo = std::make_unique<AnalyticsIdentityRepo>(
        AnalyticsIdentityRepo::Collaborators{.authRepo = auth,
                                             .accountAccess = access.asStateStream(),
                                             .analyticsIds = ids,
                                             .sinks = AnalyticsIdentitySinks{analytics, errors},
                                             .settings = settings,
                                             .isExistingInstall = [existingInstall] { return existingInstall; },
                                             .scope = scope});
  }
  // Only the account matters to these tests; the other two values are fixed.
  void ready(const std::string& account) {
    access.set(std::make_shared<const AccountAccessState>(model::account_access::SpaceReady{account, "k", "p"}));
  }
  // Ends the repository's work so far: what it has logged is all it will log.
  Lines settle() {
    repo.reset();
    return log.lines();
  }

  std::filesystem::path dir;
  std::shared_ptr<platform::SettingsStore> settings;
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);
  Log log;
  std::shared_ptr<testing_support::ScriptedAuthRepo> auth = std::make_shared<testing_support::ScriptedAuthRepo>();
  // Starts as not evaluated, so no account counts as ready until a test calls ready().
  platform::MutableStateStream<AccountAccessStatePtr> access{std::make_shared<const AccountAccessState>(
      model::account_access::Unavailable{model::AccountAccessUnavailableReason::NOT_EVALUATED})};
  std::shared_ptr<ScriptedIds> ids = std::make_shared<ScriptedIds>(log, clock);
  std::shared_ptr<LoggingAnalytics> analytics = std::make_shared<LoggingAnalytics>(log);
  std::shared_ptr<LoggingErrorReporting> errors = std::make_shared<LoggingErrorReporting>(log);
  std::unique_ptr<AnalyticsIdentityRepo> repo;
};

// Nobody is signed in at the first launch, yet both sinks are reset, because the install already
// existed and had not been cleared. The launch stores that the reset is done and drops the
// identified flag, and the second launch relies on that.
TEST_F(AnalyticsIdentityRepoThreads, AnOnboardedInstallationGetsOneLegacyResetOnItsFirstLaunch) {
  settings->putBoolean(AnalyticsIdentityRepo::KEY_IDENTIFIED, true);
  start(true);
  ASSERT_TRUE(log.awaitLines(2));
  EXPECT_EQ(settle(), (Lines{"analytics reset", "errors reset"}));
  EXPECT_EQ(settings->getBoolean(AnalyticsIdentityRepo::KEY_LEGACY_IDENTITY_CLEARED), true);
  EXPECT_EQ(settings->getBoolean(AnalyticsIdentityRepo::KEY_IDENTIFIED), false);
  // The next launch sends no reset before the identification.
  auth->signIn("acc", "a@example.test");
  ready("acc");
  // The settings now say that the reset is done, so this launch adds three lines to the two
  // already there, five in all.
  start(true);
  ASSERT_TRUE(log.awaitLines(5));
  EXPECT_EQ(settle(), (Lines{"analytics reset", "errors reset", "derive acc@0", "analytics id-1", "errors id-1"}));
}

// Identification needs the signed-in account and the ready account to be the same. While "other"
// is ready and "acc" signed in, nothing may be sent; a reset or a request for "other" would show
// up ahead of the first expected line.
TEST_F(AnalyticsIdentityRepoThreads, AFreshInstallationAndAnAccountNotReadySendNothing) {
  auth->signIn("acc", "a@example.test");
  start(false);
  ready("other");
  auth->signIn("acc", "a@example.test");
  // Ready for the signed-in account at last: the identifier is the first thing sent.
  ready("acc");
  ASSERT_TRUE(log.awaitLines(3));
  EXPECT_EQ(settle(), (Lines{"derive acc@0", "analytics id-1", "errors id-1"}));
  EXPECT_EQ(settings->getBoolean(AnalyticsIdentityRepo::KEY_IDENTIFIED), true);
}

// Both sinks have been reset by the time saving the marker fails. The error goes to error
// reporting and the work carries on, so the identification still follows.
TEST_F(AnalyticsIdentityRepoThreads, AFailedLegacyResetIsReportedAndTheIdentificationGoesAhead) {
  bool failOnce = true;
  settings->setBeforeRenameHook([&failOnce] {
    // The exchange clears the flag as it reads it, so just the first save fails and the later save
    // of the identified flag succeeds.
    if (std::exchange(failOnce, false)) throw std::runtime_error("disk full");
  });
  auth->signIn("acc", "a@example.test");
  ready("acc");
  start(true);
  ASSERT_TRUE(log.awaitLines(6));
  EXPECT_EQ(settle(), (Lines{"analytics reset", "errors reset", "captured disk full", "derive acc@0", "analytics id-1",
                             "errors id-1"}));
  // Not marked as done, so the next launch resets again.
  EXPECT_EQ(settings->getBoolean(AnalyticsIdentityRepo::KEY_LEGACY_IDENTITY_CLEARED), std::nullopt);
  // The two flags are independent: this one was saved by the identification although the legacy
  // marker never was.
  EXPECT_EQ(settings->getBoolean(AnalyticsIdentityRepo::KEY_IDENTIFIED), true);
}

// With no identifier to be had, the source is asked again after 5, 30, 120 and then every 600
// seconds. The pauses add up to requests at 5, 35, 155, 755 and 1355. The error is captured after
// the first miss only, so each retry adds one line.
TEST_F(AnalyticsIdentityRepoThreads, AMissingEnvelopeIsReportedOnceAndRetriedOnTheDelays) {
  {
    std::lock_guard lock(ids->mutex);
    ids->id.reset();
  }
  auth->signIn("acc", "a@example.test");
  ready("acc");
  start();
  ASSERT_TRUE(log.awaitLines(2));
  std::size_t expected = 2;
  for (auto pause : {5s, 30s, 120s, 600s, 600s}) {
    // The pause must already be pending when the clock moves; if the clock went first, the pause
    // would be counted from the later time and the retry would not come.
    ASSERT_TRUE(clock->awaitPendingTimers(1));
    clock->advanceBy(pause);
    ASSERT_TRUE(log.awaitLines(++expected));
  }
  EXPECT_EQ(settle(), (Lines{"derive acc@0", "captured analytics_identity_unavailable", "derive acc@5", "derive acc@35",
                             "derive acc@155", "derive acc@755", "derive acc@1355"}));
}

// The first sign-out resets both sinks because an identifier had been sent. The second finds
// nothing left to reset.
TEST_F(AnalyticsIdentityRepoThreads, OnlyTheFirstSignOutAfterAnIdentificationResets) {
  auth->signIn("acc", "a@example.test");
  ready("acc");
  start();
  ASSERT_TRUE(log.awaitLines(3));
  auth->signOut();
  ASSERT_TRUE(log.awaitLines(5));
  // Signed out again after a pass through another target: already reset, so nothing is sent.
  auth->current.set(auth_state::Initializing{});
  auth->signOut();
  // Settled once the next account's identification shows.
  {
    // The silence after the second sign-out cannot be waited for, so another account is identified
    // instead: a surplus reset would appear before its lines. The new identifier tells the two
    // identifications apart.
    std::lock_guard lock(ids->mutex);
    ids->id = "id-2";
  }
  auth->signIn("next", "n@example.test");
  ready("next");
  ASSERT_TRUE(log.awaitLines(8));
  EXPECT_EQ(settle(), (Lines{"derive acc@0", "analytics id-1", "errors id-1", "analytics reset", "errors reset",
                             "derive next@0", "analytics id-2", "errors id-2"}));
}

}  // namespace
}  // namespace vorla::account::analytics_identity_repo_test
