/*
 * Checks the start-up order and the background tasks of AppCoordinator through fakes that write to
 * one shared CallLog, so calls to different collaborators can be compared in a single sequence.
 * The fixture seeds a real settings repository in a temporary directory; a test then sets its
 * script, calls start() and drives sign-in, settings or foreground changes. Because the
 * coordinator works on other threads, tests wait for log entries with awaitCall, or use settle()
 * before claiming that something did not happen. The last test calls the two decision functions
 * directly, without threads.
 */
#include "shared/flowcoordinator/coordinator/app_coordinator.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/settings/settings_store.hpp"
#include "shared/flowcoordinator/tests/root_fakes.hpp"
#include "shared/flowcoordinator/tests/test_support.hpp"
#include "shared/services/vorla_settings_service.hpp"

namespace vorla::flowcoordinator::app_coordinator_test {
namespace {

using testing::awaitValue;
using testing::ScriptedAuthState;
using Calls = std::vector<std::string>;

// One ordered log of the calls the start-up makes across its collaborators.
struct CallLog {
  void add(std::string call) {
    calls.update([&](Calls all) {
      // The call is copied rather than moved, since a second run would otherwise append an empty
      // string.
      all.push_back(call);  // update may run this more than once
      return all;
    });
  }
  // A stream rather than a plain vector, so that tests can block until an entry appears while
  // other threads append.
  platform::MutableStateStream<Calls> calls{{}};
};

class LoggingAnalytics final : public lumar::IAnalyticsService {
 public:
  explicit LoggingAnalytics(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
  void logEvent(const std::string& name, const std::optional<lumar::AnalyticsProperties>& params) override {
    // An entry is the event name, a space and the properties as JSON, such as app_opened
    // {"onboarding_completed":false}. An event without properties ends in an empty object, so the
    // format stays the same.
    log_->add(name + " " + params.value_or(lumar::AnalyticsProperties::object()).dump());
  }
  void setAnalyticsCollectionEnabled(bool enabled) override {
    log_->add(std::string("analytics ") + (enabled ? "on" : "off"));
  }
  void setUserId(const std::optional<std::string>&) override {}
  void setUserProperty(const std::string&, const std::optional<std::string>&) override {}

 private:
  std::shared_ptr<CallLog> log_;
};

class LoggingErrorReporting final : public lumar::IErrorReportingService {
 public:
  explicit LoggingErrorReporting(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
  void addBreadcrumb(const std::string&, const std::optional<std::string>&) override {}
  void captureException(const std::exception_ptr& error) override {
    // Records the type alone, not the message, so different runtime errors give the same entry
    // "captured runtime_error". A test that waits for it must know which failure comes first.
    log_->add("captured " + platform::shortTypeName(error));
  }
  void captureMessage(const std::string&) override {}
  void setEnabled(bool enabled) override { log_->add(std::string("errors ") + (enabled ? "on" : "off")); }
  void setExtra(const std::string&, const std::string&) override {}
  void setTag(const std::string&, const std::string&) override {}
  void setUserId(const std::optional<std::string>&) override {}

 private:
  std::shared_ptr<CallLog> log_;
};

class LoggingDeletion final : public account::IAccountDeletionRepo {
 public:
  explicit LoggingDeletion(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
  platform::StateStream<bool> hasPendingDeletion() const override { return pending_.asStateStream(); }
  void deleteWithCurrentSession() override {}
  bool resumePendingDeletion() override {
    // Logged before the throw, so a failing attempt still shows its place in the order.
    log_->add("resume deletion");
    if (failing) throw std::runtime_error("deletion service down");
    return false;
  }
  // Neither atomic nor locked: set it before start(), because the coordinator reads it from its
  // own threads.
  bool failing = false;

 private:
  std::shared_ptr<CallLog> log_;
  platform::MutableStateStream<bool> pending_{false};
};

class LoggingAuth final : public ScriptedAuthState {
 public:
  explicit LoggingAuth(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
  // Only records the call. The sign-in state changes when a test calls signIn or signOut, so
  // "initialize" in the log does not mean that anyone is signed in.
  void initialize() override { log_->add("initialize"); }

 private:
  std::shared_ptr<CallLog> log_;
};

// The legal repository: fetched versions and a stored acceptance scripted, uploads and
// look-ups logged.
class LoggingLegal final : public services::ILegalRepo {
 public:
  explicit LoggingLegal(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
  std::optional<model::LegalVersions> currentVersions() override {
    // This is the entry settle() counts. It is written as the fetch begins, so what the
    // coordinator does with the result may still be under way when the entry is seen.
    log_->add("fetch versions");
    std::lock_guard lock(mutex_);
    return fetched_;
  }
  std::optional<model::LegalAcceptance> findAcceptance(const std::string& privacy, const std::string& terms) override {
    log_->add("find " + privacy + " " + terms);
    std::lock_guard lock(mutex_);
    return stored_;
  }
  void recordAcceptance(const model::LegalAcceptance& acceptance) override {
    // Logged before the scripted failure, so an upload entry means tried, not succeeded.
    log_->add("upload " + acceptance.privacyPolicyVersion + " " + acceptance.termsVersion);
    std::lock_guard lock(mutex_);
    if (failUploads_) throw std::runtime_error("backend down");
  }
  // The script may change while the coordinator's tasks read it.
  void setFetched(std::optional<model::LegalVersions> versions) {
    std::lock_guard lock(mutex_);
    fetched_ = std::move(versions);
  }
  void setStored(std::optional<model::LegalAcceptance> acceptance) {
    std::lock_guard lock(mutex_);
    stored_ = std::move(acceptance);
  }
  void setFailUploads(bool fail) {
    std::lock_guard lock(mutex_);
    failUploads_ = fail;
  }

 private:
  std::shared_ptr<CallLog> log_;
  std::mutex mutex_;
  std::optional<model::LegalVersions> fetched_;
  std::optional<model::LegalAcceptance> stored_;
  bool failUploads_ = false;
};

// The real settings repository with its legal writes logged once written; its reads may be made to fail.
class LoggingSettings final : public services::ISettingsRepo {
 public:
  LoggingSettings(std::shared_ptr<services::SettingsRepo> real, std::shared_ptr<CallLog> log)
      : real_(std::move(real)), log_(std::move(log)) {}
  platform::Flow<model::VorlaSettings> observe() override { return real_->observe(); }
  model::VorlaSettings get() override {
    // Only get() fails; observe() still delivers from the real repository.
    if (failReads) throw std::runtime_error("suite unreadable");
    return real_->get();
  }
  void acceptLegal(const std::string& p, const std::string& t, std::int64_t at) override {
    real_->acceptLegal(p, t, at);
    // Written after the real repository has the values, so a test that has seen the entry can read
    // them back at once.
    log_->add("accept " + p + " " + t + " " + std::to_string(at));
  }
  // The empty overrides drop their writes. A test that needs one of these settings to change must
  // forward it to the real repository, as setBatchSize does.
  void completeOnboarding() override {}
  void setActiveModelVariantId(const std::optional<std::string>&) override {}
  void setAutomaticToolSelection(bool) override {}
  void setBatchSize(std::int32_t v) override { real_->setBatchSize(v); }
  void setCurrentLegalVersions(const model::LegalVersions& v) override {
    real_->setCurrentLegalVersions(v);
    log_->add("store " + v.privacyPolicyVersion + " " + v.termsVersion);
  }
  // Atomic because the coordinator's threads read it.
  std::atomic<bool> failReads{false};
  void setEnabledToolIds(const platform::OrderedSet<std::string>&) override {}
  void setFlashAttentionEnabled(bool) override {}
  void setGpuAccelerationEnabled(bool) override {}
  void setHasCompletedOnboarding(bool v) override { real_->setHasCompletedOnboarding(v); }
  void setOnboardingStepId(const std::optional<std::string>&) override {}
  void setResponseStyle(model::ResponseStyle) override {}
  void setShowInferenceStats(bool) override {}
  void setSpeculativeDecodingEnabled(bool) override {}
  void setThinkingEnabled(bool) override {}
  void setWebToolsEnabled(bool) override {}

 private:
  std::shared_ptr<services::SettingsRepo> real_;
  std::shared_ptr<CallLog> log_;
};

class AppCoordinatorThreads : public ::testing::Test {
 protected:
  AppCoordinatorThreads() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorla-app-XXXXXX").string();
    // mkdtemp replaces the X characters in place and so needs the string's writable buffer. Each
    // test gets a directory, and so a settings file, of its own.
    dir_ = ::mkdtemp(pattern.data());
    settings = std::make_shared<services::SettingsRepo>(
        std::make_shared<services::VorlaSettingsService>(platform::SettingsStore::openFile(dir_ / "suite.json")));
    // Seeded through the real repository, not the logging one, so the log stays free of a "store"
    // entry the coordinator did not cause.
    settings->setCurrentLegalVersions({"privacy-v3", "terms-v3"});
    logged = std::make_shared<LoggingSettings>(settings, log);
  }
  ~AppCoordinatorThreads() override {
    // The order matters: the coordinator goes first, then its scope is cancelled and joined, so
    // that no task still uses the fakes or the settings file when the directory is removed.
    app.reset();
    scope.cancel();
    scope.join();
    std::filesystem::remove_all(dir_);
  }

  // Constructing the coordinator is what sets its work going, so anything the first calls depend
  // on must be scripted before this. It gets the logging settings, while tests write through the
  // real ones.
  void start() {
    app = std::make_unique<AppCoordinator>(
        AppCoordinator::Collaborators{.settingsRepo = logged,
                                      .authRepo = auth,
                                      .analytics = std::make_shared<LoggingAnalytics>(log),
                                      .errorReporting = std::make_shared<LoggingErrorReporting>(log),
                                      .legal = legal,
                                      .scope = scope,
                                      .accountDeletion = deletion,
                                      .foreground = foreground.asStateStream()});
  }
  Calls awaitCall(const std::string& call) {
    try {
      // Searches the whole log, so it returns at once for a call made earlier and cannot wait for
      // a second occurrence; countOf serves for that. On a time-out the log is printed and the
      // exception ends the test.
      return awaitValue(log->calls.asStateStream(),
                        [&](const Calls& all) { return std::find(all.begin(), all.end(), call) != all.end(); });
    } catch (const platform::TimeoutError&) {
      ADD_FAILURE() << "no " << call << " in " << ::testing::PrintToString(calls());
      throw;
    }
  }
  Calls calls() const { return log->calls.value(); }
  long countOf(const std::string& call) const {
    const auto all = calls();
    return std::count(all.begin(), all.end(), call);
  }
  // Lets the tasks settle: a foreground return is a pass of task 3 that ends with a fetch. The
  // foreground stream never repeats a value to its collector, so a leave and return both set
  // before the task's turn are no return at all: they are set again until a fetch shows.
  void settle() {
    // Counted before the foreground changes, so that only a fetch made after this point can end
    // the wait.
    const long fetches = countOf("fetch versions");
    const auto fetched = [&](const Calls& all) {
      return std::count(all.begin(), all.end(), "fetch versions") > fetches;
    };
    for (int attempt = 0; attempt < 40; ++attempt) {
      foreground.set(false);
      // The pause grows from 5 ms to 200 ms over the 40 attempts, giving a slow machine more time
      // to notice the leave. With 250 ms of waiting per attempt, giving up takes about 14 seconds.
      std::this_thread::sleep_for(std::chrono::milliseconds(5 * (attempt + 1)));
      foreground.set(true);
      try {
        platform::withTimeout(std::chrono::milliseconds(250),
                              [&] { return log->calls.asStateStream().waitUntil(fetched); });
        return;
      } catch (const platform::TimeoutError&) {
      }
    }
    ADD_FAILURE() << "no new fetch in " << ::testing::PrintToString(calls());
    throw platform::TimeoutError("no new fetch");
  }

  std::filesystem::path dir_;
  // Must stay declared above auth, legal and deletion: member initializers run in declaration
  // order, and those three copy this pointer.
  std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
  std::shared_ptr<services::SettingsRepo> settings;
  std::shared_ptr<LoggingSettings> logged;
  std::shared_ptr<LoggingAuth> auth = std::make_shared<LoggingAuth>(log);
  std::shared_ptr<LoggingLegal> legal = std::make_shared<LoggingLegal>(log);
  std::shared_ptr<LoggingDeletion> deletion = std::make_shared<LoggingDeletion>(log);
  platform::MutableStateStream<bool> foreground{true};
  platform::Scope scope = platform::Scope::create();
  std::unique_ptr<AppCoordinator> app;
};

std::vector<std::string> startUpCalls(const Calls& all) {
  Calls out;
  for (const auto& call : all) {
    // Fetches come from a task of their own, so their place among the start-up calls varies from
    // run to run; leaving them out makes an exact comparison possible.
    if (call != "fetch versions") out.push_back(call);
  }
  return out;
}

TEST_F(AppCoordinatorThreads, StartUpReportsTheOpeningThenResumesDeletionThenStartsSignIn) {
  deletion->failing = true;
  start();
  awaitCall("initialize");
  // The deletion failure is reported between "resume deletion" and "initialize": it is caught, and
  // sign-in starts all the same.
  EXPECT_EQ(startUpCalls(calls()), (Calls{"analytics on", "errors on", "app_opened {\"onboarding_completed\":false}",
                                          "resume deletion", "captured runtime_error", "initialize"}));
}

TEST_F(AppCoordinatorThreads, AFailingSettingsReadStillStartsSignIn) {
  logged->failReads = true;
  start();
  awaitCall("initialize");
  // The entries for analytics, error reporting and the opening event are absent because the read
  // they depend on threw. That failure is reported once, and the later steps still run.
  EXPECT_EQ(startUpCalls(calls()), (Calls{"captured runtime_error", "resume deletion", "initialize"}));
}

TEST_F(AppCoordinatorThreads, AcceptancesAreUploadedOnceWhileSignedIn) {
  // Accepted before the start and through the real repository, so the coordinator finds it already
  // stored.
  settings->acceptLegal("privacy-v3", "terms-v3", 5);
  start();
  auth->signOut();
  // Gives an unwanted upload time to show; a count of zero right after start() would prove
  // nothing.
  settle();
  EXPECT_EQ(countOf("upload privacy-v3 terms-v3"), 0);

  auth->signIn();
  awaitCall("upload privacy-v3 terms-v3");
  // The same acceptance again (an unrelated settings change) is not uploaded again.
  settings->setBatchSize(4);
  settle();
  EXPECT_EQ(countOf("upload privacy-v3 terms-v3"), 1);

  // A failed upload is reported; the task goes on with the next acceptance.
  legal->setFailUploads(true);
  settings->acceptLegal("privacy-v4", "terms-v4", 6);
  // Has to be seen before uploads are allowed again, or the upload of v4 might succeed. It is the
  // first failure in this test, so the entry can only come from that upload.
  awaitCall("captured runtime_error");
  legal->setFailUploads(false);
  settings->acceptLegal("privacy-v5", "terms-v5", 7);
  // Shows that the task outlived the exception.
  awaitCall("upload privacy-v5 terms-v5");
}

TEST_F(AppCoordinatorThreads, FetchedVersionsAreStoredOnlyWhenTheyDiffer) {
  // Three passes follow: versions equal to the seeded ones, no versions at all, and a new privacy
  // version with the old terms. Only the third may write.
  legal->setFetched(model::LegalVersions{"privacy-v3", "terms-v3"});
  start();
  settle();
  legal->setFetched(std::nullopt);
  settle();
  legal->setFetched(model::LegalVersions{"privacy-v4", "terms-v3"});
  settle();
  // settle() returns once the fetch has begun, so the write that follows it is awaited separately.
  awaitCall("store privacy-v4 terms-v3");
  Calls stores;
  for (const auto& call : calls()) {
    // rfind with position 0 tests for a prefix without searching the rest of the string.
    if (call.rfind("store", 0) == 0) stores.push_back(call);
  }
  EXPECT_EQ(stores, Calls{"store privacy-v4 terms-v3"});
  EXPECT_EQ(settings->get().currentPrivacyPolicyVersion, "privacy-v4");
}

TEST_F(AppCoordinatorThreads, AnAcceptanceHeldByTheBackendIsBroughtDown) {
  // Needed for the look-up: versionsToRestore asks for nothing until onboarding is complete, as
  // the rules test below shows.
  settings->setHasCompletedOnboarding(true);
  legal->setStored(model::LegalAcceptance{"privacy-v3", "terms-v3", 42});
  start();
  auth->signIn();
  // The 42 is the time held by the backend, so the acceptance keeps its first moment instead of
  // getting the time of the download.
  awaitCall("accept privacy-v3 terms-v3 42");
  // Now accepted here: nothing more is asked of the backend.
  settle();
  EXPECT_EQ(countOf("find privacy-v3 terms-v3"), 1);
}

TEST(AppCoordinatorRulesTest, OnlyASignedInCompleteAcceptanceIsUploadedAndOnlyAMissingOneLookedUp) {
  const account::AuthState in = account::auth_state::Authenticated{account::AuthUser{"a", "a@example.com"}};
  const account::AuthState out = account::auth_state::Unauthenticated{};
  model::VorlaSettings accepted;
  accepted.hasCompletedOnboarding = true;
  accepted.currentPrivacyPolicyVersion = "p3";
  accepted.currentTermsVersion = "t3";
  accepted.acceptedPrivacyPolicyVersion = "p3";
  accepted.acceptedTermsVersion = "t3";
  accepted.legalAcceptedAtEpochMilliseconds = 9;
  // The variants differ from the accepted settings by one step each: noTime lacks the moment of
  // acceptance, older accepted terms t2 while t3 is current, and onboarding is older with
  // onboarding unfinished.
  model::VorlaSettings noTime = accepted;
  noTime.legalAcceptedAtEpochMilliseconds.reset();
  model::VorlaSettings older = accepted;
  older.acceptedTermsVersion = "t2";
  model::VorlaSettings onboarding = older;
  onboarding.hasCompletedOnboarding = false;

  EXPECT_EQ(acceptanceToUpload(accepted, in), (model::LegalAcceptance{"p3", "t3", 9}));
  EXPECT_EQ(acceptanceToUpload(accepted, out), std::nullopt);
  // Matching versions are not enough; without a time the acceptance is incomplete and is not sent.
  EXPECT_EQ(acceptanceToUpload(noTime, in), std::nullopt);

  EXPECT_EQ(versionsToRestore(accepted, in), std::nullopt);
  // The result names the current versions, p3 and t3, not the accepted t2, since the question to
  // the backend is whether the current texts were accepted elsewhere.
  EXPECT_EQ(versionsToRestore(older, in), (model::LegalVersions{"p3", "t3"}));
  EXPECT_EQ(versionsToRestore(older, out), std::nullopt);
  EXPECT_EQ(versionsToRestore(onboarding, in), std::nullopt);
}

}  // namespace
}  // namespace vorla::flowcoordinator::app_coordinator_test
