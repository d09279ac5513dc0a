/*
 * Presents the permission prompt after a first note and tidies up when access is revoked. The
 * stored answer gates the prompt, the flow's state drives the visible flag, and a collector in the
 * coordinator's own scope tracks the served account.
 */
#include "shared/flowcoordinator/coordinator/push_notification_coordinator.hpp"

#include <utility>
#include <variant>

#include "platform/async/flow.hpp"
#include "platform/async/operators.hpp"

namespace vorla::flowcoordinator {

namespace {

bool atPrompt(const PushPermissionFlowState& state) { return state.currentStep == PushPermissionFlowStep::PROMPT; }

}  // namespace

PushNotificationCoordinator::PushNotificationCoordinator(
    AccessStream access, std::shared_ptr<services::IPushRegistrationRepo> registration,
    std::shared_ptr<platform::SettingsStore> settings, std::shared_ptr<PushPermissionFlowCoordinator> flow,
    std::shared_ptr<PushOpenRouter> opens, std::shared_ptr<platform::Dispatcher> dispatcher)
    : registration_(std::move(registration)),
      settings_(std::move(settings)),
      flow_(std::move(flow)),
      opens_(std::move(opens)),
      scope_(platform::Scope::create(platform::Job::Kind::Supervisor, std::move(dispatcher))),
      showPermissionPrompt_(platform::stateIn(platform::map(flow_->state().asFlow(), atPrompt), scope_,
                                              atPrompt(flow_->currentState()))) {
  scope_.launch([this, access = std::move(access)] {
    platform::collect(access.asFlow(), [this](const std::shared_ptr<const model::AccountAccessState>& state) {
      if (state) onAccess(*state);
    });
  });
}

// The tasks use this object through a plain pointer, so they must have ended before the members
// are destroyed; cancelling alone would not wait for them.
PushNotificationCoordinator::~PushNotificationCoordinator() {
  scope_.cancel("The push notification coordinator was closed");
  scope_.job()->joinNonCancellable();
}

bool PushNotificationCoordinator::promptSeen() const { return settings_->getBoolean(KEY_PROMPT_SEEN).value_or(false); }

void PushNotificationCoordinator::onAccess(const model::AccountAccessState& state) {
  if (const auto* ready = std::get_if<model::account_access::SpaceReady>(&state)) {
    servedAccountId_.set(ready->accountId);
  } else if (std::holds_alternative<model::account_access::Revoked>(state)) {
    // A later account is asked again.
    if (servedAccountId_.value()) settings_->remove(KEY_PROMPT_SEEN);
    servedAccountId_.set(std::nullopt);
    flow_->finish();
    opens_->clear();
  }
}

void PushNotificationCoordinator::onFirstNoteWritten() {
  if (!registration_->canReceive()) return;
  if (promptSeen()) return;
  // The permission query runs in the scope, which lets the caller return at once; the cheaper
  // checks above avoid launching a task for nothing.
  scope_.launch([this] {
    // An answer given while the system is asked is respected.
    if (!registration_->notificationsAllowed() && !promptSeen()) flow_->present();
  });
}

void PushNotificationCoordinator::onPermissionPromptResponse(bool enableNotifications) {
  // Stored before the request, so the answer counts even if registration fails, and a prompt check
  // running meanwhile already sees it. Declining is stored as well.
  settings_->putBoolean(KEY_PROMPT_SEEN, true);
  try {
    if (enableNotifications) registration_->requestPermissionAndRegister();
  } catch (...) {
    flow_->finish();
    throw;
  }
  flow_->finish();
}

}  // namespace vorla::flowcoordinator
