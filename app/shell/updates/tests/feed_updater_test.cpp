// The updater over the stand-in's signed feed: a check at start and every 24 hours of the
// virtual clock, a newer build of an allowed channel announced by the delegate, the user's check
// in the window, and nothing from a feed whose signature does not verify.

#include <gtest/gtest.h>

#include <sodium.h>

#include "app/shell/updates/feed_updater.hpp"
#include "app/shell/updates/tests/feed_updater_testing.hpp"
#include "platform/bytes/base64.hpp"
#include "platform/bytes/random.hpp"
#include "testing/loopback/tls_material.hpp"
#include "testing/updates/updates_stand_in.hpp"

namespace vorla::app::updates::feed_updater_test {
namespace {

using localservices::FeedRelease;
using localservices::UpdatesStandIn;
using testing::RecordingWindow;

// Records what the updater tells its delegate and answers from plain fields, so a test changes the
// answers between checks by assigning to channels or showScheduled.
struct RecordingDelegate final : UpdaterDelegate {
  std::set<std::string> channels;
  bool showScheduled = false;
  int cycles = 0;
  int sessionsFinished = 0;
  // The flag is true when the updater's own window shows the release and false when that is left
  // to the delegate.
  std::vector<std::pair<bool, Release>> shown;

  std::set<std::string> allowedChannels() override { return channels; }
  // Being called at all fails the test, whatever is returned.
  bool willInstallUpdateOnQuit(std::function<void()>) override {
    ADD_FAILURE() << "the feed updater never installs";
    return false;
  }
  void didFinishUpdateCycle() override { ++cycles; }
  bool supportsGentleScheduledUpdateReminders() override { return true; }
  bool shouldHandleShowingScheduledUpdate(bool) override { return showScheduled; }
  void willHandleShowingUpdate(bool handle, const Release& release) override { shown.emplace_back(handle, release); }
  void willFinishUpdateSession() override { ++sessionsFinished; }
};

// Newer than the running build, whose release the stand-in serves first.
const std::int64_t kRunning = UpdatesStandIn::runningBuild().build;
// Builds are counted from the running one, so both releases stay newer whatever that number is.
// The beta's build is 10 above this one, so it wins as soon as its channel is allowed.
const FeedRelease kNewer{"9.0", kRunning + 900, std::nullopt, "https://vorla.example/download", "Faster replies."};
const FeedRelease kBeta{"9.1-beta", kRunning + 910, "beta", "https://vorla.example/beta", ""};

// Joins an updater to a real signed feed over TLS, with time and the main thread under the test's
// control. The clock moves only when a test advances it, and results posted to main_ wait until
// the test drains it. Each test keeps its updater in a local variable, which is destroyed before
// the fixture's delegate_, as the updater's reference to the delegate requires.
class FeedUpdaterThreads : public ::testing::Test {
 protected:
  FeedUpdaterThreads() : ca_(localservices::makeCertificate(nullptr, true, "Updates Test CA")) {
    standIn_ = std::make_unique<UpdatesStandIn>(localservices::makeCertificate(&ca_), platform::randomBytes(32));
  }

  std::shared_ptr<FeedUpdater> make(std::optional<std::string> publicKey = std::nullopt) {
    FeedConfiguration configuration;
    configuration.feedUrl = standIn_->feedUrl();
    configuration.publicKey = platform::fromBase64(publicKey.value_or(standIn_->publicKeyBase64()));
    return FeedUpdater::make(testing::standInFeedOptions(configuration, ca_.certPem(), clock_, main_, window_), delegate_);
  }

  // Lets the check in flight come back to the main thread.
  void awaitCycles(int cycles) {
    // The count is a running total since the delegate was created, so the second check is awaited
    // with 2, not 1. The end of the cycle is the last thing finish reports, so by then the window
    // and the delegate have recorded everything else.
    ASSERT_TRUE(main_->drainUntil([&] { return delegate_.cycles >= cycles; })) << "cycle " << cycles;
  }

  localservices::KeyCert ca_;
  std::unique_ptr<UpdatesStandIn> standIn_;
  std::shared_ptr<platform::ManualDispatcher> main_ = std::make_shared<platform::ManualDispatcher>();
  std::shared_ptr<platform::VirtualClock> clock_ = std::make_shared<platform::VirtualClock>();
  std::shared_ptr<RecordingWindow> window_ = std::make_shared<RecordingWindow>();
  RecordingDelegate delegate_;
};

// Follows one updater through three scheduled checks: nothing newer, a newer default release, then
// a newer beta once its channel is allowed.
TEST_F(FeedUpdaterThreads, ChecksAtStartThenEvery24HoursAndLetsTheDelegateAnnounceANewerBuild) {
  auto updater = make();
  EXPECT_FALSE(updater->canCheckForUpdates().value());
  updater->startUpdater();
  awaitCycles(1);
  EXPECT_TRUE(delegate_.shown.empty()) << "only the running build's release is served";
  EXPECT_EQ(standIn_->fetches(), 1);
  EXPECT_TRUE(updater->canCheckForUpdates().value());

  standIn_->setReleases({kNewer, kBeta});
  // The timer was set when the first check finished and the clock has not moved since. This stops
  // at 23 hours 59 minutes, and the next minute reaches the deadline exactly.
  clock_->advanceBy(kCheckInterval - std::chrono::minutes(1));
  main_->drain();
  EXPECT_EQ(standIn_->fetches(), 1) << "no check before the day is over";
  clock_->advanceBy(std::chrono::minutes(1));
  awaitCycles(2);
  ASSERT_EQ(delegate_.shown.size(), 1u);
  EXPECT_FALSE(delegate_.shown[0].first) << "a scheduled check's update is the delegate's to show";
  EXPECT_EQ(delegate_.shown[0].second.version, "9.0") << "the beta is not allowed";
  EXPECT_EQ(delegate_.shown[0].second.notes, "Faster replies.");
  EXPECT_TRUE(window_->shown.empty());

  // The channels are asked for at each check, so the change counts from the next one without a
  // restart.
  delegate_.channels = {"beta"};
  clock_->advanceBy(kCheckInterval);
  awaitCycles(3);
  ASSERT_EQ(delegate_.shown.size(), 2u);
  EXPECT_EQ(delegate_.shown[1].second.version, "9.1-beta");
  // A check requests the feed and its signature, yet the count rises by one per check.
  EXPECT_EQ(standIn_->fetches(), 3);
}

TEST_F(FeedUpdaterThreads, TheUsersCheckOpensTheWindowAndItsClosingEndsTheSession) {
  standIn_->setReleases({kNewer});
  auto updater = make();
  updater->startUpdater();
  awaitCycles(1);
  updater->checkForUpdates();
  EXPECT_FALSE(updater->canCheckForUpdates().value()) << "no second check while one runs";
  // This call comes while the check is still in flight and must be dropped. Had it started
  // another, the count below would be 3: one at start and two by the user.
  updater->checkForUpdates();
  awaitCycles(2);
  EXPECT_EQ(standIn_->fetches(), 2);
  ASSERT_EQ(window_->shown.size(), 1u);
  EXPECT_EQ(window_->shown[0].kind, UpdateWindowContent::Kind::update);
  EXPECT_EQ(window_->shown[0].release->downloadPage, "https://vorla.example/download");
  EXPECT_EQ(window_->shown[0].currentVersion, UpdatesStandIn::runningBuild().version);
  // The first entry comes from the scheduled check at start, which left the release to the
  // delegate and opened no window; the second comes from the user's check.
  ASSERT_EQ(delegate_.shown.size(), 2u);
  EXPECT_TRUE(delegate_.shown[1].first) << "the window shows the user's check itself";
  EXPECT_EQ(delegate_.sessionsFinished, 0);
  window_->closed();
  EXPECT_EQ(delegate_.sessionsFinished, 1);

  // With no releases the window still opens, to say the program is up to date, but its closing
  // must leave the count of finished sessions at 1.
  standIn_->setReleases({});
  updater->checkForUpdates();
  awaitCycles(3);
  ASSERT_EQ(window_->shown.size(), 2u);
  EXPECT_EQ(window_->shown[1].kind, UpdateWindowContent::Kind::upToDate);
  window_->closed();
  EXPECT_EQ(delegate_.sessionsFinished, 1) << "no update, no update session";
}

// Each case runs both kinds of check on a new updater, because they report a failure differently:
// the scheduled one stays silent, while the user's one opens the window as failed. A release must
// not show up in either.
TEST_F(FeedUpdaterThreads, AFeedThatDoesNotVerifyOffersNothing) {
  standIn_->setReleases({kNewer});
  struct Case {
    const char* what;
    std::function<void(UpdatesStandIn&)> serve;
    bool otherKey;
  };
  const std::vector<Case> cases = {
      {"signed with another key", [](UpdatesStandIn&) {}, true},
      {"a feed changed after signing",
       [](UpdatesStandIn& s) {
         // Only this copy is edited, so the signature served with it still belongs to the
         // unchanged text. The build is raised by one, which leaves valid JSON that fails on the
         // signature alone.
         std::string feed = s.feed();
         const std::string build = std::to_string(kNewer.build);
         feed.replace(feed.find(build), build.size(), std::to_string(kNewer.build + 1));
         s.serveRaw(feed, s.signature());
       },
       false},
      {"no signature", [](UpdatesStandIn& s) { s.serveRaw(s.feed(), ""); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    standIn_->setReleases({kNewer});
    c.serve(*standIn_);
    // A new delegate sets the cycle count back to 0, which the waits for 1 and 2 below rely on in
    // each case.
    delegate_ = RecordingDelegate{};
    window_->shown.clear();
    std::optional<std::string> otherKey;
    if (c.otherKey) {
      platform::Bytes pk(crypto_sign_PUBLICKEYBYTES), sk(crypto_sign_SECRETKEYBYTES);
      crypto_sign_keypair(pk.data(), sk.data());
      otherKey = platform::toBase64(pk);
    }
    auto updater = make(otherKey);
    updater->startUpdater();
    awaitCycles(1);
    EXPECT_TRUE(delegate_.shown.empty());
    updater->checkForUpdates();
    awaitCycles(2);
    EXPECT_TRUE(delegate_.shown.empty());
    ASSERT_EQ(window_->shown.size(), 1u);
    EXPECT_EQ(window_->shown[0].kind, UpdateWindowContent::Kind::failed);
    EXPECT_FALSE(window_->shown[0].release.has_value());
  }
}

// Only the clock and the main dispatcher are set, since the refused start must come before any use
// of HTTP or crypto. The later user's check returns at once because the updater never counted as
// started.
TEST_F(FeedUpdaterThreads, AStartWithoutTheRunningBuildFails) {
  FeedUpdaterOptions options;
  options.clock = clock_;
  options.main = main_;
  auto updater = FeedUpdater::make(std::move(options), delegate_);
  EXPECT_THROW(updater->startUpdater(), UpdaterStartError);
  EXPECT_FALSE(updater->canCheckForUpdates().value());
  updater->checkForUpdates();
  EXPECT_EQ(standIn_->fetches(), 0);
}

}  // namespace
}  // namespace vorla::app::updates::feed_updater_test
