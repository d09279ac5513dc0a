/*
 * Carries a user from the welcome screen through the legal and family steps to the end, storing
 * the step reached so that resume can rebuild it. continueAfterAccount blocks its caller and may
 * skip steps, going by what the settings and the backend know; the acknowledgment, family and back
 * handlers launch jobs on the scope instead. Such a job carries the history revision seen at the
 * call and gives up if it differs once stepMutex_ is held. Moves write the settings before the
 * state, so a failed write leaves the shown step alone.
 */
#include "shared/flowcoordinator/onboarding_flow.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/core/errors.hpp"
#include "shared/flowcoordinator/legal_update_flow.hpp"
#include "shared/flowcoordinator/system_clock.hpp"

namespace vorla::flowcoordinator {

namespace {

using OnboardingStep = OnboardingFlowStep;
using OnboardingHistory = lumar::FlowHistory<OnboardingFlowStep>;

// The stored id of FAMILY when the history reached it straight from the account step.
constexpr const char* kFamilyAfterAccount = "familyAfterAccount";

}  // namespace

// fromPersistedId searches this list, so a step missing from it would resume at WELCOME even
// though persistedId knows its id.
const std::vector<OnboardingFlowStep>& allOnboardingFlowSteps() {
  static const std::vector<OnboardingFlowStep> steps{OnboardingFlowStep::WELCOME,
                                                     OnboardingFlowStep::LEGAL_ACKNOWLEDGMENT,
                                                     OnboardingFlowStep::FAMILY, OnboardingFlowStep::DISMISS};
  return steps;
}

std::string_view persistedId(OnboardingFlowStep step) {
  switch (step) {
    case OnboardingFlowStep::WELCOME:
      return "welcome";
    case OnboardingFlowStep::LEGAL_ACKNOWLEDGMENT:
      return "legalAcknowledgment";
    case OnboardingFlowStep::FAMILY:
      return "family";
    case OnboardingFlowStep::DISMISS:
      return "dismiss";
  }
  return "welcome";
}

OnboardingFlowStep fromPersistedId(const std::optional<std::string>& value) {
  // Pages of the welcome story that earlier versions stored.
  static constexpr std::array<std::string_view, 5> kRetiredWelcomePages{
      "modelDownload", "privateByDefault", "howItWorks", "youAreInControl", "accountPrompt"};
  if (!value) return OnboardingFlowStep::WELCOME;
  for (std::string_view retired : kRetiredWelcomePages) {
    if (*value == retired) return OnboardingFlowStep::WELCOME;
  }
  // The family step reached straight from the account step.
  if (*value == "familyAfterAccount") return OnboardingFlowStep::FAMILY;
  for (OnboardingFlowStep step : allOnboardingFlowSteps()) {
    if (step != OnboardingFlowStep::DISMISS && persistedId(step) == *value) return step;
  }
  return OnboardingFlowStep::WELCOME;
}

std::string analyticsName(OnboardingFlowStep step) {
  // Snake case of the camel-case id: an underscore between a lower-case and an upper-case
  // ASCII letter, then everything in lower case.
  const std::string_view id = persistedId(step);
  std::string name;
  name.reserve(id.size() + 4);
  for (std::size_t i = 0; i < id.size(); ++i) {
    const char c = id[i];
    const bool isUpper = c >= 'A' && c <= 'Z';
    // In "legalAcknowledgment" the 'A' at index 5 follows an 'l', so '_' and then 'a' are added,
    // making 20 characters out of 19. A capital after another capital gets no underscore.
    if (isUpper && i > 0 && id[i - 1] >= 'a' && id[i - 1] <= 'z') name += '_';
    name += isUpper ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return name;
}

void OnboardingStepAnalytics::viewed(OnboardingFlowStep step) const {
  if (step == OnboardingStep::DISMISS) return;
  lumar::AnalyticsProperties properties = lumar::AnalyticsProperties::object();
  properties["step"] = analyticsName(step);
  analytics_->logEvent("onboarding_step_viewed", properties);
}

void OnboardingStepAnalytics::completed(OnboardingFlowStep step, const std::string& action) const {
  if (step == OnboardingStep::DISMISS) return;
  lumar::AnalyticsProperties properties = lumar::AnalyticsProperties::object();
  properties["step"] = analyticsName(step);
  properties["action"] = action;
  analytics_->logEvent("onboarding_step_completed", properties);
}

bool isAlreadySetUp(const AlreadySetUpCheck& alreadySetUp) {
  try {
    const auto answer =
        platform::withTimeoutOrNull(OnboardingFlowCoordinator::ALREADY_SET_UP_TIMEOUT, [&] { return alreadySetUp(); });
    return answer.value_or(false);
  } catch (...) {
    // Comes before the fallback because the catch takes every exception: without it a cancelled
    // caller would get false and carry on instead of stopping.
    platform::rethrowIfCancelled();
    return false;
  }
}

std::optional<model::LegalAcceptance> findCurrentAcceptance(services::ILegalRepo& legal,
                                                            const model::VorlaSettings& settings,
                                                            bool hasAuthenticatedAccount) {
  if (!hasAuthenticatedAccount) return std::nullopt;
  const model::LegalVersions current = currentLegalVersions(settings);
  try {
    auto found = platform::withTimeoutOrNull(OnboardingFlowCoordinator::ACCEPTANCE_LOOKUP_TIMEOUT, [&] {
      return legal.findAcceptance(current.privacyPolicyVersion, current.termsVersion);
    });
    // The result has two layers: the outer one is empty when time ran out, the inner one when the
    // backend has no acceptance. Both reach the caller as none.
    if (!found) return std::nullopt;
    return std::move(*found);
  } catch (...) {
    platform::rethrowIfCancelled();
    return std::nullopt;
  }
}

AccountElsewhere lookUpAccountElsewhere(services::ILegalRepo& legal, const AlreadySetUpCheck& alreadySetUp,
                                        const model::VorlaSettings& settings, bool hasAuthenticatedAccount) {
  auto acceptance = findCurrentAcceptance(legal, settings, hasAuthenticatedAccount);
  // Without an acceptance the user still has to see the legal step, so the set-up check, with its
  // own wait of up to 5 seconds, is not made.
  if (!acceptance) return AccountElsewhere{};
  const bool setUp = isAlreadySetUp(alreadySetUp);
  return AccountElsewhere{std::move(acceptance), setUp};
}

// stepAnalytics_ is built from the member analytics_, not from the parameter, which has been moved
// from by then. This works because the class declares analytics_ before stepAnalytics_.
OnboardingFlowCoordinator::OnboardingFlowCoordinator(std::shared_ptr<services::ISettingsRepo> settingsRepo,
                                                     NowMillis nowMillis,
                                                     std::shared_ptr<lumar::IAnalyticsService> analytics,
                                                     std::shared_ptr<services::ILegalRepo> legal,
                                                     AlreadySetUp alreadySetUp, platform::Scope scope)
    : FlowCoordinator(OnboardingFlowState{}),
      settingsRepo_(std::move(settingsRepo)),
      nowMillis_(nowMillis ? std::move(nowMillis) : NowMillis(systemNowMillis)),
      analytics_(std::move(analytics)),
      legal_(std::move(legal)),
      alreadySetUp_(std::move(alreadySetUp)),
      scope_(std::move(scope)),
      stepAnalytics_(analytics_) {}

void OnboardingFlowCoordinator::resume() {
  const model::VorlaSettings settings = settingsRepo_->get();
  const OnboardingStep step = fromPersistedId(settings.onboardingStepId);
  std::vector<OnboardingStep> path{OnboardingStep::WELCOME, OnboardingStep::LEGAL_ACKNOWLEDGMENT,
                                   OnboardingStep::FAMILY};
  // FAMILY reached without the legal step must not lead back to it: "familyAfterAccount" gives the
  // path WELCOME, FAMILY, while "family" gives WELCOME, LEGAL_ACKNOWLEDGMENT, FAMILY.
  if (settings.onboardingStepId == kFamilyAfterAccount) std::erase(path, OnboardingStep::LEGAL_ACKNOWLEDGMENT);
  std::vector<OnboardingStep> visited{path.front()};
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == step) {
      // The end is exclusive, hence the 1: LEGAL_ACKNOWLEDGMENT at index 1 copies two entries,
      // WELCOME and itself, and leaves out FAMILY, which still lies ahead.
      visited.assign(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      break;
    }
  }
  setCurrentState(OnboardingFlowState{step, OnboardingHistory::restore(visited)});
  stepAnalytics_.viewed(step);
}

void OnboardingFlowCoordinator::continueAfterAccount(bool hasAuthenticatedAccount) {
  // Read before waiting for accountMutex_, so a second call queued behind a running one is held to
  // the history it was made for: once the first has moved on, the second finds another revision
  // and does nothing.
  const std::string revision = currentState().navigation.revision;
  accountMutex_.withLock([&] {
    std::optional<model::VorlaSettings> settings;
    std::int64_t generation = 0;
    stepMutex_.withLock([&] {
      const OnboardingFlowState state = currentState();
      // This return leaves only the inner lambda; settings then stays empty, and that is what ends
      // the outer one below.
      if (state.currentStep != OnboardingStep::WELCOME || state.navigation.revision != revision) return;
      settings = settingsRepo_->get();
      generation = welcomeGeneration_.load();
    });
    if (!settings) return;
    // Another departure from WELCOME while the look-ups ran wins over this run.
    auto stillAtWelcome = [&] {
      // The step alone is not enough: a user who went on to the legal step and came back is at
      // WELCOME again, but the count has gone from, say, 0 to 1, so the old run is dropped.
      return welcomeGeneration_.load() == generation && currentState().currentStep == OnboardingStep::WELCOME;
    };
    if (hasAcceptedCurrentLegalDocuments(*settings)) {
      const bool setUp = hasAuthenticatedAccount && isAlreadySetUp(alreadySetUp_);
      stepMutex_.withLock([&] {
        if (!stillAtWelcome()) return;
        if (setUp) {
          finishSetUpAccount();
        } else {
          completeAccountStep(OnboardingStep::FAMILY);
        }
      });
    } else {
      // The two look-ups can take 10 seconds together, so they run outside stepMutex_; holding it
      // here would keep the back and step handlers waiting.
      const AccountElsewhere elsewhere =
          lookUpAccountElsewhere(*legal_, alreadySetUp_, *settings, hasAuthenticatedAccount);
      stepMutex_.withLock([&] {
        if (stillAtWelcome()) completeAccountStep(elsewhere.acceptance, elsewhere.isSetUp);
      });
    }
  });
}

void OnboardingFlowCoordinator::completeOnboarding() {
  stepMutex_.withLock([&] {
    settingsRepo_->completeOnboarding();
    moveTo(OnboardingStep::DISMISS);
  });
}

void OnboardingFlowCoordinator::onLegalAcknowledged() {
  const OnboardingFlowState state = currentState();
  if (state.currentStep != OnboardingStep::LEGAL_ACKNOWLEDGMENT) return;
  // The revision is copied at the call, not inside the job, so after two quick taps the second job
  // finds the history already moved and records no second acceptance.
  scope_.launch([this, revision = state.navigation.revision] {
    stepMutex_.withLock([&] {
      if (currentState().navigation.revision != revision) return;
      const model::LegalVersions current = currentLegalVersions(settingsRepo_->get());
      settingsRepo_->acceptLegal(current.privacyPolicyVersion, current.termsVersion, nowMillis_());
      stepAnalytics_.completed(OnboardingStep::LEGAL_ACKNOWLEDGMENT, "accepted");
      persistAndMove(OnboardingStep::FAMILY);
    });
  });
}

void OnboardingFlowCoordinator::onFamilyCompleted() {
  const OnboardingFlowState state = currentState();
  if (state.currentStep != OnboardingStep::FAMILY) return;
  scope_.launch([this, revision = state.navigation.revision] {
    stepMutex_.withLock([&] {
      if (currentState().navigation.revision != revision) return;
      stepAnalytics_.completed(OnboardingStep::FAMILY, "continue");
      // completeOnboarding's work inside this hold: the lock is not re-entrant.
      settingsRepo_->completeOnboarding();
      moveTo(OnboardingStep::DISMISS);
    });
  });
}

void OnboardingFlowCoordinator::onBack() {
  const auto previous = currentState().navigation.previous();
  if (previous) popTo(previous->id);
}

void OnboardingFlowCoordinator::onBackTo(OnboardingFlowStep step) {
  const std::vector<OnboardingHistory::Visit>& visits = currentState().navigation.visits;
  // Guards the rbegin() + 1 below, which would step past the end of an empty list; a single visit
  // has nothing before it.
  if (visits.size() < 2) return;
  for (auto it = visits.rbegin() + 1; it != visits.rend(); ++it) {
    if (it->step == step) {
      popTo(it->id);
      return;
    }
  }
}

std::shared_ptr<platform::Job> OnboardingFlowCoordinator::popTo(const std::string& visitId) {
  return scope_.launch([this, visitId, revision = currentState().navigation.revision] {
    stepMutex_.withLock([&] { popToLocked(visitId, revision); });
  });
}

void OnboardingFlowCoordinator::popToLocked(const std::string& visitId, const std::string& revision) {
  const OnboardingFlowState state = currentState();
  if (state.navigation.revision != revision) return;
  const std::vector<OnboardingHistory::Visit>& visits = state.navigation.visits;
  std::optional<OnboardingHistory::Visit> target;
  // The last visit is the current one and is left out. Adding 1 to i, rather than taking 1 from
  // the unsigned size, lets an empty list end at once instead of wrapping round to a huge bound.
  for (std::size_t i = 0; i + 1 < visits.size(); ++i) {
    if (visits[i].id == visitId) {
      target = visits[i];
      break;
    }
  }
  if (!target) return;
  lumar::AnalyticsProperties properties = lumar::AnalyticsProperties::object();
  properties["from_step"] = analyticsName(state.currentStep);
  properties["to_step"] = analyticsName(target->step);
  analytics_->logEvent("onboarding_step_back", properties);
  const OnboardingHistory cut = state.navigation.popTo(visitId);
  const std::vector<OnboardingStep> steps = cut.steps();
  // The stored id has to tell the two ways to FAMILY apart, since resume rebuilds the history from
  // it alone: a cut of WELCOME, FAMILY is stored as "familyAfterAccount".
  const bool skippedLegal = std::find(steps.begin(), steps.end(), OnboardingStep::LEGAL_ACKNOWLEDGMENT) == steps.end();
  settingsRepo_->setOnboardingStepId(target->step == OnboardingStep::FAMILY && skippedLegal
                                         ? std::string(kFamilyAfterAccount)
                                         : std::string(persistedId(target->step)));
  noteLeavingWelcome(target->step);
  // Only over the state read: a whole state stored meanwhile (resume, the root) is kept.
  const OnboardingFlowState next{target->step, cut};
  updateState([&](const OnboardingFlowState& current) { return current == state ? next : current; });
  stepAnalytics_.viewed(target->step);
}

void OnboardingFlowCoordinator::noteLeavingWelcome(OnboardingFlowStep next) {
  // Reads the state still in place, so it has to run before the move; afterwards the step would no
  // longer be WELCOME and nothing would be counted.
  if (currentState().currentStep == OnboardingStep::WELCOME && next != OnboardingStep::WELCOME) ++welcomeGeneration_;
}

void OnboardingFlowCoordinator::finishSetUpAccount() {
  stepAnalytics_.completed(OnboardingStep::WELCOME, "account_ready");
  noteLeavingWelcome(OnboardingStep::DISMISS);
  settingsRepo_->completeOnboarding();
  moveTo(OnboardingStep::DISMISS);
}

void OnboardingFlowCoordinator::completeAccountStep(const std::optional<model::LegalAcceptance>& acceptance,
                                                    bool isSetUp) {
  if (acceptance) {
    // Copies the account's acceptance into the settings with its own time, not the clock's, and
    // before any step change, so the skipped legal step still leaves a record.
    settingsRepo_->acceptLegal(acceptance->privacyPolicyVersion, acceptance->termsVersion,
                               acceptance->acceptedAtEpochMilliseconds);
  }
  if (isSetUp) {
    finishSetUpAccount();
  } else {
    completeAccountStep(acceptance ? OnboardingStep::FAMILY : OnboardingStep::LEGAL_ACKNOWLEDGMENT);
  }
}

void OnboardingFlowCoordinator::completeAccountStep(OnboardingFlowStep next) {
  stepAnalytics_.completed(OnboardingStep::WELCOME, "account_ready");
  if (next != OnboardingStep::FAMILY) {
    persistAndMove(next);
    return;
  }
  // persistAndMove would store the plain "family", and resume would then put a legal step the user
  // never visited into the way back.
  settingsRepo_->setOnboardingStepId(std::string(kFamilyAfterAccount));
  noteLeavingWelcome(OnboardingStep::FAMILY);
  moveTo(OnboardingStep::FAMILY);
  stepAnalytics_.viewed(OnboardingStep::FAMILY);
}

// noteLeavingWelcome needs the old step and so precedes the move; the viewed event comes last, so
// a move that failed is not reported as seen.
void OnboardingFlowCoordinator::persistAndMove(OnboardingFlowStep step) {
  // The id first: when storing it fails, the step stays.
  settingsRepo_->setOnboardingStepId(std::string(persistedId(step)));
  noteLeavingWelcome(step);
  moveTo(step);
  stepAnalytics_.viewed(step);
}

}  // namespace vorla::flowcoordinator
