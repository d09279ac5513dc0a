/*
 * Keeps the answers that the view models read in public members, so a test sets them up beforehand
 * and checks the effects afterwards. A scripted operation is logged first and only then changes
 * state, throws or runs the test's callback, so a failed call still shows in the log. Streams and
 * atomics may be changed while view model tasks run, but the std::function scripts have no lock
 * and must be set before a task can call them. A helper turns the current toast into a string for
 * simple comparison.
 */
#pragma once
// Scripted repositories of the settings pages' view models: the settings, push registration,
// account deletion and account lifecycle. Every call is recorded; answers are the test's.

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/async/state_stream.hpp"
#include "platform/core/testing/call_log.hpp"
#include "shared/model/presentation/toasts.hpp"
#include "shared/account/access/account_deletion_repo.hpp"
#include "shared/account/access/account_lifecycle_repo.hpp"
#include "shared/services/push/push_registration_repo.hpp"
#include "shared/services/settings_repo.hpp"

namespace vorla::sharedviewmodel::testing_support {

// Calls in order, readable from any thread.
using Calls = platform::testing::CallLog;

// The snapshot is the test's; the two writes the settings page makes change it, unless
// `failWrites` is set, when they throw.
class FakeSettingsRepo final : public services::ISettingsRepo {
 public:
  // Starts from default settings. A test may set it directly, which reaches observers without
  // leaving an entry in `calls`.
  platform::MutableStateStream<model::VorlaSettings> snapshot{model::VorlaSettings{}};
  std::atomic<bool> failWrites{false};
  Calls calls;

  void setShowInferenceStats(bool value) override {
    // A test may wait for the log entry and then flip the flag. With failWrites true, clearing it
    // right after the entry appears must not rescue this call, so the value is read before
    // logging.
    const bool fail = failWrites;  // decided before the call is seen
    calls.add(std::string("setShowInferenceStats ") + (value ? "true" : "false"));
    if (fail) throw std::runtime_error("settings store unwritable");
    // Only the one field changes in the copy that is returned, so the other settings survive. A
    // failed write has already thrown by now and leaves the snapshot as it was.
    snapshot.update([&](model::VorlaSettings s) {
      s.showInferenceStats = value;
      return s;
    });
  }
  // Logged, or logged and failed; the snapshot isn't touched, so a test sees this write through
  // `calls`.
  void setHasCompletedOnboarding(bool value) override {
    const bool fail = failWrites;
    calls.add(std::string("setHasCompletedOnboarding ") + (value ? "true" : "false"));
    if (fail) throw std::runtime_error("settings store unwritable");
  }
  platform::Flow<model::VorlaSettings> observe() override { return snapshot.asFlow(); }
  model::VorlaSettings get() override { return snapshot.value(); }

  void acceptLegal(const std::string&, const std::string&, std::int64_t) override { unused(); }
  void completeOnboarding() override { unused(); }
  void setActiveModelVariantId(const std::optional<std::string>&) override { unused(); }
  void setAutomaticToolSelection(bool) override { unused(); }
  void setBatchSize(std::int32_t) override { unused(); }
  void setCurrentLegalVersions(const model::LegalVersions&) override { unused(); }
  void setEnabledToolIds(const platform::OrderedSet<std::string>&) override { unused(); }
  void setFlashAttentionEnabled(bool) override { unused(); }
  void setGpuAccelerationEnabled(bool) override { unused(); }
  void setOnboardingStepId(const std::optional<std::string>&) override { unused(); }
  void setResponseStyle(model::ResponseStyle) override { unused(); }
  void setSpeculativeDecodingEnabled(bool) override { unused(); }
  void setThinkingEnabled(bool) override { unused(); }
  void setWebToolsEnabled(bool) override { unused(); }

 private:
  // Throws std::logic_error, not the std::runtime_error of a failed write, so an unexpected call
  // can be told apart from a scripted failure. Such a call isn't logged.
  [[noreturn]] static void unused() { throw std::logic_error("not used by the settings page"); }
};

// The permission is `setting` until a request answers with `answer`.
class FakePushRegistration final : public services::IPushRegistrationRepo {
 public:
  std::atomic<bool> receives{true};
  std::atomic<model::NotificationSetting> setting{model::NotificationSetting::NOT_SET};
  std::atomic<model::NotificationSetting> answer{model::NotificationSetting::ON};
  Calls calls;

  bool canReceive() override { return receives; }
  // Follows `setting`, so it turns true once a request is answered with ON. Like canReceive it
  // leaves no log entry, and exact comparisons of `calls` must not expect one.
  bool notificationsAllowed() override { return setting == model::NotificationSetting::ON; }
  model::NotificationSetting notificationSetting() override {
    calls.add("notificationSetting");
    return setting;
  }
  void requestPermissionAndRegister() override {
    calls.add("requestPermissionAndRegister");
    // The entry is logged before the permission changes, so a test on another thread should wait
    // for `setting` rather than for the entry. load() is needed because one atomic can't be
    // assigned from another.
    setting = answer.load();
  }
  void registerIfEnabled() override { calls.add("registerIfEnabled"); }
  void openNotificationSettings() override { calls.add("openNotificationSettings"); }
  void unregisterDevice() override { calls.add("unregisterDevice"); }
  void revokeDevices(const std::set<std::string>&) override { calls.add("revokeDevices"); }
};

// Each operation runs the test's script; without one a deletion succeeds and nothing is pending.
class FakeDeletionRepo final : public account::IAccountDeletionRepo {
 public:
  // Neither operation changes this stream. A script that should start or finish a pending deletion
  // has to set it.
  platform::MutableStateStream<bool> pending{false};
  std::function<void()> onDelete;
  std::function<bool()> onResume;
  Calls calls;

  platform::StateStream<bool> hasPendingDeletion() const override { return pending.asStateStream(); }
  void deleteWithCurrentSession() override {
    calls.add("deleteWithCurrentSession");
    // The script may throw to make the deletion fail. The check matters because calling an empty
    // std::function throws std::bad_function_call.
    if (onDelete) onDelete();
  }
  bool resumePendingDeletion() override {
    calls.add("resumePendingDeletion");
    return onResume ? onResume() : false;
  }
};

// Only signing out can be scripted, for example to throw or to block; the other endings are just
// logged, so a test can tell which one was chosen.
class FakeSignOutLifecycle final : public account::IAccountLifecycleRepo {
 public:
  std::function<void()> onSignOut;
  Calls calls;

  void finishAccountDeletion() override { calls.add("finishAccountDeletion"); }
  void handleRemoteRemoval() override { calls.add("handleRemoteRemoval"); }
  void handleSessionLoss() override { calls.add("handleSessionLoss"); }
  void signOutCurrentDevice() override {
    calls.add("signOutCurrentDevice");
    if (onSignOut) onSignOut();
  }
};

// The toast shown now as "<message> <icon>", none when none shows.
inline std::optional<std::string> shownToast(const model::ToastManager& toasts) {
  // Read once, so the check and both fields below use the same notice even if the toast changes
  // meanwhile.
  auto notice = toasts.toastState().value();
  if (!notice) return std::nullopt;
  // A message "Saved" with the icon "check" gives "Saved check".
  return notice->content().message + " " + notice->content().icon;
}

}  // namespace vorla::sharedviewmodel::testing_support
