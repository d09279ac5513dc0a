/*
 * Runs the onboarding coordinator against in-memory fakes and checks the visit history, the stored
 * step id, the logged events and the number of calls to its collaborators. A Harness owns one
 * coordinator with its fakes and a scope whose time moves when a test advances it. Tests script
 * the fakes first, start an operation, then wait on its task or join the scope before they read
 * results. The threaded tests hold a fake call at a Gate so that a second operation overlaps the
 * first. The last tests check the step helpers and the story's constants without a coordinator.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/async/scope.hpp"
#include "platform/async/timer_clock.hpp"
#include "shared/flowcoordinator/onboarding_flow.hpp"
#include "shared/flowcoordinator/onboarding_story.hpp"
#include "shared/flowcoordinator/tests/onboarding_fakes.hpp"
#include "shared/flowcoordinator/tests/test_support.hpp"

namespace vorla::flowcoordinator::onboarding_coordinator_test {
namespace {

using namespace std::chrono_literals;
using testing::event;
using testing::Gate;
using testing::LoggedEvent;
using Step = OnboardingFlowStep;
using Steps = std::vector<OnboardingFlowStep>;
using Events = std::vector<LoggedEvent>;

// The coordinator's clock gives this value, so an acceptance pressed in the flow can be told from
// one made by acceptLocally (1) or found on the backend.
constexpr std::int64_t kNow = 1'790'000'000'123;
const model::LegalVersions kCurrent{"privacy-v9", "terms-v9"};

LoggedEvent viewed(const std::string& step) { return event("onboarding_step_viewed", {{"step", step}}); }
LoggedEvent completed(const std::string& step, const std::string& action) {
  return event("onboarding_step_completed", {{"step", step}, {"action", action}});
}

// The coordinator over fakes, its scope on a virtual clock.
struct Harness {
  // Without a current pair in the settings the look-up would ask for the built-in versions, and
  // acceptances made with kCurrent would not match.
  Harness() { settings->setCurrentLegalVersions(kCurrent); }
  ~Harness() {
    // Tasks capture this and use the members, so they must end before the members go. Joining
    // before cancelling lets them finish instead of cutting them short.
    scope.join();
    scope.cancel();
  }

  // Goes through the fake's counted write, so acceptLegalCalls is already 1 afterwards. A test
  // that counts later acceptances has to subtract that.
  void acceptLocally() { settings->acceptLegal(kCurrent.privacyPolicyVersion, kCurrent.termsVersion, 1); }
  // Runs the operation as a task of the scope, so that its limits run on the virtual clock.
  platform::Deferred<void> startContinueAfterAccount(bool hasAuthenticatedAccount) {
    return scope.async([this, hasAuthenticatedAccount] { flow.continueAfterAccount(hasAuthenticatedAccount); });
  }
  // Blocks until the task ends and rethrows what it threw, which is how a test sees a failed
  // operation.
  void continueAfterAccount(bool hasAuthenticatedAccount) {
    startContinueAfterAccount(hasAuthenticatedAccount).await();
  }
  // Resumes at the stored id and forgets the events so far.
  void resumeAt(std::optional<std::string> id) {
    // This is a counted write too: stepIdWrites stands at 1 when resumeAt returns, unless the test
    // compares against a saved count.
    settings->setOnboardingStepId(id);
    flow.resume();
    analytics->take();
  }
  Steps history() const { return flow.currentState().navigation.steps(); }
  Step step() const { return flow.currentState().currentStep; }
  std::optional<std::string> storedId() { return settings->get().onboardingStepId; }

  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  // A supervisor scope outlives a failed task. The test with the failing step id write needs this,
  // since it runs a second operation in the same scope.
  platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);
  std::shared_ptr<testing::MemorySettingsRepo> settings = std::make_shared<testing::MemorySettingsRepo>();
  std::shared_ptr<testing::ScriptedLegalRepo> legal = std::make_shared<testing::ScriptedLegalRepo>();
  std::shared_ptr<testing::RecordingAnalytics> analytics = std::make_shared<testing::RecordingAnalytics>();
  // Read through this when the check runs, not when the coordinator is built, so a test may
  // replace it after construction but before it starts an operation.
  std::function<bool()> setUpAnswer = [] { return false; };
  std::atomic<int> setUpChecks{0};
  // Declared last because it takes the scope and the fakes, which must be built first. It is also
  // destroyed first, while they still exist.
  OnboardingFlowCoordinator flow{settings, [] { return kNow; }, analytics, legal,
                                 [this] {
                                   ++setUpChecks;
                                   return setUpAnswer();
                                 },
                                 scope};
};

// Each row sets where the legal versions were accepted and how the set-up check behaves, then
// expects one final step. A local acceptance spares the look-up, a missing one leads to the legal
// step without a set-up check, and a set-up account goes straight to DISMISS.
TEST(OnboardingCoordinator, TheStepAfterTheAccount) {
  const model::LegalAcceptance backendAcceptance{kCurrent.privacyPolicyVersion, kCurrent.termsVersion,
                                                 1'700'000'000'000};
  struct Row {
    const char* name;
    bool acceptedLocally;
    std::optional<model::LegalAcceptance> onBackend;
    bool authenticated;
    std::function<bool()> setUp;
    // Becomes the fake's beforeAnswer. Null runs nothing, and a hook that throws makes the look-up
    // fail after it has been counted.
    std::function<void()> lookUpHook;
    Steps history;
    int lookUps;
    int setUpChecks;
  };
  auto yes = [] { return true; };
  auto no = [] { return false; };
  auto fails = []() -> bool { throw std::runtime_error("offline"); };
  const std::vector<Row> rows{
      {"accepted here, not set up", true, std::nullopt, true, no, nullptr, {Step::WELCOME, Step::FAMILY}, 0, 1},
      {"accepted here, set up", true, std::nullopt, true, yes, nullptr, {Step::WELCOME, Step::DISMISS}, 0, 1},
      {"accepted here, signed out: no check", true, std::nullopt, false, yes, nullptr,
       {Step::WELCOME, Step::FAMILY}, 0, 0},
      {"accepted here, the check fails", true, std::nullopt, true, fails, nullptr, {Step::WELCOME, Step::FAMILY}, 0, 1},
      {"accepted on the backend, not set up", false, backendAcceptance, true, no, nullptr,
       {Step::WELCOME, Step::FAMILY}, 1, 1},
      {"accepted on the backend, set up", false, backendAcceptance, true, yes, nullptr,
       {Step::WELCOME, Step::DISMISS}, 1, 1},
      {"accepted nowhere: the set-up check is not asked", false, std::nullopt, true, yes, nullptr,
       {Step::WELCOME, Step::LEGAL_ACKNOWLEDGMENT}, 1, 0},
      {"signed out and not accepted: nothing is asked", false, backendAcceptance, false, yes, nullptr,
       {Step::WELCOME, Step::LEGAL_ACKNOWLEDGMENT}, 0, 0},
      {"the look-up fails", false, backendAcceptance, true, yes, [] { throw std::runtime_error("HTTP 500"); },
       {Step::WELCOME, Step::LEGAL_ACKNOWLEDGMENT}, 1, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Harness h;
    if (row.acceptedLocally) h.acceptLocally();
    h.legal->acceptance = row.onBackend;
    h.legal->beforeAnswer = row.lookUpHook;
    h.setUpAnswer = row.setUp;
    // Rows accepted locally start at 1 and the others at 0, so the later check compares the
    // difference.
    const int localAcceptances = h.settings->acceptLegalCalls.load();
    h.continueAfterAccount(row.authenticated);

    EXPECT_EQ(h.history(), row.history);
    EXPECT_EQ(h.step(), row.history.back());
    EXPECT_EQ(h.legal->lookUps.load(), row.lookUps);
    EXPECT_EQ(h.setUpChecks.load(), row.setUpChecks);
    const model::VorlaSettings settings = h.settings->get();
    // True when the look-up itself supplied the acceptance. For "accepted on the backend, set up"
    // there is one look-up and the end is DISMISS, so one write is expected. For "the look-up
    // fails" there is also one look-up, but the end is the legal step, so none is.
    const bool fromBackend =
        !row.acceptedLocally && row.lookUps == 1 && row.history.back() != Step::LEGAL_ACKNOWLEDGMENT;
    // An acceptance found on the backend is recorded here as it was made.
    EXPECT_EQ(h.settings->acceptLegalCalls.load() - localAcceptances, fromBackend ? 1 : 0);
    // The time must be the backend's 1'700'000'000'000, not kNow, which would mean the acceptance
    // had been stamped anew.
    if (fromBackend) {
      EXPECT_EQ(settings.legalAcceptedAtEpochMilliseconds, backendAcceptance.acceptedAtEpochMilliseconds);
    }

    Events expected{completed("welcome", "account_ready")};
    switch (row.history.back()) {
      // DISMISS adds no viewed event, so the completed event for the welcome stays the single one.
      // Completing also clears the stored id.
      case Step::DISMISS:
        EXPECT_TRUE(settings.hasCompletedOnboarding);
        EXPECT_EQ(settings.onboardingStepId, std::nullopt);
        break;
      case Step::FAMILY:
        // This id differs from "family" so that a later resume rebuilds the history without a
        // legal visit the user did not make.
        EXPECT_EQ(settings.onboardingStepId, "familyAfterAccount");
        expected.push_back(viewed("family"));
        break;
      default:
        EXPECT_EQ(settings.onboardingStepId, "legalAcknowledgment");
        expected.push_back(viewed("legal_acknowledgment"));
    }
    EXPECT_EQ(h.analytics->events(), expected);
    // Leaving the welcome counts one generation; the test with the failed write shows that it
    // stays 0 when the step does not change.
    EXPECT_EQ(h.flow.welcomeGeneration(), 1);
  }
}

// The check would answer true after 6 s, which would lead to DISMISS. Ending at FAMILY shows that
// the answer was given up at the limit and not waited for.
TEST(OnboardingCoordinator, ASetUpCheckPastItsLimitCountsAsNotSetUp) {
  Harness h;
  h.acceptLocally();
  h.setUpAnswer = [] {
    platform::delay(6s);
    return true;
  };
  auto run = h.startContinueAfterAccount(true);
  // The limit's timer and the check's delay.
  ASSERT_TRUE(h.clock->awaitPendingTimers(2));
  // Time moves after both timers are registered, or they would count from a later start. At 4'999
  // ms neither is due. One more millisecond makes 5'000, which reaches the limit while the 6'000
  // ms delay still has 1'000 to go.
  h.clock->advanceBy(4'999ms);
  EXPECT_FALSE(run.isCompleted());
  h.clock->advanceBy(1ms);
  run.await();
  EXPECT_EQ(h.history(), (Steps{Step::WELCOME, Step::FAMILY}));
  EXPECT_EQ(h.storedId(), "familyAfterAccount");
  EXPECT_FALSE(h.settings->get().hasCompletedOnboarding);
}

// The fake throws before it stores anything. The step, the history and the generation must then
// stay as they were, so the stored id and the shown step cannot drift apart.
TEST(OnboardingCoordinator, AFailedStepIdWriteLeavesTheStepAndALaterCallWorks) {
  Harness h;
  h.settings->failStepIdWrites = true;
  EXPECT_THROW(h.continueAfterAccount(false), std::runtime_error);
  EXPECT_EQ(h.history(), Steps{Step::WELCOME});
  EXPECT_EQ(h.storedId(), std::nullopt);
  EXPECT_EQ(h.flow.welcomeGeneration(), 0);

  // Both locks are free again.
  h.settings->failStepIdWrites = false;
  // The account is signed out and nothing is accepted, so the retry ends at the legal step. A lock
  // still held from the failed call would make this wait forever.
  h.continueAfterAccount(false);
  EXPECT_EQ(h.history(), (Steps{Step::WELCOME, Step::LEGAL_ACKNOWLEDGMENT}));
  EXPECT_EQ(h.storedId(), "legalAcknowledgment");
}

TEST(OnboardingCoordinator, TheAccountStepActsOnlyAtWelcome) {
  Harness h;
  h.resumeAt("legalAcknowledgment");
  const OnboardingFlowState before = h.flow.currentState();
  // Passing true would allow a look-up at the welcome, so the zero count below shows that the step
  // is checked before the backend is asked.
  h.continueAfterAccount(true);
  EXPECT_EQ(h.flow.currentState(), before);
  EXPECT_EQ(h.legal->lookUps.load(), 0);
  EXPECT_TRUE(h.analytics->events().empty());

  // A second call after the first moved on does nothing.
  Harness twice;
  twice.continueAfterAccount(false);
  const OnboardingFlowState moved = twice.flow.currentState();
  twice.continueAfterAccount(false);
  EXPECT_EQ(twice.flow.currentState(), moved);
  // The first call wrote "legalAcknowledgment"; a second write would mean the repeated call had
  // acted again.
  EXPECT_EQ(twice.settings->stepIdWrites.load(), 1);
}

using OnboardingCoordinatorThreads = ::testing::Test;

// The first run is held inside its look-up while the second starts. The second must find the flow
// already past WELCOME when its turn comes, so the look-up, both settings writes and the events
// happen once.
TEST_F(OnboardingCoordinatorThreads, TwoConcurrentAccountStepsTakeOneEffect) {
  Harness h;
  h.legal->acceptance = model::LegalAcceptance{kCurrent.privacyPolicyVersion, kCurrent.termsVersion, 5};
  Gate gate;
  // Just the first look-up stops at the gate. A second, unwanted one would run through and show up
  // in the count instead of blocking the test.
  std::atomic<bool> firstLookUp{true};
  h.legal->beforeAnswer = [&] {
    if (firstLookUp.exchange(false)) gate.pass();
  };
  auto first = h.startContinueAfterAccount(true);
  // Kept in a variable and asserted after the gate opens. A failing ASSERT returns at once, and
  // with the gate still closed the Harness destructor would wait for a task that cannot end.
  const bool arrived = gate.awaitArrival();
  // The second run starts while the first waits in its look-up, with stepMutex free.
  auto second = h.startContinueAfterAccount(true);
  gate.open();
  ASSERT_TRUE(arrived);
  first.await();
  second.await();
  EXPECT_EQ(h.history(), (Steps{Step::WELCOME, Step::FAMILY}));
  EXPECT_EQ(h.legal->lookUps.load(), 1);
  EXPECT_EQ(h.settings->acceptLegalCalls.load(), 1);
  EXPECT_EQ(h.settings->stepIdWrites.load(), 1);
  EXPECT_EQ(h.analytics->events(), (Events{completed("welcome", "account_ready"), viewed("family")}));
}

TEST_F(OnboardingCoordinatorThreads, AnAccountStepThatLostTheRaceDoesNothing) {
  // While the look-up runs (stepMutex free), onboarding is completed another way: the run then
  // finds the flow gone from WELCOME and records nothing.
  Harness h;
  h.legal->acceptance = model::LegalAcceptance{kCurrent.privacyPolicyVersion, kCurrent.termsVersion, 5};
  Gate gate;
  h.legal->beforeAnswer = [&] { gate.pass(); };
  auto run = h.startContinueAfterAccount(true);
  const bool arrived = gate.awaitArrival();
  // Runs on the test's thread while the look-up is held, so it would block here if the look-up
  // kept stepMutex.
  h.flow.completeOnboarding();
  gate.open();
  ASSERT_TRUE(arrived);
  run.await();
  EXPECT_EQ(h.history(), (Steps{Step::WELCOME, Step::DISMISS}));
  // The look-up did find an acceptance, yet it must not be stored once the flow has moved on.
  EXPECT_EQ(h.settings->acceptLegalCalls.load(), 0);
  // Completing clears the stored id through completeOnboarding, which the fake does not count as a
  // step id write, so 0 is right even though the id was reset.
  EXPECT_EQ(h.settings->stepIdWrites.load(), 0);
  EXPECT_TRUE(h.analytics->events().empty());
}

TEST_F(OnboardingCoordinatorThreads, ALegalAcknowledgmentPressedTwiceIsTakenOnce) {
  Harness h;
  h.resumeAt("legalAcknowledgment");
  Gate gate;
  // Holds the first press inside the settings write, before the flow has left the legal step, so
  // the second press is made in the same state.
  h.settings->beforeAcceptLegal = [&] { gate.pass(); };
  h.flow.onLegalAcknowledged();
  const bool arrived = gate.awaitArrival();
  h.flow.onLegalAcknowledged();  // still at the legal step: started, finds the revision changed
  gate.open();
  ASSERT_TRUE(arrived);
  // Waits for the tasks of both presses; checking earlier could miss a second acceptance still on
  // its way.
  h.scope.join();
  EXPECT_EQ(h.settings->acceptLegalCalls.load(), 1);
  EXPECT_EQ(h.history(), (Steps{Step::WELCOME, Step::LEGAL_ACKNOWLEDGMENT, Step::FAMILY}));
  const model::VorlaSettings settings = h.settings->get();
  EXPECT_EQ(settings.acceptedPrivacyPolicyVersion, kCurrent.privacyPolicyVersion);
  EXPECT_EQ(settings.acceptedTermsVersion, kCurrent.termsVersion);
  EXPECT_EQ(settings.legalAcceptedAtEpochMilliseconds, kNow);
  // The legal step was visited on this path, so the id is "family" and not "familyAfterAccount".
  EXPECT_EQ(settings.onboardingStepId, "family");
  EXPECT_EQ(h.analytics->events(), (Events{completed("legal_acknowledgment", "accepted"), viewed("family")}));
}

// A stored id stands for a whole path, not just one step. No id, "dismiss" and "howItWorks" fall
// back to the welcome, while the two family ids lead to the same step with different visits behind
// it.
TEST(OnboardingCoordinator, ResumeRebuildsTheHistoryOfTheStoredStep) {
  struct Row {
    std::optional<std::string> id;
    Steps history;
  };
  const std::vector<Row> rows{
      {std::nullopt, {Step::WELCOME}},
      {"welcome", {Step::WELCOME}},
      {"dismiss", {Step::WELCOME}},
      {"howItWorks", {Step::WELCOME}},
      {"legalAcknowledgment", {Step::WELCOME, Step::LEGAL_ACKNOWLEDGMENT}},
      {"family", {Step::WELCOME, Step::LEGAL_ACKNOWLEDGMENT, Step::FAMILY}},
      {"familyAfterAccount", {Step::WELCOME, Step::FAMILY}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id.value_or("(none)"));
    Harness h;
    // Written directly rather than through resumeAt, which would discard the viewed event checked
    // at the end of the loop.
    h.settings->setOnboardingStepId(row.id);
    h.flow.resume();
    EXPECT_EQ(h.history(), row.history);
    EXPECT_EQ(h.step(), row.history.back());
    EXPECT_EQ(h.analytics->events(), Events{viewed(analyticsName(row.history.back()))});
  }
}

// The history starts as welcome, legal and family, so index 1 is the legal visit. Going back cuts
// the visits after the target, stores the target's id and logs a back event followed by a viewed
// event.
TEST(OnboardingCoordinator, BackNavigation) {
  Harness h;
  h.resumeAt("family");
  const OnboardingFlowState family = h.flow.currentState();
  // resumeAt has already written once, so the check below compares with this count instead of
  // zero.
  const int writes = h.settings->stepIdWrites.load();

  // The current visit and an unknown id: nothing, not even an event.
  h.flow.popTo(family.navigation.visits.back().id)->join();
  h.flow.popTo("nobody")->join();
  EXPECT_EQ(h.flow.currentState(), family);
  EXPECT_EQ(h.settings->stepIdWrites.load(), writes);
  EXPECT_TRUE(h.analytics->events().empty());

  h.flow.popTo(family.navigation.visits.at(1).id)->join();
  EXPECT_EQ(h.history(), (Steps{Step::WELCOME, Step::LEGAL_ACKNOWLEDGMENT}));
  // The visit keeps its id: going back returns to the same visit and does not append a new one for
  // the same step.
  EXPECT_EQ(h.flow.currentState().navigation.visits.at(1).id, family.navigation.visits.at(1).id);
  EXPECT_EQ(h.storedId(), "legalAcknowledgment");
  EXPECT_EQ(h.analytics->take(),
            (Events{event("onboarding_step_back", {{"from_step", "family"}, {"to_step", "legal_acknowledgment"}}),
                    viewed("legal_acknowledgment")}));

  h.flow.onBack();
  h.scope.join();
  EXPECT_EQ(h.history(), Steps{Step::WELCOME});
  // Back at the welcome the id is written as "welcome", not cleared. Both resume at the same
  // place.
  EXPECT_EQ(h.storedId(), "welcome");
  h.analytics->take();
  h.flow.onBack();  // nothing before the first visit
  h.scope.join();
  EXPECT_EQ(h.history(), Steps{Step::WELCOME});
  EXPECT_TRUE(h.analytics->events().empty());

  // To FAMILY without a legal visit in the kept history: stored as reached from the account.
  Harness after;
  after.resumeAt("familyAfterAccount");
  after.flow.onBackTo(Step::LEGAL_ACKNOWLEDGMENT);  // never visited: nothing
  after.scope.join();
  EXPECT_EQ(after.history(), (Steps{Step::WELCOME, Step::FAMILY}));
  // Places the flow at DISMISS with welcome and family behind it, without a completion in the
  // settings. The back event from "dismiss" is therefore the first event logged.
  after.flow.setCurrentState(after.flow.currentState().withStep(Step::DISMISS));
  after.flow.onBackTo(Step::FAMILY);
  after.scope.join();
  EXPECT_EQ(after.history(), (Steps{Step::WELCOME, Step::FAMILY}));
  EXPECT_EQ(after.storedId(), "familyAfterAccount");
  EXPECT_EQ(after.analytics->events().front(),
            event("onboarding_step_back", {{"from_step", "dismiss"}, {"to_step", "family"}}));
}

// Both handlers ignore a call made at another step, so a late or repeated press from a screen
// already left changes nothing.
TEST(OnboardingCoordinator, LegalAndFamilyStepsActOnlyAtTheirStep) {
  Harness h;
  h.flow.onLegalAcknowledged();
  h.flow.onFamilyCompleted();
  h.scope.join();
  EXPECT_EQ(h.history(), Steps{Step::WELCOME});
  EXPECT_EQ(h.settings->acceptLegalCalls.load(), 0);

  h.resumeAt("family");
  h.flow.onFamilyCompleted();
  h.scope.join();
  EXPECT_EQ(h.step(), Step::DISMISS);
  EXPECT_TRUE(h.settings->get().hasCompletedOnboarding);
  // The resume stored "family"; finishing must clear it together with setting the completed flag.
  EXPECT_EQ(h.storedId(), std::nullopt);
  EXPECT_EQ(h.analytics->events(), Events{completed("family", "continue")});

  // completeOnboarding at any step, without an event.
  Harness any;
  any.flow.completeOnboarding();
  EXPECT_EQ(any.history(), (Steps{Step::WELCOME, Step::DISMISS}));
  EXPECT_TRUE(any.settings->get().hasCompletedOnboarding);
  EXPECT_TRUE(any.analytics->events().empty());
}

TEST(OnboardingCoordinator, StepNamesEventsAndTheLookUps) {
  EXPECT_EQ(analyticsName(Step::WELCOME), "welcome");
  EXPECT_EQ(analyticsName(Step::LEGAL_ACKNOWLEDGMENT), "legal_acknowledgment");
  EXPECT_EQ(analyticsName(Step::FAMILY), "family");
  EXPECT_EQ(analyticsName(Step::DISMISS), "dismiss");

  auto analytics = std::make_shared<testing::RecordingAnalytics>();
  OnboardingStepAnalytics steps(analytics);
  // DISMISS has an analytics name, used as from_step in back events, but its viewed and completed
  // events are dropped.
  steps.viewed(Step::DISMISS);
  steps.completed(Step::DISMISS, "account_ready");
  EXPECT_TRUE(analytics->events().empty());

  EXPECT_EQ(platform::toText(AccountElsewhere{model::LegalAcceptance{"p", "t", 3}, true}),
            "AccountElsewhere(acceptance=LegalAcceptance(privacyPolicyVersion=p, termsVersion=t, "
            "acceptedAtEpochMilliseconds=3), isSetUp=true)");

  // A check that fails counts as not set up, so the user goes on through onboarding instead of
  // seeing an error.
  struct Row {
    const char* name;
    std::function<bool()> check;
    bool setUp;
  };
  const std::vector<Row> rows{
      {"true", [] { return true; }, true},
      {"false", [] { return false; }, false},
      {"failing", []() -> bool { throw std::runtime_error("offline"); }, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(isAlreadySetUp(row.check), row.setUp);
  }
  // Cancellation is the exception to that rule. Taken as false, it would let a stopped run carry
  // on to the next step.
  EXPECT_THROW(isAlreadySetUp([]() -> bool { throw platform::CancellationError("stopped"); }),
               platform::CancellationError);

  testing::ScriptedLegalRepo legal;
  model::VorlaSettings settings;
  legal.beforeAnswer = [] { throw platform::CancellationError("stopped"); };
  EXPECT_THROW(findCurrentAcceptance(legal, settings, true), platform::CancellationError);
  // The hook still throws here, so an empty result proves that the repository is not asked when
  // there is no authenticated account.
  EXPECT_EQ(findCurrentAcceptance(legal, settings, false), std::nullopt);
  // Without a current pair the built-in versions are looked up.
  legal.beforeAnswer = nullptr;
  // The fake answers on an exact match of both versions, so this pair has to equal the built-in
  // one.
  legal.acceptance = model::LegalAcceptance{"privacy-hosted-2026-11-04", "terms-hosted-2026-11-04", 8};
  EXPECT_EQ(lookUpAccountElsewhere(legal, [] { return true; }, settings, true),
            (AccountElsewhere{legal.acceptance, true}));
  // Signed out, the result is the default value even though an acceptance is scripted and the
  // check would answer true.
  EXPECT_EQ(lookUpAccountElsewhere(legal, [] { return true; }, settings, false), AccountElsewhere{});
}

TEST(OnboardingStoryTest, ScenesAndCanvas) {
  EXPECT_STREQ(OnboardingStory::INTRO, "life_in");
  // Checks the type as well, because the comparisons below would also pass for a double or an int
  // holding the same number.
  static_assert(std::is_same_v<decltype(OnboardingStory::WIDTH), const float>);
  EXPECT_EQ(OnboardingStory::WIDTH, 1800.0F);
  EXPECT_EQ(OnboardingStory::HEIGHT, 1300.0F);
  EXPECT_EQ(OnboardingStory::CONTENT_WIDTH, 600.0F);
  EXPECT_EQ(OnboardingStory::CONTENT_TOP, 330.0F);
  EXPECT_EQ(OnboardingStory::CONTENT_BOTTOM, 1120.0F);
  using Page = OnboardingStory::Page;
  // Pairs the scene a page rests on with the one that leads to the next page. The last page has no
  // next, printed as null below.
  const std::array<Page, 5> expected{{{"life_loop", "to_tidy"},
                                      {"tidy_loop", "to_chats"},
                                      {"chats_loop", "to_host"},
                                      {"host_loop", "to_home"},
                                      {"home_loop", std::nullopt}}};
  EXPECT_EQ(OnboardingStory::pages(), expected);
  EXPECT_EQ(platform::toText(OnboardingStory::pages().back()), "Page(rest=home_loop, next=null)");
}

}  // namespace
}  // namespace vorla::flowcoordinator::onboarding_coordinator_test
