// The accessor object over a process container of the test's own: one shared coordinator for
// every accessor, failures that reach the reader and are asked again, and racing first reads.
#include "shared/di/inject.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/async/scope.hpp"
#include "platform/di/container.hpp"
#include "shared/chat/siteicon/site_icons_repo.hpp"
#include "shared/flowcoordinator/onboarding_flow.hpp"
#include "shared/flowcoordinator/tests/onboarding_fakes.hpp"

namespace vorla::di::inject_test {
namespace {

using flowcoordinator::OnboardingFlowCoordinator;
namespace fakes = flowcoordinator::testing;

class InjectTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::Container::resetGlobalForTesting(); }
  void TearDown() override {
    platform::Container::resetGlobalForTesting();
    scope.cancel();
    scope.join();
  }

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
      if (builds.fetch_add(1) < failures) throw std::runtime_error("settings unavailable");
      return makeCoordinator();
    });
    platform::Container::startGlobal({module});
  }

  platform::Scope scope = platform::Scope::create();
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
  EXPECT_EQ(builds, 1);
}

TEST_F(InjectTest, AFailedResolutionReachesTheReaderAndTheNextReadAsksAgain) {
  start(1);
  Inject inject;
  try {
    (void)inject.onboardingFlowCoordinator();
    ADD_FAILURE() << "the failing factory was not reported";
  } catch (const platform::InstanceCreationError& error) {
    EXPECT_NE(std::string(error.what()).find("OnboardingFlowCoordinator"), std::string::npos) << error.what();
  }
  const auto coordinator = inject.onboardingFlowCoordinator();
  EXPECT_NE(coordinator, nullptr);
  EXPECT_EQ(builds, 2);
  EXPECT_EQ(inject.onboardingFlowCoordinator(), coordinator);
}

TEST_F(InjectTest, ReadingBeforeTheContainerStartsFailsAndLaterReadsSucceed) {
  Inject inject;
  EXPECT_THROW((void)inject.onboardingFlowCoordinator(), platform::IllegalStateError);
  start();
  EXPECT_NE(inject.onboardingFlowCoordinator(), nullptr);
}

// Answers from a table, counting the hosts asked for.
class TableSiteIcons final : public chat::ISiteIconsRepo {
 public:
  std::optional<std::string> icon(const std::string& host) override {
    asked.push_back(host);
    return host == "example.com" ? std::optional<std::string>("aWNvbg==") : std::nullopt;
  }
  std::vector<std::string> asked;
};

TEST_F(InjectTest, SiteIconsComeFromTheRepositoryLookedUpOnEachCallOrNoneWithoutOne) {
  start();
  EXPECT_EQ(Inject().sourceSiteIcon("example.com"), std::nullopt);  // no repository bound: none, no error

  platform::Container::resetGlobalForTesting();
  auto icons = std::make_shared<TableSiteIcons>();
  auto module = platform::Module::create();
  module->single<chat::ISiteIconsRepo>([icons](platform::Container&) { return icons; });
  platform::Container::startGlobal({module});
  Inject inject;
  EXPECT_EQ(inject.sourceSiteIcon("example.com"), "aWNvbg==");
  EXPECT_EQ(inject.sourceSiteIcon("other.example"), std::nullopt);
  EXPECT_EQ(icons->asked, (std::vector<std::string>{"example.com", "other.example"}));
}

using InjectThreads = InjectTest;

TEST_F(InjectThreads, RacingFirstReadsAllReturnOneInstance) {
  start();
  for (int round = 0; round < 20; ++round) {
    Inject inject;
    constexpr int kReaders = 8;
    std::latch go(kReaders);
    std::vector<std::shared_ptr<OnboardingFlowCoordinator>> seen(kReaders);
    std::vector<std::thread> readers;
    for (int i = 0; i < kReaders; ++i) {
      readers.emplace_back([&, i] {
        go.arrive_and_wait();
        seen[i] = inject.onboardingFlowCoordinator();
      });
    }
    for (auto& reader : readers) reader.join();
    for (const auto& coordinator : seen) EXPECT_EQ(coordinator, seen.front());
    EXPECT_NE(seen.front(), nullptr);
  }
  EXPECT_EQ(builds, 1);
}

}  // namespace
}  // namespace vorla::di::inject_test
