/*
 * Fills, edits and saves the preferred name for both the sign-up step and the settings page.
 * prepare ties the state to the hosting flow's current visit and the signed-in account, and save
 * and skip act only while that binding still matches. Changes of the two flows or of the sign-in
 * run watch, which blanks a binding that no longer holds. A save runs as a task and checks the
 * binding again before it writes its result or moves the flow on.
 */
#include "shared/sharedviewmodel/auth/preferred_name_shared_view_model.hpp"

#include <stdexcept>
#include <variant>

#include "platform/text/whitespace.hpp"
#include "shared/model/preferred_name.hpp"
#include "shared/sharedviewmodel/auth/follower_dispatcher.hpp"

namespace vorla::sharedviewmodel {

using flowcoordinator::LoginFlowStep;
using flowcoordinator::SettingsFlowStep;

PreferredNameSharedViewModel::PreferredNameSharedViewModel(Collaborators k)
    : FlowSharedViewModel(std::string(SCREEN_NAME), std::move(k.analytics),
                          screenClassOf<PreferredNameSharedViewModel>()),
      authRepo_(std::move(k.authRepo)),
      profileRepo_(std::move(k.profileRepo)),
      login_(std::move(k.login)),
      settings_(std::move(k.settings)),
      tasks_(k.scope) {
  auto dispatcher = followerDispatcher(std::move(k.followers));
  // Any change of the two flows or of the sign-in may end the presentation.
  loginWatch_ = login_->state().subscribe(dispatcher, [this](const auto&) { watch(); });
  settingsWatch_ = settings_->state().subscribe(dispatcher, [this](const auto&) { watch(); });
  authWatch_ = authRepo_->state().subscribe(dispatcher, [this](const auto&) { watch(); });
}

// The watches end first, then the tasks: the callbacks and the save task capture this and use the
// members.
PreferredNameSharedViewModel::~PreferredNameSharedViewModel() {
  loginWatch_.cancel();
  settingsWatch_.cancel();
  authWatch_.cancel();
  tasks_.close();
}

std::optional<std::string> PreferredNameSharedViewModel::signedInAccountId() const {
  auto auth = authRepo_->state().value();
  if (const auto* signedIn = std::get_if<account::auth_state::Authenticated>(&auth)) return signedIn->user.id;
  return std::nullopt;
}

std::optional<std::string> PreferredNameSharedViewModel::currentVisitId(bool isSignup) const {
  if (isSignup) {
    auto visit = login_->currentState().navigation.current();
    return visit ? std::optional<std::string>(visit->id) : std::nullopt;
  }
  auto visit = settings_->currentState().navigation.current();
  return visit ? std::optional<std::string>(visit->id) : std::nullopt;
}

PreferredNameSharedViewModel::Presentation PreferredNameSharedViewModel::presentation() const {
  std::lock_guard lock(presentationMutex_);
  return presented_;
}

// Takes presentationMutex_ through presentation(). Code that already holds the lock, such as
// watch, calls isPresentedAs on presented_ instead, because one thread can't lock a std::mutex
// twice.
bool PreferredNameSharedViewModel::isPresented() const { return isPresentedAs(presentation()); }

// Compares the binding with the live flow and sign-in. The visit id counts beside the step, so a
// binding to visit v1 fails once the same step is shown as visit v2.
bool PreferredNameSharedViewModel::isPresentedAs(const Presentation& presented) const {
  if (!presented.accountId || signedInAccountId() != presented.accountId) return false;
  bool isSignup = state_.value().isSignup;
  bool atStep = isSignup ? login_->currentState().currentStep == LoginFlowStep::PREFERRED_NAME
                         : settings_->currentState().currentStep == SettingsFlowStep::EDIT_PREFERRED_NAME;
  return atStep && currentVisitId(isSignup) == presented.visitId;
}

void PreferredNameSharedViewModel::watch() {
  // Test and reset in one step, so that a presentation prepared meanwhile is never dropped.
  std::lock_guard lock(presentationMutex_);
  if (!presented_.visitId) return;  // not bound: nothing to drop
  if (isPresentedAs(presented_)) return;
  presented_ = Presentation{};
  state_.set(PreferredNameUiState{});
}

void PreferredNameSharedViewModel::prepare(bool isSignup) {
  auto accountId = signedInAccountId();
  auto visitId = currentVisitId(isSignup);
  auto name = account::nameFor(profileRepo_->profile().value(), accountId);
  // Bound and filled in one step, so that the watcher never sees one without the other.
  std::lock_guard lock(presentationMutex_);
  // With visit v1 and account a1 bound, a second call for the same pair returns here and keeps the
  // typed text; v2 with a1 goes on and replaces it.
  if (presented_.visitId == visitId && presented_.accountId == accountId) return;  // same presentation
  presented_ = Presentation{visitId, accountId};
  state_.set(PreferredNameUiState{name.value_or(std::string()), isSignup, false, std::nullopt, true});
}

void PreferredNameSharedViewModel::setName(const std::string& name) {
  state_.update([&](PreferredNameUiState s) {
    // Typing is ignored during a save, so the field keeps showing the text that was sent.
    if (s.isSaving) return s;
    s.name = name;
    s.errorMessage.reset();
    return s;
  });
}

void PreferredNameSharedViewModel::dismissError() {
  state_.update([](PreferredNameUiState s) {
    s.errorMessage.reset();
    return s;
  });
}

void PreferredNameSharedViewModel::save() {
  if (!isPresented()) return;
  auto current = state_.value();
  if (current.isSaving) return;
  bool blank = platform::isBlank(current.name);
  if (current.isSignup && blank) {
    skip();
    return;
  }
  // Stays empty for a blank name, which gets this far only in Settings; setPreferredName then
  // receives an empty optional rather than blank text.
  std::optional<std::string> value;
  if (!blank) {
    try {
      value = model::PreferredName::normalize(current.name);
    } catch (const std::invalid_argument&) {
      state_.update([](PreferredNameUiState s) {
        s.errorMessage = std::string(model::PreferredName::VALIDATION_MESSAGE);
        return s;
      });
      return;
    }
  }
  auto token = presentation().visitId;
  bool started = false;
  state_.update([&](PreferredNameUiState s) {
    // The isSaving check above reads a copy, so two calls can both pass it. This test and the set
    // are one update, and only the call that turns the flag on launches a task.
    started = !s.isSaving;
    if (!started) return s;
    s.isSaving = true;
    s.errorMessage.reset();
    return s;
  });
  if (!started) return;
  bool isSignup = current.isSignup;
  tasks_.scope().launch([this, value, token, isSignup] {
    auto outcome = profileRepo_->setPreferredName(value);
    // A later presentation of the screen never receives this result.
    if (presentation().visitId != token || !isPresented()) return;
    bool failed = outcome.isFailure();
    state_.update([&](PreferredNameUiState s) {
      s.isSaving = false;
      // The repository's own message is not for this screen.
      s.errorMessage = failed ? std::optional<std::string>(std::string(SAVE_FAILED)) : std::nullopt;
      return s;
    });
    if (failed) return;
    // The flow is moved without the lock held, since its change can run watch on this thread,
    // which takes the same mutex. If watch has already dropped the binding, resetIfBoundTo finds a
    // different visit id and does nothing.
    completeStep(isSignup);
    resetIfBoundTo(token);
  });
}

void PreferredNameSharedViewModel::skip() {
  if (!isPresented()) return;
  auto current = state_.value();
  if (!current.isSignup || current.isSaving) return;
  completeStep(true);
  reset();
}

void PreferredNameSharedViewModel::completeStep(bool isSignup) {
  if (isSignup) {
    login_->onPreferredNameCompleted();
  } else {
    settings_->onEditPreferredNameCompleted();
  }
}

void PreferredNameSharedViewModel::resetIfBoundTo(const std::optional<std::string>& visitId) {
  // The screen may already show a later presentation, which a finished save leaves alone.
  std::lock_guard lock(presentationMutex_);
  if (presented_.visitId != visitId) return;
  presented_ = Presentation{};
  state_.set(PreferredNameUiState{});
}

// isSignup is read before reset, whose blank state would say Settings. A save still running isn't
// stopped, but with the binding gone its result no longer reaches the screen state.
void PreferredNameSharedViewModel::back() {
  if (state_.value().isSignup) {
    login_->requestBack();
  } else {
    settings_->onEditPreferredNameCompleted();
  }
  reset();
}

void PreferredNameSharedViewModel::reset() {
  std::lock_guard lock(presentationMutex_);
  presented_ = Presentation{};
  state_.set(PreferredNameUiState{});
}

}  // namespace vorla::sharedviewmodel
