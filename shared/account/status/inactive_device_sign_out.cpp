/*
 * Watches the device verdicts for an inactive one of the open account and passes it to a
 * confirmation loop that may end in the sign-out. One task in a child scope does both, so one
 * verdict is confirmed at a time. The open account is asked for anew at each decision, because it
 * can change while a reload or a pause is running.
 */
#include "shared/account/status/inactive_device_sign_out.hpp"

#include <utility>

#include "platform/async/flow.hpp"
#include "platform/async/operators.hpp"
#include "platform/core/errors.hpp"

namespace vorla::account {

InactiveDeviceSignOut::InactiveDeviceSignOut(std::shared_ptr<IAccountStatusRepo> status, OpenAccount openAccount,
                                             Reload reload, SignOut signOut, const platform::Scope& scope)
    : status_(std::move(status)),
      openAccount_(std::move(openAccount)),
      reload_(std::move(reload)),
      signOut_(std::move(signOut)),
      tasks_(platform::Scope::child(scope.job())) {
  using Value = std::optional<device_verdict::Inactive>;
  auto values = platform::map(status_->verdicts().asFlow(), [this](const DeviceVerdicts& verdicts) -> Value {
    const auto open = openAccount_();
    if (!open) return std::nullopt;
    auto it = verdicts.find(*open);
    if (it == verdicts.end()) return std::nullopt;
    if (const auto* inactive = std::get_if<device_verdict::Inactive>(&it->second.value)) return *inactive;
    return std::nullopt;
  });
  // Distinct runs before the filter so that an empty value between two equal verdicts lets the
  // second one through. Conflate leaves just the newest verdict waiting while a confirmation is
  // busy.
  auto inactive = platform::conflate(
      platform::filter(platform::distinct(std::move(values)), [](const Value& value) { return value.has_value(); }));
  tasks_.launch([this, inactive] {
    platform::collect(inactive, [this](const Value& value) { signOutIfRemoved(*value); });
  });
}

InactiveDeviceSignOut::~InactiveDeviceSignOut() {
  tasks_.job()->cancel("Inactive-device sign-out was closed");
  tasks_.job()->joinNonCancellable();
}

// Makes up to four attempts, with pauses of 2, 8 and 30 seconds between them, so 40 seconds of
// waiting at most besides the calls themselves.
void InactiveDeviceSignOut::signOutIfRemoved(const device_verdict::Inactive& verdict) {
  const auto& accountId = verdict.accountId;
  for (std::size_t attempt = 0; attempt <= RETRY_DELAYS.size(); ++attempt) {
    if (attempt > 0) {
      platform::delay(RETRY_DELAYS[attempt - 1]);
      if (openAccount_() != accountId) return;
      // A verdict that was removed or replaced during the pause ends this confirmation; a
      // replacement reaches the collector as a value of its own.
      const auto verdicts = status_->verdicts().value();
      auto it = verdicts.find(accountId);
      if (it == verdicts.end() || it->second != DeviceVerdict{verdict}) return;
    }
    try {
      if (!reload_(accountId)) return;
      // The reload blocks, so the account may have been switched meanwhile, and signOut_ takes no
      // account id. A throw from signOut_ also lands in the catch and leads to another reload.
      if (openAccount_() == accountId) signOut_();
      return;
    } catch (...) {
      // The last failure ends the confirmation silently; a new inactive verdict starts another.
      platform::rethrowIfCancelled(std::current_exception());
    }
  }
}

}  // namespace vorla::account
