// The setup after a join by invitation over a scripted host repository, on a virtual clock: the
// host reached at once, a fix seen to start and fail, a fix that starts nothing, and a host
// never reachable within the time limit, with the timing lines each writes.
#include <gtest/gtest.h>

#include "platform/async/timer_clock.hpp"
#include "shared/sharedviewmodel/family/join_setup.hpp"
#include "shared/family/tests/family_host_fakes.hpp"
#include "shared/sharedviewmodel/tests/family_join_fakes.hpp"

namespace vorla::sharedviewmodel::join_setup_test {
namespace {

using namespace std::chrono_literals;
using family::FamilyHostState;
using family::RunnerSettingsSnapshot;
using testing_support::becomes;
using testing_support::ScriptedHostRepo;
using Progress = std::optional<JoinSetupProgress>;

RunnerSettingsSnapshot snapshot(const std::string& phase) {
  RunnerSettingsSnapshot s;
  s.accountId = "me";
  s.familyId = "family-1";
  if (phase == "READY") {
    s.familyReady = true;
    s.connected = true;
    s.personalAccess = family::testing::personalGrant(family::testing::hostIdentity("30000000-0000-4000-8000-000000000001", 1), "approved");
  } else if (phase == "REPLACE_HOST") {
    s.familyReady = true;
    s.replacementIdentity = family::testing::hostIdentity("30000000-0000-4000-8000-000000000001", 2, '2');
  } else if (phase == "CONNECT_HOST") {
    s.familyNeedsHost = true;
  }
  return s;
}

FamilyHostState hostAt(const std::string& phase) {
  FamilyHostState state;
  state.accountId = "me";
  state.snapshot = snapshot(phase);
  return state;
}

const JoinSetupProgress kActive{SetupStepState::DONE, SetupStepState::ACTIVE};
const JoinSetupProgress kDone{SetupStepState::DONE, SetupStepState::DONE};
const JoinSetupProgress kFailed{SetupStepState::DONE, SetupStepState::FAILED};

class JoinSetupThreads : public ::testing::Test {
 protected:
  ~JoinSetupThreads() override { setup.reset(); }

  bool progressIs(const Progress& want) {
    return becomes<Progress>(setup->progress(), [&](const Progress& p) { return p == want; });
  }
  // The repair that `fix` started shows.
  bool fixing() {
    return becomes<FamilyHostState>(hosts->state(), [](const FamilyHostState& s) { return s.fixing; });
  }
  bool logged(const std::string& line) {
    return becomes<std::vector<std::string>>(lines.asStateStream(), [&](const std::vector<std::string>& all) {
      return std::find(all.begin(), all.end(), line) != all.end();
    });
  }
  std::vector<std::string> linesStartingWith(const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& line : lines.value()) {
      if (line.rfind(prefix, 0) == 0) out.push_back(line);
    }
    return out;
  }

  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);
  std::shared_ptr<ScriptedHostRepo> hosts = std::make_shared<ScriptedHostRepo>();
  platform::MutableStateStream<std::vector<std::string>> lines{{}};
  platform::MutableStateStream<int> finishes{0};
  std::unique_ptr<JoinSetup> setup =
      std::make_unique<JoinSetup>(JoinSetup::Collaborators{.hosts = hosts,
                                                           .scope = scope,
                                                           .finish =
                                                               [this](JoinSetupOutcome outcome) {
                                                                 EXPECT_EQ(outcome, JoinSetupOutcome::READY);
                                                                 finishes.update([](int n) { return n + 1; });
                                                               },
                                                           .refreshEvery = 2s,
                                                           .longestPause = 16s,
                                                           .hostWait = 60s,
                                                           .log =
                                                               [this](const std::string& line) {
                                                                 lines.update([&](std::vector<std::string> all) {
                                                                   all.push_back(line);
                                                                   return all;
                                                                 });
                                                               }});
};

TEST_F(JoinSetupThreads, TheStateLineNamesEveryPartOfTheHostState) {
  FamilyHostState state = hostAt("CONNECT_HOST");
  state.fixing = true;
  state.stage = family::HostSetupStage::STARTING_HOST;
  EXPECT_EQ(JoinSetup::stateLine(state),
            "phase=CONNECT_HOST ready=false reading=false fixing=true stage=STARTING_HOST failed=false");
  EXPECT_EQ(JoinSetup::stateLine(FamilyHostState{}),
            "phase=null ready=null reading=false fixing=false stage=null failed=false");
  EXPECT_EQ(platform::toText(kFailed), "JoinSetupProgress(joined=DONE, host=FAILED)");
  EXPECT_TRUE(kFailed.failed());
  EXPECT_FALSE(kActive.failed());
}

TEST_F(JoinSetupThreads, AHostReadyAtTheFirstLookFinishesOnce) {
  hosts->published.set(hostAt("READY"));
  EXPECT_EQ(setup->progress().value(), std::nullopt);
  setup->start("me");
  setup->start("me");
  ASSERT_TRUE(logged("join_setup host_ready elapsed_ms=0"));
  ASSERT_TRUE(becomes<int>(finishes.asStateStream(), [](int n) { return n == 1; }));
  ASSERT_TRUE(progressIs(kDone));
  setup->retry();
  setup->start("me");
  EXPECT_EQ(hosts->count("fix"), 0u);
  EXPECT_EQ(linesStartingWith("join_setup host_").size(), 1u);
  EXPECT_EQ(finishes.value(), 1);
}

TEST_F(JoinSetupThreads, AReplacementHostOnOfferCountsAsReachedWhileTheHostShowsActive) {
  hosts->published.set(hostAt("REPLACE_HOST"));
  setup->start("me");
  ASSERT_TRUE(becomes<int>(finishes.asStateStream(), [](int n) { return n == 1; }));
  ASSERT_TRUE(progressIs(kActive));
}

TEST_F(JoinSetupThreads, AFixSeenToStartThatFailsEndsTheRunAndRetryRunsAgain) {
  hosts->published.set(hostAt("CONNECT_HOST"));
  hosts->onFix = [this] {
    hosts->edit([](FamilyHostState& s) {
      ++s.fixesStarted;
      s.fixing = true;
    });
  };
  setup->start("me");
  ASSERT_TRUE(hosts->called("fix"));
  ASSERT_TRUE(fixing());
  ASSERT_TRUE(progressIs(kActive));
  hosts->edit([](FamilyHostState& s) {
    s.fixing = false;
    s.fixFailed = true;
  });
  ASSERT_TRUE(progressIs(kFailed));
  EXPECT_TRUE(logged("join_setup host_failed elapsed_ms=0"));
  EXPECT_EQ(hosts->count("fix"), 1u);
  EXPECT_EQ(finishes.value(), 0);

  // A new run: this time the fix brings the host up.
  hosts->onFix = [this] { hosts->published.set(hostAt("READY")); };
  setup->retry();
  ASSERT_TRUE(becomes<int>(finishes.asStateStream(), [](int n) { return n == 1; }));
  ASSERT_TRUE(progressIs(kDone));
  EXPECT_EQ(hosts->count("fix"), 2u);
}

TEST_F(JoinSetupThreads, AFixThatStartsNothingIsNoTryAndWaitsForAChange) {
  // A failure left by a fix this setup did not see start, and a fix that starts nothing: the run
  // neither gives up nor asks again until the host state changes.
  FamilyHostState failedBefore = hostAt("CONNECT_HOST");
  failedBefore.fixFailed = true;
  hosts->published.set(failedBefore);
  // The second call starts nothing either, but a read lands as it returns and shows the host
  // ready.
  hosts->onFix = [this] {
    if (hosts->count("fix") == 2) hosts->edit([](FamilyHostState& s) { s.snapshot = snapshot("READY"); });
  };
  setup->start("me");
  ASSERT_TRUE(hosts->called("fix"));
  ASSERT_TRUE(logged("join_setup host phase=CONNECT_HOST ready=false reading=false fixing=false stage=null "
                     "failed=true elapsed_ms=0"));
  ASSERT_TRUE(progressIs(kActive));
  EXPECT_FALSE(hosts->called("fix", 2, std::chrono::milliseconds(50)));
  EXPECT_EQ(linesStartingWith("join_setup host_"), std::vector<std::string>{});

  // A later look at CONNECT_HOST with a failure from a fix started elsewhere: fix again, not the
  // end of the run; the host ready as that call returns: the run sees it and finishes.
  FamilyHostState failedElsewhere = failedBefore;
  failedElsewhere.fixesStarted = 1;
  hosts->published.set(failedElsewhere);
  ASSERT_TRUE(hosts->called("fix", 2));
  ASSERT_TRUE(becomes<int>(finishes.asStateStream(), [](int n) { return n == 1; }));
  ASSERT_TRUE(progressIs(kDone));
  EXPECT_EQ(linesStartingWith("join_setup host_"), std::vector<std::string>{"join_setup host_ready elapsed_ms=0"});
  EXPECT_EQ(hosts->count("fix"), 2u);
}

TEST_F(JoinSetupThreads, AHostNeverReachableFailsAfterTheTimeLimitWithRefreshesOnTheWay) {
  hosts->published.set(hostAt("FAMILY_WAITING"));
  setup->start("me");
  // The time limit and each pause.
  for (const std::int64_t at : {2'000, 6'000, 14'000, 30'000, 46'000}) {
    ASSERT_TRUE(clock->awaitPendingTimers(2));
    clock->advanceTo(std::chrono::milliseconds(at));
    ASSERT_TRUE(logged("join_setup refresh elapsed_ms=" + std::to_string(at)));
  }
  ASSERT_TRUE(clock->awaitPendingTimers(2));
  clock->advanceTo(60s);
  ASSERT_TRUE(progressIs(kFailed));
  EXPECT_EQ(linesStartingWith("join_setup refresh"),
            (std::vector<std::string>{"join_setup refresh elapsed_ms=2000", "join_setup refresh elapsed_ms=6000",
                                      "join_setup refresh elapsed_ms=14000", "join_setup refresh elapsed_ms=30000",
                                      "join_setup refresh elapsed_ms=46000"}));
  EXPECT_EQ(linesStartingWith("join_setup host_"), std::vector<std::string>{"join_setup host_failed elapsed_ms=60000"});
  EXPECT_EQ(hosts->count("refreshInBackground true"), 5u);
  EXPECT_EQ(finishes.value(), 0);

  // Retry: a new run with its own time mark, and a second retry while it runs does nothing.
  clock->advanceTo(100s);
  setup->retry();
  ASSERT_TRUE(progressIs(kActive));
  setup->retry();
  hosts->published.set(hostAt("READY"));
  ASSERT_TRUE(becomes<int>(finishes.asStateStream(), [](int n) { return n == 1; }));
  EXPECT_EQ(linesStartingWith("join_setup host_").back(), "join_setup host_ready elapsed_ms=0");
}

TEST_F(JoinSetupThreads, AnotherAccountStartsOverAndStopEndsForGood) {
  hosts->published.set(hostAt("FAMILY_WAITING"));
  setup->start("me");
  ASSERT_TRUE(progressIs(kActive));
  setup->stop();
  setup->start("me");
  hosts->published.set(hostAt("READY"));
  ASSERT_TRUE(progressIs(kDone));
  EXPECT_EQ(finishes.value(), 0);

  hosts->published.set(hostAt("FAMILY_WAITING"));
  setup->start("bea");
  ASSERT_TRUE(progressIs(kActive));
  hosts->published.set(hostAt("READY"));
  ASSERT_TRUE(becomes<int>(finishes.asStateStream(), [](int n) { return n == 1; }));
}

// A person back on the family step (after starting over, say): the setup ended for the account
// before, and begins afresh after a reset instead of leaving the ended run's progress in view.
TEST_F(JoinSetupThreads, AResetSetsUpAfreshForTheSameAccount) {
  hosts->published.set(hostAt("READY"));
  setup->start("me");
  ASSERT_TRUE(becomes<int>(finishes.asStateStream(), [](int n) { return n == 1; }));
  setup->stop();
  setup->reset();
  ASSERT_TRUE(progressIs(std::nullopt));
  hosts->published.set(hostAt("FAMILY_WAITING"));
  setup->start("me");
  ASSERT_TRUE(progressIs(kActive));
  hosts->published.set(hostAt("READY"));
  ASSERT_TRUE(becomes<int>(finishes.asStateStream(), [](int n) { return n == 2; }));
}

}  // namespace
}  // namespace vorla::sharedviewmodel::join_setup_test
