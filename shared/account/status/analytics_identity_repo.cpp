/*
 * Combines the sign-in state and the account access state into one target and keeps the user id on
 * the analytics and error reporting sinks in step with it. The task launched by the constructor
 * first does the one-time reset, then passes each distinct target to handle, which resets the
 * sinks, starts an identification or does nothing. The KEY_IDENTIFIED flag in the settings
 * remembers across launches whether a sign-out has an id to reset.
 */
#include "shared/account/status/analytics_identity_repo.hpp"

#include <algorithm>
#include <utility>

#include "platform/async/flow.hpp"
#include "platform/async/operators.hpp"
#include "platform/bytes/hex.hpp"
#include "shared/encryption/protocol/space_key_envelope.hpp"

namespace vorla::account {

std::optional<std::string> AnalyticsIdSource::analyticsId(const std::string& accountId) {
  return devices_->withDevice(accountId, [&](const family::FamilyDeviceIdentity& device) -> std::optional<std::string> {
    auto envelope = backend_->envelope(accountId, device.personalSpaceId, 1);
    if (!envelope) return std::nullopt;
    const auto& text = envelope->ciphertext;
    const bool lowerHex = std::all_of(text.begin(), text.end(), [](char c) {
      return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
    // Upper case is refused as well as non-hex: "0a" passes, "0A" fails on its case and "abc" on
    // its odd length. A text that is too short, even an empty one, passes here and goes on to the
    // identity service.
    if (!lowerHex || text.size() % 2 != 0 || text.size() / 2 > encryption::SpaceKeyEnvelopeCodec::ENVELOPE_BYTES) {
      throw platform::IllegalArgumentError();
    }
    return identity_->analyticsId(device.personalSpaceId, platform::fromHex(text), device.keyId, device.seed);
  });
}

AnalyticsIdentityRepo::AnalyticsIdentityRepo(Collaborators k)
    : authRepo_(std::move(k.authRepo)),
      accountAccess_(std::move(k.accountAccess)),
      analyticsIds_(std::move(k.analyticsIds)),
      sinks_(std::move(k.sinks)),
      settings_(std::move(k.settings)),
      isExistingInstall_(std::move(k.isExistingInstall)),
      retryDelays_(std::move(k.retryDelays)),
      scope_(k.scope ? platform::Scope::child(k.scope->job()) : platform::Scope::create()) {
  // identify indexes the list with size() - 1, which would wrap around on an empty one, so this
  // check has to come before the launch.
  if (retryDelays_.empty()) throw platform::IllegalArgumentError();
  scope_.launch([this] { run(); });
}

AnalyticsIdentityRepo::~AnalyticsIdentityRepo() {
  close();
  // The launched task works on this object's members, and cancelling it does not wait for its end,
  // so the join has to finish before they are destroyed.
  scope_.job()->joinNonCancellable();
}

void AnalyticsIdentityRepo::close() { scope_.job()->cancel("Analytics identity was closed"); }

AnalyticsIdentityRepo::Target AnalyticsIdentityRepo::target(const AuthState& auth, const AccountAccessStatePtr& access) {
  if (std::holds_alternative<auth_state::Initializing>(auth)) return analytics_target::Pending{};
  const auto* signedIn = std::get_if<auth_state::Authenticated>(&auth);
  if (signedIn == nullptr) return analytics_target::SignedOut{};
  // Both sources must agree on the account: with user "a" signed in while access is still ready
  // for "b", the target stays pending.
  if (access) {
    const auto* ready = std::get_if<model::account_access::SpaceReady>(access.get());
    if (ready != nullptr && ready->accountId == signedIn->user.id) return analytics_target::Account{ready->accountId};
  }
  return analytics_target::Pending{};
}

void AnalyticsIdentityRepo::run() {
  try {
    clearLegacyIdentity();
  } catch (...) {
    // Reported; the legacy reset is tried again on the next launch, and the identification
    // of this one goes ahead.
    platform::rethrowIfCancelled(std::current_exception());
    sinks_.errorReporting->captureException(std::current_exception());
  }
  // Distinct compares the targets and not the states behind them, so a state change that leads to
  // the same account does not disturb an identification that is waiting to retry.
  auto targets = platform::distinct(platform::combine(authRepo_->state().asFlow(), accountAccess_.asFlow(),
                                                      [](const AuthState& auth, const AccountAccessStatePtr& access) {
                                                        return target(auth, access);
                                                      }));
  platform::collectLatest(targets, [this](const Target& next) {
    try {
      handle(next);
    } catch (...) {
      // A settings or sink failure is reported; the observation goes on.
      platform::rethrowIfCancelled(std::current_exception());
      sinks_.errorReporting->captureException(std::current_exception());
    }
  });
}

void AnalyticsIdentityRepo::clearLegacyIdentity() {
  if (settings_->getBoolean(KEY_LEGACY_IDENTITY_CLEARED).value_or(false)) return;
  // The reset comes before the flags, so a throw here leaves the reset due again. A new install
  // writes the flags without touching the sinks.
  if (isExistingInstall_()) setUserId(std::nullopt);
  settings_->transaction([&] {
    settings_->putBoolean(KEY_LEGACY_IDENTITY_CLEARED, true);
    settings_->putBoolean(KEY_IDENTIFIED, false);
  });
}

void AnalyticsIdentityRepo::setUserId(const std::optional<std::string>& id) {
  sinks_.analytics->setUserId(id);
  sinks_.errorReporting->setUserId(id);
}

void AnalyticsIdentityRepo::handle(const Target& next) {
  if (std::holds_alternative<analytics_target::SignedOut>(next)) {
    if (settings_->getBoolean(KEY_IDENTIFIED).value_or(false)) {
      // The sinks come before the flag: if one of them throws, the flag stays true and the next
      // signed-out target resets again.
      setUserId(std::nullopt);
      settings_->putBoolean(KEY_IDENTIFIED, false);
    }
  } else if (const auto* account = std::get_if<analytics_target::Account>(&next)) {
    identify(account->accountId);
  }
}

// Has no attempt limit: it ends on success or on an exception that leaves the loop, such as
// cancellation. With the default delays the waits are 5 s, 30 s, 2 min, 10 min and then 10 min
// each time, as the index stops at the last entry. A missing id is thrown so that it takes the
// same retry path as a failure, and only the first failure is reported.
void AnalyticsIdentityRepo::identify(const std::string& accountId) {
  for (std::size_t attempt = 0;; ++attempt) {
    std::optional<std::string> id;
    try {
      id = analyticsIds_->analyticsId(accountId);
      if (!id) throw AnalyticsIdentityUnavailableException();
    } catch (const std::exception&) {
      platform::rethrowIfCancelled(std::current_exception());
      if (attempt == 0) sinks_.errorReporting->captureException(std::current_exception());
      platform::delay(retryDelays_[std::min(attempt, retryDelays_.size() - 1)]);
      continue;
    }
    // Outside the try on purpose of control flow: a sink or settings failure here is not retried
    // but goes up to the handler in run.
    setUserId(id);
    settings_->putBoolean(KEY_IDENTIFIED, true);
    return;
  }
}

}  // namespace vorla::account
