// The accessor object over a process container of the test's own: one shared coordinator for
// every accessor, failures that reach the reader and are asked again, and racing first reads;
// then over the application's container, started whole against the local stand-ins.
#include "shared/di/inject.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/async/dispatcher.hpp"
#include "platform/async/scope.hpp"
#include "platform/di/container.hpp"
#include "shared/account/access/account_access_repo.hpp"
#include "shared/chat/siteicon/site_icons_repo.hpp"
#include "shared/di/init_container.hpp"
#include "shared/di/tests/common_test_doubles.hpp"
#include "shared/di/tests/container_start_fixture.hpp"
#include "shared/flowcoordinator/chat_flow.hpp"
#include "shared/flowcoordinator/onboarding_flow.hpp"
#include "shared/flowcoordinator/root/root_coordinator.hpp"
#include "shared/flowcoordinator/tests/onboarding_fakes.hpp"
#include "testing/program/local_services.hpp"

namespace vorla::di::inject_test {
namespace {

using flowcoordinator::OnboardingFlowCoordinator;
namespace fakes = flowcoordinator::testing;

// Checks that Inject reads through to the process-wide container, looks things up only when asked,
// and hands out the container's shared instances. InjectTest starts small containers whose factory
// counts its calls, so laziness, sharing, retry after a failure and racing reads can all be judged
// from builds. InjectOverTheStartedContainer runs initContainer against local services with a
// manual dispatcher as the main thread, so work queued there moves only while the test drains it.
// Both fixtures shut the container down before they give up the scope or dispatcher it was using.
class InjectTest : public ::testing::Test {
 protected:
  // The global container outlives a single test, so one left by an earlier case in the same
  // process is dropped before this case begins.
  void SetUp() override { platform::Container::resetGlobalForTesting(); }
  void TearDown() override {
    // The container goes first, while the scope its coordinator was given is still alive. Cancel
    // then asks the scope's remaining tasks to stop, and join waits until they have, so none of
    // them runs on into the next case.
    platform::Container::resetGlobalForTesting();
    scope.cancel();
    scope.join();
  }

  // Each call makes a new coordinator, so equal pointers in the tests can only come from the
  // container's sharing. The coordinator is given the fixture's scope, which lets TearDown end its
  // work.
  std::shared_ptr<OnboardingFlowCoordinator> makeCoordinator() {
    return std::make_shared<OnboardingFlowCoordinator>(
        std::make_shared<fakes::MemorySettingsRepo>(), [] { return std::int64_t{1}; },
        std::make_shared<fakes::RecordingAnalytics>(), std::make_shared<fakes::ScriptedLegalRepo>(),
        [] { return false; }, scope);
  }

  // Starts the process container with one coordinator definition; `failures` first builds fail.
  void start(int failures = 0) {
    auto module = platform::Module::create();
    module->single<OnboardingFlowCoordinator>([this, failures](platform::Container&) {
      // fetch_add returns the count before this call. With failures = 1 the first call sees 0 < 1
      // and throws, and the second sees 1 < 1, which is false, and builds. Failed calls are
      // counted too, so one failure followed by one success leaves builds at 2.
      if (builds.fetch_add(1) < failures) throw std::runtime_error("settings unavailable");
      return makeCoordinator();
    });
    platform::Container::startGlobal({module});
  }

  platform::Scope scope = platform::Scope::create();
  // Atomic because the factory may run on one of the racing reader threads while the count belongs
  // to the test.
  std::atomic<int> builds = 0;
};

TEST_F(InjectTest, AccessorsShareTheContainersOneCoordinatorAndResolveOnlyWhenRead) {
  start();
  Inject first;
  Inject second;
  EXPECT_EQ(builds, 0);  // construction looks nothing up
  const auto coordinator = first.onboardingFlowCoordinator();
  ASSERT_NE(coordinator, nullptr);
  EXPECT_EQ(second.onboardingFlowCoordinator(), coordinator);
  EXPECT_EQ(first.onboardingFlowCoordinator(), coordinator);
  // Three reads through two accessor objects ran the factory once.
  EXPECT_EQ(builds, 1);
}

TEST_F(InjectTest, AFailedResolutionReachesTheReaderAndTheNextReadAsksAgain) {
  start(1);
  Inject inject;
  try {
    (void)inject.onboardingFlowCoordinator();
    ADD_FAILURE() << "the failing factory was not reported";
  } catch (const platform::InstanceCreationError& error) {
    // The factory's runtime_error arrives wrapped in an InstanceCreationError, whose message has
    // to name the type that was asked for. The full text is printed if it does not.
    EXPECT_NE(std::string(error.what()).find("OnboardingFlowCoordinator"), std::string::npos) << error.what();
  }
  // The same accessor object is used again on purpose: neither it nor the container may remember
  // the failure. The last read then shows that the success, unlike the failure, is kept.
  const auto coordinator = inject.onboardingFlowCoordinator();
  EXPECT_NE(coordinator, nullptr);
  EXPECT_EQ(builds, 2);
  EXPECT_EQ(inject.onboardingFlowCoordinator(), coordinator);
}

TEST_F(InjectTest, ReadingBeforeTheContainerStartsFailsAndLaterReadsSucceed) {
  // Made while no container exists, which shows that constructing the accessor needs none; only
  // the read fails. The same object works after start, so it does not hold on to its early
  // failure.
  Inject inject;
  EXPECT_THROW((void)inject.onboardingFlowCoordinator(), platform::IllegalStateError);
  start();
  EXPECT_NE(inject.onboardingFlowCoordinator(), nullptr);
}

// Answers from a table, counting the hosts asked for.
class TableSiteIcons final : public chat::ISiteIconsRepo {
 public:
  std::optional<std::string> icon(const std::string& host) override {
    // Recorded before the lookup, so hosts without an icon are listed as well.
    asked.push_back(host);
    return host == "example.com" ? std::optional<std::string>("aWNvbg==") : std::nullopt;
  }
  std::vector<std::string> asked;
};

TEST_F(InjectTest, SiteIconsComeFromTheRepositoryLookedUpOnEachCallOrNoneWithoutOne) {
  start();
  EXPECT_EQ(Inject().sourceSiteIcon("example.com"), std::nullopt);  // no repository bound: none, no error

  // The running container has to go before another can be started in its place. The new one binds
  // the icon repository and nothing else.
  platform::Container::resetGlobalForTesting();
  auto icons = std::make_shared<TableSiteIcons>();
  auto module = platform::Module::create();
  // The factory returns the very object the test holds, so asked can be inspected after the reads.
  module->single<chat::ISiteIconsRepo>([icons](platform::Container&) { return icons; });
  platform::Container::startGlobal({module});
  Inject inject;
  EXPECT_EQ(inject.sourceSiteIcon("example.com"), "aWNvbg==");
  EXPECT_EQ(inject.sourceSiteIcon("other.example"), std::nullopt);
  // One entry for each call, in call order and including the miss, shows that the accessor went to
  // the repository both times.
  EXPECT_EQ(icons->asked, (std::vector<std::string>{"example.com", "other.example"}));
}

using InjectThreads = InjectTest;

TEST_F(InjectThreads, RacingFirstReadsAllReturnOneInstance) {
  start();
  // Only the first round meets a container that has built nothing yet. The later rounds race on
  // the first read of a fresh Inject over an existing instance, so both kinds of first read are
  // covered, and builds must still be 1 after all twenty.
  for (int round = 0; round < 20; ++round) {
    Inject inject;
    constexpr int kReaders = 8;
    // Holds the readers until all eight have arrived, so their reads overlap instead of following
    // the order in which the threads were created.
    std::latch go(kReaders);
    // Sized up front so that each thread writes only its own slot. The vector never grows while
    // they run, and no lock is needed.
    std::vector<std::shared_ptr<OnboardingFlowCoordinator>> seen(kReaders);
    std::vector<std::thread> readers;
    for (int i = 0; i < kReaders; ++i) {
      // The index is captured by value because the loop changes it while the threads are running;
      // the rest can be shared by reference until the joins.
      readers.emplace_back([&, i] {
        go.arrive_and_wait();
        seen[i] = inject.onboardingFlowCoordinator();
      });
    }
    // Joining makes the writes to seen visible to the checks below, and it ends the threads before
    // the locals they refer to go away.
    for (auto& reader : readers) reader.join();
    for (const auto& coordinator : seen) EXPECT_EQ(coordinator, seen.front());
    EXPECT_NE(seen.front(), nullptr);
  }
  EXPECT_EQ(builds, 1);
}

// The application's container, started as the application starts it, over the local stand-ins;
// the test's thread is the main thread.
class InjectOverTheStartedContainer : public ::testing::Test {
 protected:
  // The members are already constructed when this body runs, so main exists, and it is installed
  // before a test can call start.
  InjectOverTheStartedContainer() { platform::Dispatchers::setMain(main); }
  ~InjectOverTheStartedContainer() override {
    // Closing may leave work queued for the main dispatcher, so the draining happens while that
    // dispatcher is still installed. It is uninstalled only afterwards.
    testing_support::closeContainerAndDrain(*main);
    platform::Dispatchers::setMain(nullptr);
  }

  void start() {
    // The false turns simulated offline off, so requests can go out, to the local services named
    // in the settings.
    di::initContainer(std::make_shared<testing_support::NullPostHogClient>(), std::make_shared<testing_support::LockedBridge>(), false,
                      testing_support::localServiceSettings(services));
  }
  template <class F>
  bool eventually(F done) {
    // Tasks for the main thread sit in the manual dispatcher until it is drained. A plain sleep
    // and recheck would leave them there, and a condition that depends on them would never come
    // true.
    return testing_support::drainUntil(*main, done, 10);
  }

  // Declared first and so destroyed last, after the services and the machine.
  std::shared_ptr<platform::ManualDispatcher> main = std::make_shared<platform::ManualDispatcher>();
  testing_support::ContainerMachine machine;
  localservices::LocalServices services;
};

TEST_F(InjectOverTheStartedContainer, MadeBeforeTheStartItFailsUntilThenEveryAccessorGivesTheProcesssOneInstance) {
  Inject first;
  // These four calls use first before the start, and first is used again afterwards, so the checks
  // below also prove that none of these failures stuck to it.
  EXPECT_THROW((void)first.rootCoordinator(), platform::IllegalStateError);
  EXPECT_THROW((void)first.chatSharedViewModel(), platform::IllegalStateError);
  EXPECT_THROW((void)first.sourceSiteIcon("example.com"), platform::IllegalStateError);
  EXPECT_THROW(first.startDeliveredPushCleanup([] {}, [](const std::string&) {}), platform::IllegalStateError);
  start();
  Inject second;
  // Each accessor through both objects, and again through the first: one instance, never null.
  const auto same = [&](auto read, const char* name) {
    try {
      // Kept alive through the comparisons. If it were released, a second object could be created
      // at the same address and pass for the same instance.
      const auto resolved = (first.*read)();
      EXPECT_NE(resolved.get(), nullptr) << name;
      EXPECT_EQ((second.*read)().get(), resolved.get()) << name;
      EXPECT_EQ((first.*read)().get(), resolved.get()) << name;
    } catch (const std::exception& error) {
      ADD_FAILURE() << name << ": " << error.what();
    }
  };
  same(&Inject::stringDateFormatter, "stringDateFormatter");
  same(&Inject::rootCoordinator, "rootCoordinator");
  same(&Inject::deepLinkCoordinator, "deepLinkCoordinator");
  same(&Inject::chatFlowCoordinator, "chatFlowCoordinator");
  same(&Inject::loginFlowCoordinator, "loginFlowCoordinator");
  same(&Inject::pushNotificationCoordinator, "pushNotificationCoordinator");
  same(&Inject::pushPermissionFlowCoordinator, "pushPermissionFlowCoordinator");
  same(&Inject::pushPermissionSharedViewModel, "pushPermissionSharedViewModel");
  same(&Inject::pushOpenRouter, "pushOpenRouter");
  same(&Inject::chatSharedViewModel, "chatSharedViewModel");
  same(&Inject::chatListSharedViewModel, "chatListSharedViewModel");
  same(&Inject::onboardingFlowCoordinator, "onboardingFlowCoordinator");
  same(&Inject::legalUpdateFlowCoordinator, "legalUpdateFlowCoordinator");
  same(&Inject::appUpdateFlowCoordinator, "appUpdateFlowCoordinator");
  same(&Inject::appVersionGate, "appVersionGate");
  same(&Inject::modelsSharedViewModel, "modelsSharedViewModel");
  same(&Inject::settingsFlowCoordinator, "settingsFlowCoordinator");
  same(&Inject::connectorsSharedViewModel, "connectorsSharedViewModel");
  same(&Inject::agentsSharedViewModel, "agentsSharedViewModel");
  same(&Inject::agentLinkSharedViewModel, "agentLinkSharedViewModel");
  same(&Inject::notesSharedViewModel, "notesSharedViewModel");
  same(&Inject::notesFlowCoordinator, "notesFlowCoordinator");
  same(&Inject::settingsMainSharedViewModel, "settingsMainSharedViewModel");
  same(&Inject::runnerSettingsSharedViewModel, "runnerSettingsSharedViewModel");
  same(&Inject::cloudSyncSharedViewModel, "cloudSyncSharedViewModel");
  same(&Inject::deleteAccountSharedViewModel, "deleteAccountSharedViewModel");
  same(&Inject::signOutSharedViewModel, "signOutSharedViewModel");
  same(&Inject::familyStepSharedViewModel, "familyStepSharedViewModel");
  same(&Inject::accountSetupSharedViewModel, "accountSetupSharedViewModel");
  same(&Inject::emailAuthSharedViewModel, "emailAuthSharedViewModel");
  same(&Inject::signInVerificationSharedViewModel, "signInVerificationSharedViewModel");
  same(&Inject::preferredNameSharedViewModel, "preferredNameSharedViewModel");
  same(&Inject::editEmailSharedViewModel, "editEmailSharedViewModel");
  same(&Inject::emailChangeVerificationSharedViewModel, "emailChangeVerificationSharedViewModel");
  same(&Inject::feedbackSharedViewModel, "feedbackSharedViewModel");
  same(&Inject::trustedDevicesSharedViewModel, "trustedDevicesSharedViewModel");
  same(&Inject::networkStatusRepo, "networkStatusRepo");
  same(&Inject::appLifecycle, "appLifecycle");
  same(&Inject::familyHostRepo, "familyHostRepo");
  same(&Inject::pinSetupSharedViewModel, "pinSetupSharedViewModel");
  same(&Inject::settingsPinHost, "settingsPinHost");
  same(&Inject::familyAccessRequestSharedViewModel, "familyAccessRequestSharedViewModel");
  same(&Inject::heldFamilyAccessSharedViewModel, "heldFamilyAccessSharedViewModel");
  same(&Inject::familyMembersSharedViewModel, "familyMembersSharedViewModel");
  same(&Inject::familyDepartureSharedViewModel, "familyDepartureSharedViewModel");
  same(&Inject::familyInvitationsSharedViewModel, "familyInvitationsSharedViewModel");
  same(&Inject::joinInvitationSharedViewModel, "joinInvitationSharedViewModel");
}

// What one clean-up's callbacks were called with; they run on the pool's threads.
struct CleanupCalls {
  std::mutex mutex;
  int all = 0;
  std::vector<std::string> objects;

  // A count above zero is enough, so repeated remove-all calls do not matter to the test.
  bool removedAll() {
    std::lock_guard lock(mutex);
    return all > 0;
  }
  bool removed(const std::string& objectId) {
    std::lock_guard lock(mutex);
    return std::find(objects.begin(), objects.end(), objectId) != objects.end();
  }
};

TEST_F(InjectOverTheStartedContainer, TwoDeliveredPushCleanupsEachCallBack) {
  start();
  Inject inject;
  const auto first = std::make_shared<CleanupCalls>();
  const auto second = std::make_shared<CleanupCalls>();
  for (const auto& calls : {first, second}) {
    // The callbacks hold their CleanupCalls by shared pointer, not by reference: the container is
    // closed only in the fixture's destructor, after the test body's locals are gone, and a
    // callback may still come in between.
    inject.startDeliveredPushCleanup(
        [calls] {
          std::lock_guard lock(calls->mutex);
          ++calls->all;
        },
        [calls](const std::string& objectId) {
          std::lock_guard lock(calls->mutex);
          calls->objects.push_back(objectId);
        });
  }
  // Once the first start has settled on onboarding, a chat opened and shown: its notifications
  // go, in each clean-up.
  ASSERT_TRUE(eventually([&] {
    return inject.rootCoordinator()->rootState().value().currentStep == flowcoordinator::RootStep::ONBOARDING_FLOW;
  }));
  // The id given here is the one the clean-ups are expected to pass to their per-object callback.
  inject.chatFlowCoordinator()->selectConversation("conversation-1", std::nullopt, std::nullopt, true);
  // Both must see the same removal. If the two clean-ups shared one queue and each event went to a
  // single taker, one of them would miss it and this would time out.
  EXPECT_TRUE(eventually([&] { return first->removed("conversation-1") && second->removed("conversation-1"); }));
  // Access revoked: every delivered notification goes, again in each clean-up.
  platform::Container::global().get<account::IAccountAccessRepo>()->revoke();
  // Remove-all has a callback and a counter of its own, so the earlier removal of conversation-1
  // cannot satisfy this condition.
  EXPECT_TRUE(eventually([&] { return first->removedAll() && second->removedAll(); }));
}

}  // namespace
}  // namespace vorla::di::inject_test
