/*
 * Turns a ready space, a granted permission and a token into one background write with retries.
 * State changes, token refreshes and the interface's requests all end in startRegistration, which
 * gathers the values and replaces the running task. That task and the two withdrawal calls take
 * recordsMutex_, so calls into the records do not overlap, while taskMutex_ guards just the task
 * handle. The space state is read afresh at each step because the account can change in between.
 */
#include "shared/services/push/push_registration_repo.hpp"

#include <chrono>
#include <utility>
#include <variant>

#include "platform/async/flow.hpp"
#include "platform/core/errors.hpp"
#include "shared/desktop/app_facts.hpp"
#include "shared/runner/user_context.hpp"

namespace vorla::services {

namespace {

using model::account_access::Revoked;
using model::account_access::SpaceReady;

// True for a refusal with status 401 or 403. A 503, or an exception of another type, gives false
// and leaves the remaining delays to be tried.
bool endsSchedule(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const model::AccountRpcException& refused) {
    return refused.statusCode() == 401 || refused.statusCode() == 403;
  } catch (...) {
    return false;
  }
}

}  // namespace

PushRegistrationRepo::PushRegistrationRepo(Collaborators k)
    : access_(std::move(k.access)),
      tokens_(std::move(k.tokens)),
      records_(std::move(k.records)),
      appVersion_(k.appVersion ? std::move(k.appVersion) : AppVersion([] { return desktop::getAppVersion(); })),
      timeZone_(k.timeZone ? std::move(k.timeZone)
                           : TimeZone([] { return runner::RunnerUserContext::deviceTimeZone(); })),
      retryDelaysMillis_(std::move(k.retryDelaysMillis)),
      scope_(platform::Scope::create(platform::Job::Kind::Supervisor, std::move(k.dispatcher), std::move(k.clock))) {
  // Tasks start in the body, once every member exists, because they use `this`. The supervisor job
  // keeps a failed registration task from cancelling this collector.
  scope_.launch([this] {
    platform::collect(access_.asFlow(), [this](const std::shared_ptr<const model::AccountAccessState>& state) {
      if (state) onAccess(*state);
    });
  });
  // A refresh arriving after the scope was cancelled launches a task that never runs.
  tokens_->onTokenRefresh([scope = scope_, this](const std::string& token) {
    scope.launch([this, token] { onTokenRefresh(token); });
  });
}

PushRegistrationRepo::~PushRegistrationRepo() {
  // Joining here, before any member is destroyed, matters: the mutexes and the task handle are
  // declared after scope_ and would be destroyed ahead of it.
  scope_.cancel("The push registration was closed");
  scope_.job()->joinNonCancellable();
}

// Returns a copy, so the caller's ids stay consistent with each other even if the stream moves on.
std::optional<SpaceReady> PushRegistrationRepo::spaceReady() const {
  const auto state = access_.value();
  if (!state) return std::nullopt;
  if (const auto* ready = std::get_if<SpaceReady>(state.get())) return *ready;
  return std::nullopt;
}

void PushRegistrationRepo::onAccess(const model::AccountAccessState& state) {
  if (const auto* ready = std::get_if<SpaceReady>(&state)) {
    // The same account seen again does nothing; another account, or one returning after Revoked,
    // is handled. Other states leave the mark alone, so ready, something else, ready for one
    // account checks once.
    if (lastHandledAccount_ == ready->accountId) return;
    lastHandledAccount_ = ready->accountId;
    // A failing service call ends this state's check only; later states are still handled.
    try {
      registerIfEnabled();
    } catch (...) {
      platform::rethrowIfCancelled();
    }
  } else if (std::holds_alternative<Revoked>(state)) {
    cancelRegistration();
    lastHandledAccount_.reset();
  }
}

void PushRegistrationRepo::onTokenRefresh(const std::string& token) {
  try {
    // A token arriving before the space is ready is dropped; registerIfEnabled asks for the
    // current one when it becomes ready.
    if (!spaceReady()) return;
    if (tokens_->permissionStatus() == PushPermissionStatus::GRANTED) startRegistration(token);
  } catch (...) {
    platform::rethrowIfCancelled();
  }
}

bool PushRegistrationRepo::canReceive() { return tokens_->platform().has_value(); }

bool PushRegistrationRepo::notificationsAllowed() {
  return tokens_->permissionStatus() == PushPermissionStatus::GRANTED;
}

model::NotificationSetting PushRegistrationRepo::notificationSetting() {
  switch (tokens_->permissionStatus()) {
    case PushPermissionStatus::GRANTED:
      return model::NotificationSetting::ON;
    case PushPermissionStatus::DENIED:
      return model::NotificationSetting::OFF;
    case PushPermissionStatus::NOT_DETERMINED:
      break;
  }
  return model::NotificationSetting::NOT_SET;
}

void PushRegistrationRepo::requestPermissionAndRegister() {
  if (std::optional<std::string> token = tokens_->requestPermissionAndGetToken()) startRegistration(*token);
}

// The token is asked for last, once platform, space and permission show that it could be used.
void PushRegistrationRepo::registerIfEnabled() {
  if (!tokens_->platform()) return;
  if (!spaceReady()) return;
  if (tokens_->permissionStatus() != PushPermissionStatus::GRANTED) return;
  if (std::optional<std::string> token = tokens_->currentToken()) startRegistration(*token);
}

void PushRegistrationRepo::openNotificationSettings() { tokens_->openNotificationSettings(); }

void PushRegistrationRepo::startRegistration(const std::string& token) {
  const std::optional<PushPlatform> platform = tokens_->platform();
  if (!platform) return;
  const std::optional<SpaceReady> state = spaceReady();
  if (!state) return;
  // The values are gathered before the task starts, so every retry writes the same registration
  // and a failure here reaches the caller.
  PushRegistration registration;
  registration.token = token;
  registration.platform = *platform;
  registration.apnsEnvironment = tokens_->apnsEnvironment();
  registration.appVersion = appVersion_();
  registration.timeZone = timeZone_();
  // Cancelling and replacing share one lock; otherwise two concurrent starts could leave a running
  // task that the handle no longer names.
  std::lock_guard lock(taskMutex_);
  // The earlier write is not waited for: one already inside the records may still complete.
  if (registrationTask_) registrationTask_->cancel("A newer registration started");
  registrationTask_ = scope_.launch(
      [this, ready = *state, registration = std::move(registration)] { writeWithRetries(ready, registration); });
}

void PushRegistrationRepo::writeWithRetries(const SpaceReady& state, const PushRegistration& registration) {
  // Each delay is a wait before an attempt. The default 0, 1000, 5000, 30000 gives one attempt at
  // once and up to three more after waits of 1, 5 and 30 seconds. An empty list makes no attempt,
  // and a failure of the last one ends the task quietly.
  for (const std::int64_t delayMillis : retryDelaysMillis_) {
    if (delayMillis >= 1) platform::delay(std::chrono::milliseconds(delayMillis));
    // Checked after the wait: if the ready state is gone or differs, writing would use outdated
    // ids.
    if (spaceReady() != state) return;
    try {
      recordsMutex_.withLock([&] {
        records_->registerDevice(state.accountId, state.personalSpaceId, state.deviceKeyId, registration);
      });
      // Any normal return ends the schedule, including results where nothing was written.
      return;
    } catch (...) {
      platform::rethrowIfCancelled();
      if (endsSchedule(std::current_exception())) return;
    }
  }
}

void PushRegistrationRepo::cancelRegistration() {
  std::lock_guard lock(taskMutex_);
  if (registrationTask_) registrationTask_->cancel("The registration was withdrawn");
}

void PushRegistrationRepo::unregisterDevice() {
  // Comes first so that a waiting retry does not register the device again after the revocation. A
  // write already inside the records holds recordsMutex_, so revokeOwn follows it.
  cancelRegistration();
  const std::optional<SpaceReady> state = spaceReady();
  if (!state) return;
  recordsMutex_.withLock([&] { records_->revokeOwn(state->accountId, state->personalSpaceId, state->deviceKeyId); });
}

void PushRegistrationRepo::revokeDevices(const std::set<std::string>& deviceKeyIds) {
  const std::optional<SpaceReady> state = spaceReady();
  if (!state) return;
  // On device A, the set {A, B} becomes {B}; {A} alone becomes empty, for which the records do
  // nothing.
  std::set<std::string> others = deviceKeyIds;
  others.erase(state->deviceKeyId);
  recordsMutex_.withLock([&] { (void)records_->revokeDevices(state->accountId, state->personalSpaceId, others); });
}

}  // namespace vorla::services
