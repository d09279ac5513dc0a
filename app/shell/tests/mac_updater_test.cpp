// The updater: the pill titles and the menu item; the feed configuration that starts the
// framework or silently does not; the channels the account allows, as stored; the pending update
// through the framework's callbacks (a scripted framework reaches `ready`, which the feed's
// framework never does); and, against the update feed's stand-in, what a person sees.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QWindow>

#include <filesystem>
#include <sodium.h>

#include "app/shell/mac_update_window.hpp"
#include "app/shell/mac_updater.hpp"
#include "app/shell/updates/feed_updater.hpp"
#include "app/shell/updates/tests/feed_updater_testing.hpp"
#include "platform/bytes/base64.hpp"
#include "platform/bytes/random.hpp"
#include "platform/log/system_log.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "testing/backend/local_backend.hpp"
#include "testing/loopback/tls_material.hpp"
#include "testing/updates/updates_stand_in.hpp"

namespace vorla::app::mac_updater_test {
namespace {

using Kind = AccountUpdateChannels::Kind;
using updates::testing::RecordingWindow;

// Only the length matters to the scripted tests: 32 bytes are accepted, while 31 and 33 are
// refused below.
std::string validKey() { return platform::toBase64(platform::Bytes(32, 9)); }

// A null argument leaves its entry out of the bundle instead of storing a null, which is how the
// tests describe a missing address or key.
platform::BundleInfo feedBundle(platform::OrderedJson url, platform::OrderedJson key) {
  platform::OrderedJson values = platform::OrderedJson::object();
  if (!url.is_null()) values[std::string(updates::kFeedUrlKey)] = std::move(url);
  if (!key.is_null()) values[std::string(updates::kPublicKeyKey)] = std::move(key);
  return platform::BundleInfo(std::move(values));
}

// A framework whose every callback the test makes.
struct ScriptedController final : updates::UpdateController {
  // Starts false, so a true value seen by the updater must have come from a successful start.
  platform::MutableStateStream<bool> canCheck{false};
  bool failsToStart = false;
  int checks = 0;
  // Throws before touching canCheck, so a failed start leaves it false.
  void startUpdater() override {
    if (failsToStart) throw updates::UpdaterStartError("no");
    canCheck.set(true);
  }
  platform::StateStream<bool> canCheckForUpdates() const override { return canCheck.asStateStream(); }
  void checkForUpdates() override { ++checks; }
};

// The account's channels as the test sends them.
struct ScriptedAccount {
  // Empty until an updater has subscribed. Calling it earlier would throw std::bad_function_call,
  // so a test checks it first.
  std::function<void(const AccountUpdateChannels&)> deliver;
  // The returned source captures this object, which therefore has to outlive its use. The
  // subscription handed back is an empty one, and values reach the callback directly when the test
  // calls deliver, without the main dispatcher.
  AccountChannelsSource source() {
    return [this](std::function<void(const AccountUpdateChannels&)> callback) {
      deliver = std::move(callback);
      return platform::Subscription();
    };
  }
};

// Supplies a settings store, a hand-driven main thread and a log that can be read back. Work
// posted to the main dispatcher runs when a test drains it, so a test decides when a framework
// value arrives.
class MacUpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(directory_);
    defaults_ = platform::SettingsStore::openFile(directory_ / "standard.json");
    // Counts changes to the channels entry alone, so writes to other settings do not disturb the
    // totals.
    writes_ = defaults_->addChangeListener([this](const std::vector<std::string>& keys) {
      for (const auto& key : keys) writes_count_ += key == kUpdateChannelsKey;
    });
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  MacUpdaterEnvironment scripted() {
    MacUpdaterEnvironment environment;
    environment.main = main_;
    environment.accountChannels = account_.source();
    // The factory hands out the same controller each time and notes the configuration, so the size
    // of made_ tells how often a framework was asked for. The delegate is ignored because the
    // tests call the updater's callbacks themselves.
    environment.makeController = [this](const updates::FeedConfiguration& configuration, updates::UpdaterDelegate&) {
      made_.push_back(configuration);
      return controller_;
    };
    return environment;
  }
  // The marker keeps a missing entry apart from a stored empty list, which is what signing out is
  // expected to leave.
  std::vector<std::string> stored() const { return defaults_->getStringArray(kUpdateChannelsKey).value_or(std::vector<std::string>{"<none>"}); }

  // The process id alone is enough within one run: tests in a process follow one another, and
  // TearDown removes the folder in between.
  std::filesystem::path directory_ = std::filesystem::temp_directory_path() / ("mac-updater-" + std::to_string(::getpid()));
  std::shared_ptr<platform::SettingsStore> defaults_;
  platform::SettingsStore::ListenerToken writes_;
  int writes_count_ = 0;
  std::shared_ptr<platform::ManualDispatcher> main_ = std::make_shared<platform::ManualDispatcher>();
  std::shared_ptr<ScriptedController> controller_ = std::make_shared<ScriptedController>();
  std::vector<updates::FeedConfiguration> made_;
  ScriptedAccount account_;
  std::shared_ptr<platform::CapturingLogSink> log_ = std::make_shared<platform::CapturingLogSink>();
  // Built from log_, so it has to be declared after it. It also goes first on destruction, while
  // the sink still exists.
  platform::ScopedLogSink logging_{log_};
};

TEST(MacUpdater, PillTitles) {
  EXPECT_EQ(pillTitle(MacPendingUpdate::ready), QString::fromUtf8("Relaunch to update"));
  EXPECT_EQ(pillTitle(MacPendingUpdate::found), QString::fromUtf8("Update Vorla"));
}

// An unusable feed is a quiet state and not an error: the factory is not called, the menu item is
// disabled, and triggering it anyway does nothing.
TEST_F(MacUpdaterTest, AnInvalidFeedStartsNoFrameworkAndLogsNothing) {
  std::string broken = validKey();
  // The line break lands inside otherwise valid Base64, so a decoder that skips white space would
  // accept this key and fail the test.
  broken.insert(10, "\n");
  struct Case {
    const char* what;
    platform::OrderedJson url;
    platform::OrderedJson key;
  };
  const std::vector<Case> cases = {
      {"no feed address", nullptr, validKey()},
      {"an http feed", "http://updates.example.org/feed.json", validKey()},
      {"no host", "https:///feed.json", validKey()},
      {"a 31-byte key", "https://updates.example.org/feed.json", platform::toBase64(platform::Bytes(31, 9))},
      {"a 33-byte key", "https://updates.example.org/feed.json", platform::toBase64(platform::Bytes(33, 9))},
      {"a key with a line break", "https://updates.example.org/feed.json", broken},
      {"no key", "https://updates.example.org/feed.json", nullptr},
  };
  for (const auto& c : cases) {
    MacUpdater updater{nullptr};
    updater.start(feedBundle(c.url, c.key), defaults_, scripted());
    main_->drain();
    EXPECT_FALSE(updater.hasController()) << c.what;
    EXPECT_FALSE(updater.canCheckForUpdates()) << c.what;
    MacCheckForUpdatesButton button;
    button.setUpdater(&updater);
    EXPECT_FALSE(button.enabled()) << c.what;
    // Triggered although disabled, and followed by the direct call, so that both routes are shown
    // to end without a check.
    button.trigger();
    updater.checkForUpdatesOrRelaunch();
  }
  EXPECT_TRUE(made_.empty());
  EXPECT_EQ(controller_->checks, 0);
  EXPECT_TRUE(log_->records().empty());

  // The counterpart with a good feed uses the same environment, which shows that the empty results
  // above come from the configurations.
  MacUpdater valid{nullptr};
  valid.start(feedBundle("https://updates.example.org/feed.json", validKey()), defaults_, scripted());
  // The ability to check arrives through the main dispatcher; without draining it the updater
  // would not have seen the true value yet.
  main_->drain();
  ASSERT_EQ(made_.size(), 1u);
  EXPECT_EQ(made_[0].publicKey, platform::Bytes(32, 9));
  EXPECT_TRUE(valid.canCheckForUpdates()) << "the framework's own value, delivered on the main thread";
  valid.start(feedBundle("https://updates.example.org/feed.json", validKey()), defaults_, scripted());
  EXPECT_EQ(made_.size(), 1u) << "a second start does nothing";
  EXPECT_TRUE(log_->records().empty());
}

// Here the factory is called, but the controller throws on start and must not be kept. The later
// request therefore reaches no framework, and the exact comparison of records proves there is just
// one error line.
TEST_F(MacUpdaterTest, AFrameworkThatDoesNotStartIsLoggedOnce) {
  controller_->failsToStart = true;
  MacUpdater updater{nullptr};
  updater.start(feedBundle("https://updates.example.org/feed.json", validKey()), defaults_, scripted());
  main_->drain();
  EXPECT_FALSE(updater.hasController());
  EXPECT_FALSE(updater.canCheckForUpdates());
  updater.checkForUpdatesOrRelaunch();
  EXPECT_EQ(controller_->checks, 0);
  EXPECT_EQ(log_->records(), (std::vector<platform::LogRecord>{
                                 {"ai.vorlaapp.vorla.macos", "Updates", platform::LogLevel::error, "Updater did not start"}}));
}

TEST_F(MacUpdaterTest, TheAccountsChannelsAreAllowedAndStoredSorted) {
  defaults_->putStringArray(kUpdateChannelsKey, {"nightly", "beta"});
  // The line above is itself a write to the watched entry, so the count is reset to cover only
  // what the updater does.
  writes_count_ = 0;
  MacUpdater updater{nullptr};
  // Both entries are missing, so no framework can start. The channels are still read from the
  // store and the account is still followed.
  updater.start(feedBundle(nullptr, nullptr), defaults_, scripted());
  EXPECT_EQ(updater.allowedChannels(), (std::set<std::string>{"beta", "nightly"})) << "the stored set, before any account";
  ASSERT_TRUE(account_.deliver) << "the account is followed even without a framework";

  struct Step {
    const char* what;
    AccountUpdateChannels value;
    std::set<std::string> allowed;
    std::vector<std::string> stored;
    // A running total over the steps, not the number of writes in this step.
    int writes;
  };
  // The rows share one updater and build on each other. An equal set is not written, so the
  // unsorted stored order survives the second row. In the third, the duplicate goes and the sorted
  // list is written once. A provisional value changes nothing, while signing out stores an empty
  // list, and an account without channels then equals it and writes nothing.
  const std::vector<Step> steps = {
      {"still initializing", {Kind::provisional, {}}, {"beta", "nightly"}, {"nightly", "beta"}, 0},
      {"the same two names", {Kind::signedIn, {"beta", "nightly"}}, {"beta", "nightly"}, {"nightly", "beta"}, 0},
      {"a name that sorts last", {Kind::signedIn, {"zeta", "nightly", "beta", "beta"}}, {"beta", "nightly", "zeta"}, {"beta", "nightly", "zeta"}, 1},
      {"refreshing again", {Kind::provisional, {}}, {"beta", "nightly", "zeta"}, {"beta", "nightly", "zeta"}, 1},
      {"signed out", {Kind::signedOut, {}}, {}, {}, 2},
      {"signed out again", {Kind::signedOut, {}}, {}, {}, 2},
      {"signed in with no channels", {Kind::signedIn, {}}, {}, {}, 2},
      {"signed in with one", {Kind::signedIn, {"beta"}}, {"beta"}, {"beta"}, 3},
  };
  for (const auto& step : steps) {
    account_.deliver(step.value);
    EXPECT_EQ(updater.allowedChannels(), step.allowed) << step.what;
    EXPECT_EQ(stored(), step.stored) << step.what;
    EXPECT_EQ(writes_count_, step.writes) << step.what;
  }
}

// Covers the two halves of the path: reading the list out of a token, first with tokens issued by
// the local backend, and then combining that list with the sign-in state.
TEST_F(MacUpdaterTest, TheChannelsOfAnAccountComeFromItsTokensAppMetadata) {
  localservices::LocalBackend backend;
  backend.setUpdateChannels("beta@example.org", {"beta", "nightly"});
  const auto tokenOf = [&](const std::string& email) {
    return backend.issueSession(email)["access_token"].get<std::string>();
  };
  EXPECT_EQ(updateChannelsOfToken(tokenOf("beta@example.org")), (std::vector<std::string>{"beta", "nightly"}));
  EXPECT_EQ(updateChannelsOfToken(tokenOf("plain@example.org")), std::vector<std::string>{}) << "none set";

  // Builds a three-part token in which only the claims vary. They are Base64url without padding,
  // the form JSON Web Tokens use.
  const auto token = [](const char* claims) {
    return "e30." + platform::toBase64Url(platform::asBytes(claims), platform::Base64Padding::Without) + ".sig";
  };
  struct Case {
    const char* what;
    account::AuthState state;
    std::optional<std::string> token;
    AccountUpdateChannels channels;
  };
  const account::AuthState signedIn = account::auth_state::Authenticated{{"id", "a@example.org"}};
  // Initializing and an error give the provisional kind, so being offline at launch does not cost
  // a person the stored channels. Once signed in, a missing or unreadable token means no channels.
  // A list with one entry that is not text is dropped whole: ["beta", 2] gives nothing, not
  // "beta".
  const std::vector<Case> cases = {
      {"signed out", account::auth_state::Unauthenticated{}, std::nullopt, {Kind::signedOut, {}}},
      {"initializing", account::auth_state::Initializing{}, std::nullopt, {Kind::provisional, {}}},
      {"not restored yet", account::auth_state::Error{"offline"}, std::nullopt, {Kind::provisional, {}}},
      {"signed in", signedIn, token(R"({"app_metadata": {"update_channels": ["beta"]}})"), {Kind::signedIn, {"beta"}}},
      {"no app metadata", signedIn, token(R"({"sub": "id"})"), {Kind::signedIn, {}}},
      {"no channels", signedIn, token(R"({"app_metadata": {"provider": "email"}})"), {Kind::signedIn, {}}},
      {"channels that are not texts", signedIn, token(R"({"app_metadata": {"update_channels": ["beta", 2]}})"), {Kind::signedIn, {}}},
      {"no token", signedIn, std::nullopt, {Kind::signedIn, {}}},
      {"a token that is not one", signedIn, std::string("not-a-token"), {Kind::signedIn, {}}},
  };
  for (const auto& c : cases) EXPECT_EQ(accountUpdateChannels(c.state, c.token), c.channels) << c.what;
}

TEST_F(MacUpdaterTest, ThePendingUpdateFollowsTheFrameworksCallbacks) {
  MacUpdater updater{nullptr};
  updater.start(feedBundle("https://updates.example.org/feed.json", validKey()), defaults_, scripted());
  main_->drain();
  MacCheckForUpdatesButton button;
  button.setUpdater(&updater);
  // Watches that the menu item announces its changes. The titles and states below are read
  // directly and would pass without a signal.
  QSignalSpy buttonChanges(&button, &MacCheckForUpdatesButton::changed);
  const updates::Release release{"9.0", 900, std::nullopt, "https://vorla.example/download", ""};
  const QString check = QString::fromUtf8("Check for Updates\u2026");
  int installs = 0;

  // The updater says it supports gentle reminders and declines to let the framework show a
  // scheduled update, whichever flag it is given. This is why a scheduled find appears as a pill.
  EXPECT_TRUE(updater.supportsGentleScheduledUpdateReminders());
  EXPECT_FALSE(updater.shouldHandleShowingScheduledUpdate(true));
  EXPECT_FALSE(updater.shouldHandleShowingScheduledUpdate(false));

  struct Step {
    const char* what;
    std::function<void()> event;
    QString pending;
    QString pill;
    QString title;
    bool enabled;
  };
  // The rows run in order on one updater, and the state carries over. A find by the user's own
  // check sets nothing, since the framework shows it. "found" keeps the menu item enabled while
  // the framework cannot check, and it ends with the session, not with the cycle. "ready" outranks
  // both a new find and the end of the session.
  const std::vector<Step> steps = {
      {"nothing yet", [] {}, "none", "", check, true},
      {"the framework shows the user's check itself", [&] { updater.willHandleShowingUpdate(true, release); }, "none", "", check, true},
      {"a scheduled check found one", [&] { updater.willHandleShowingUpdate(false, release); }, "found", "Update Vorla", check, true},
      {"found while the framework cannot check", [&] { controller_->canCheck.set(false); main_->drain(); }, "found", "Update Vorla", check, true},
      {"the cycle ends", [&] { updater.didFinishUpdateCycle(); }, "found", "Update Vorla", check, true},
      {"the session ends", [&] { updater.willFinishUpdateSession(); }, "none", "", check, false},
      {"installs on quit",
       [&] { EXPECT_TRUE(updater.willInstallUpdateOnQuit([&] { ++installs; })); }, "ready", "Relaunch to update",
       "Relaunch to Update", true},
      {"found again while ready", [&] { updater.willHandleShowingUpdate(false, release); }, "ready", "Relaunch to update",
       "Relaunch to Update", true},
      {"the session ends while ready", [&] { updater.willFinishUpdateSession(); }, "ready", "Relaunch to update",
       "Relaunch to Update", true},
  };
  for (const auto& step : steps) {
    step.event();
    EXPECT_EQ(updater.pendingUpdateName(), step.pending) << step.what;
    EXPECT_EQ(updater.currentPillTitle(), step.pill) << step.what;
    EXPECT_EQ(button.title(), step.title) << step.what;
    EXPECT_EQ(button.enabled(), step.enabled) << step.what;
  }
  EXPECT_GT(buttonChanges.count(), 0);

  // The menu item and the direct call both run the install action. It is kept after the first use,
  // so it runs a second time, and no check is started.
  EXPECT_EQ(controller_->checks, 0);
  button.trigger();
  updater.checkForUpdatesOrRelaunch();
  EXPECT_EQ(installs, 2) << "while ready both install";
  EXPECT_EQ(controller_->checks, 0);

  // The end of the cycle is what clears "ready", and the stored action goes with it. The install
  // count therefore stays at 2 when the next request is made.
  updater.didFinishUpdateCycle();
  EXPECT_EQ(updater.pendingUpdateName(), "none");
  EXPECT_EQ(button.title(), check);
  EXPECT_FALSE(updater.holdsInstallAction());
  // With nothing pending the request goes to the framework, even though canCheck was last set to
  // false.
  updater.checkForUpdatesOrRelaunch();
  EXPECT_EQ(installs, 2);
  EXPECT_EQ(controller_->checks, 1) << "no update: the user's check";
  // The exact list shows that finding an update is not logged, and that finding one again while
  // ready adds no second line.
  EXPECT_EQ(log_->records(),
            (std::vector<platform::LogRecord>{
                {"ai.vorlaapp.vorla.macos", "Updates", platform::LogLevel::notice, "Update ready to install"},
                {"ai.vorlaapp.vorla.macos", "Updates", platform::LogLevel::notice, "Update cycle ended before installing"}}));
}

// The pending state chooses between the two actions, not their presence: the install action is
// already set when the first request runs the check.
TEST(MacUpdater, ViewsScriptTheUpdaterWithoutAFramework) {
  MacUpdater updater{nullptr};
  int installs = 0;
  int checks = 0;
  updater.setInstallAction([&] { ++installs; });
  updater.setCheck([&] { ++checks; });
  EXPECT_TRUE(updater.canCheckForUpdates());
  updater.checkForUpdatesOrRelaunch();
  updater.setPendingUpdate(MacPendingUpdate::ready);
  updater.checkForUpdatesOrRelaunch();
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(installs, 1);
}

// ---- Against the update feed's stand-in --------------------------------------------------

// Newer than the running build, whose release the stand-in serves first.
const std::int64_t kRunning = localservices::UpdatesStandIn::runningBuild().build;
// Build numbers are relative to the running build, so the releases stay newer whatever that build
// is. No channel means the release is offered without the account allowing one.
const localservices::FeedRelease kNewer{"9.0", kRunning + 900, std::nullopt, "https://vorla.example/download",
                                        "Faster."};
const localservices::FeedRelease kBeta{"9.1-beta", kRunning + 910, "beta", "https://vorla.example/beta", ""};

class MacUpdaterStandInThreads : public MacUpdaterTest {
 protected:
  // The authority is made in the initialiser list because the body needs it to sign the server's
  // certificate.
  MacUpdaterStandInThreads() : ca_(localservices::makeCertificate(nullptr, true, "Updates Test CA")) {
    standIn_ = std::make_unique<localservices::UpdatesStandIn>(localservices::makeCertificate(&ca_), platform::randomBytes(32));
  }

  // Differs from the scripted environment in its factory: a real feed updater gets the test
  // authority's certificate, a clock the test moves, and a window that only records. The updater's
  // delegate is passed on here, so callbacks come from actual checks.
  MacUpdaterEnvironment real() {
    MacUpdaterEnvironment environment;
    environment.main = main_;
    environment.accountChannels = account_.source();
    environment.makeController = [this](const updates::FeedConfiguration& configuration, updates::UpdaterDelegate& delegate) {
      auto updater = updates::FeedUpdater::make(
          updates::testing::standInFeedOptions(configuration, ca_.certPem(), clock_, main_, window_), delegate);
      // Kept weakly, so the test can watch the check without prolonging the life of the framework.
      feed_ = updater;
      return std::static_pointer_cast<updates::UpdateController>(updater);
    };
    return environment;
  }
  platform::BundleInfo bundle(std::optional<std::string> key = std::nullopt) {
    return feedBundle(standIn_->feedUrl(), key.value_or(standIn_->publicKeyBase64()));
  }
  // Runs the main thread until the check in flight has come back.
  void settle() {
    // Needs a living framework as well as an idle one: if the updater has let it go, the condition
    // stays false and does not pass by accident.
    ASSERT_TRUE(main_->drainUntil([&] { auto feed = feed_.lock(); return feed && !feed->isChecking(); }));
  }

  localservices::KeyCert ca_;
  std::unique_ptr<localservices::UpdatesStandIn> standIn_;
  std::shared_ptr<platform::VirtualClock> clock_ = std::make_shared<platform::VirtualClock>();
  std::shared_ptr<RecordingWindow> window_ = std::make_shared<RecordingWindow>();
  std::weak_ptr<updates::FeedUpdater> feed_;
};

// Follows one update through a scheduled check, a user's check held open on the server, and the
// closing of the window.
TEST_F(MacUpdaterStandInThreads, ANewerBuildIsFoundAndItsCheckStaysEnabledWhileTheFrameworkCannotCheck) {
  standIn_->setReleases({kNewer});
  MacUpdater updater{nullptr};
  MacCheckForUpdatesButton button;
  // Connected before the start, while the updater has no framework yet, so the item has to pick up
  // the later state by itself.
  button.setUpdater(&updater);
  updater.start(bundle(), defaults_, real());
  settle();
  EXPECT_EQ(updater.pendingUpdateName(), "found");
  EXPECT_EQ(updater.currentPillTitle(), "Update Vorla");
  EXPECT_TRUE(window_->shown.empty()) << "a scheduled check opens no window";

  // The feed is held until the test has looked at the check in flight.
  standIn_->server().script("GET", localservices::kFeedPath,
                            localservices::RouteScript{{200, standIn_->feed(), "application/json"}, localservices::Hold::BeforeHeaders});
  updater.checkForUpdatesOrRelaunch();
  // The request must have reached the server before the state is read. The drain that follows
  // delivers the framework's change to "cannot check".
  ASSERT_TRUE(standIn_->server().waitHeld(1));
  main_->drain();
  EXPECT_FALSE(updater.canCheckForUpdates()) << "the framework is checking";
  EXPECT_TRUE(button.enabled());
  EXPECT_EQ(button.title(), QString::fromUtf8("Check for Updates\u2026"));
  standIn_->server().release();
  settle();
  // One window in total, opened by the user's check. The scheduled find before it added none.
  ASSERT_EQ(window_->shown.size(), 1u);
  EXPECT_EQ(window_->shown[0].release->version, "9.0");
  EXPECT_EQ(updater.pendingUpdateName(), "found");
  window_->closed();
  EXPECT_EQ(updater.pendingUpdateName(), "none") << "the window's session ended";
  EXPECT_FALSE(updater.holdsInstallAction()) << "this framework never makes an update ready";
}

TEST_F(MacUpdaterStandInThreads, ABadSignatureFindsAndOpensNothing) {
  standIn_->setReleases({kNewer});
  platform::Bytes other(crypto_sign_PUBLICKEYBYTES), secret(crypto_sign_SECRETKEYBYTES);
  crypto_sign_keypair(other.data(), secret.data());
  MacUpdater updater{nullptr};
  updater.start(bundle(platform::toBase64(other)), defaults_, real());
  settle();
  EXPECT_EQ(updater.pendingUpdateName(), "none");
  updater.checkForUpdatesOrRelaunch();
  settle();
  EXPECT_EQ(updater.pendingUpdateName(), "none");
  // Both checks fail, but one window is recorded: the scheduled failure stays silent and the
  // user's own is reported.
  ASSERT_EQ(window_->shown.size(), 1u);
  EXPECT_EQ(window_->shown[0].kind, updates::UpdateWindowContent::Kind::failed);
  EXPECT_FALSE(window_->shown[0].release) << "nothing to open";
}

TEST_F(MacUpdaterStandInThreads, AnotherChannelsReleaseIsOfferedOnlyOnceTheAccountAllowsIt) {
  standIn_->setReleases({kBeta});
  MacUpdater updater{nullptr};
  updater.start(bundle(), defaults_, real());
  settle();
  EXPECT_EQ(updater.pendingUpdateName(), "none");

  localservices::LocalBackend backend;
  backend.setUpdateChannels("beta@example.org", {"beta"});
  const std::string token = backend.issueSession("beta@example.org")["access_token"].get<std::string>();
  // Sends a token issued by the backend through the same conversion as in the token test, so the
  // allowed set comes from claims and not from a hand-written value.
  account_.deliver(accountUpdateChannels(account::auth_state::Authenticated{{"id", "beta@example.org"}}, token));
  EXPECT_EQ(stored(), std::vector<std::string>{"beta"});
  // Allowing a channel does not start a check by itself; the release appears after the interval
  // has passed.
  EXPECT_EQ(updater.pendingUpdateName(), "none") << "from the next check on";

  // The clock moves only when told to, so the timer has to be registered first; an earlier advance
  // would not count towards it.
  ASSERT_TRUE(clock_->awaitPendingTimers(1));
  clock_->advanceBy(updates::kCheckInterval);
  // Lets the expired timer start its check. Settling straight away could find the framework still
  // idle and return too early.
  main_->drain();
  settle();
  EXPECT_EQ(updater.pendingUpdateName(), "found");
  // One fetch at the start and one after the interval, so the account's new channels caused none
  // of their own.
  EXPECT_EQ(standIn_->fetches(), 2);
}

// ---- The update window -------------------------------------------------------------------

struct RecordingOpener final : platform::IUrlOpener {
  std::vector<std::string> opened;
  bool open(std::string_view url) override {
    // Copies the text, since a string_view does not own it and the test reads the list later.
    opened.emplace_back(url);
    return true;
  }
};

// Uses one window object for two contents, and counts how often the closed callback runs: once
// after the button and once after close().
TEST(MacUpdateWindow, ShowsTheReleaseAndOpensItsDownloadPage) {
  auto opener = std::make_shared<RecordingOpener>();
  MacUpdateWindow window(opener);
  int closed = 0;
  updates::UpdateWindowContent content;
  content.kind = updates::UpdateWindowContent::Kind::update;
  content.release = updates::Release{"9.0", 900, std::nullopt, "https://vorla.example/download", "<b>Faster</b> replies."};
  content.currentVersion = "8.0";
  window.show(content, [&] { ++closed; });
  ASSERT_NE(window.window(), nullptr);
  EXPECT_TRUE(window.window()->isVisible());
  QQuickItem* root = qobject_cast<QQuickWindow*>(window.window())->contentItem();
  // An absent item gives a marker, so the comparison fails with a readable text and not with a
  // null pointer.
  const auto text = [&](const char* name) {
    QQuickItem* item = platform::uitest::findItem(root, QString::fromLatin1(name));
    return item ? item->property("text").toString() : QStringLiteral("<missing>");
  };
  EXPECT_EQ(text("macUpdateHeading"), "Vorla 9.0 is available");
  EXPECT_EQ(text("macUpdateDetail"), "You have version 8.0.");
  // The tags must come through unchanged in the property.
  EXPECT_EQ(text("macUpdateNotes"), "<b>Faster</b> replies.") << "notes are plain text";
  QQuickItem* open = platform::uitest::findItem(root, QStringLiteral("macUpdateOpenDownloadPage"));
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->property("text").toString(), "Open download page");
  // A click needs a laid-out target, and the item may have no width right after show.
  ASSERT_TRUE(platform::uitest::waitUntil([&] { return open->isVisible() && open->width() > 0; }));
  platform::uitest::click(open);
  // One click does three things: it opens the download page, hides the window and reports the
  // closing.
  ASSERT_TRUE(platform::uitest::waitUntil([&] { return closed == 1; }));
  EXPECT_EQ(opener->opened, std::vector<std::string>{"https://vorla.example/download"});
  EXPECT_FALSE(window.window()->isVisible());

  // Clears the release and version of the first content, so nothing of them can feed the failure
  // text.
  content = {};
  content.kind = updates::UpdateWindowContent::Kind::failed;
  window.show(content, [&] { ++closed; });
  EXPECT_EQ(text("macUpdateHeading"), "Vorla could not check for updates");
  // The button still exists in the reused window but is hidden, as there is no release to open.
  EXPECT_FALSE(platform::uitest::findItem(root, QStringLiteral("macUpdateOpenDownloadPage"))->isVisible());
  window.close();
  EXPECT_EQ(closed, 2);
  EXPECT_EQ(opener->opened.size(), 1u);
}

}  // namespace
}  // namespace vorla::app::mac_updater_test
