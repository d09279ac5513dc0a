#pragma once
// Keeps this device's push token registered with the backend: follows the account access state
// and the push-token service's token refreshes, writes a registration through the push-token
// records whenever a token, an account with a ready personal space and the permission are
// there (on a fixed retry schedule), answers the user interface's questions about the
// permission, and withdraws registrations (its own at sign-out, removed devices' through the
// device list). Writes no log line and sends no event: a failure it does not hand to its caller
// is dropped.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/async/dispatcher.hpp"
#include "platform/async/job.hpp"
#include "platform/async/mutex.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/async/timer_clock.hpp"
#include "shared/model/account_access.hpp"
#include "shared/model/vorla_settings.hpp"
#include "shared/services/push/push_token_records.hpp"
#include "shared/services/storage/push.hpp"

namespace vorla::services {

class IPushRegistrationRepo {
 public:
  virtual ~IPushRegistrationRepo() = default;
  // True once the user interface has registered its push-token bridge.
  virtual bool canReceive() = 0;
  // The blocking members ask the service again on every call; failures of the service pass.
  virtual bool notificationsAllowed() = 0;
  virtual model::NotificationSetting notificationSetting() = 0;
  // Asks for the permission and a token; a token starts a registration with it.
  virtual void requestPermissionAndRegister() = 0;
  virtual void registerIfEnabled() = 0;
  virtual void openNotificationSettings() = 0;
  // Marks this device's record revoked; failures of the records pass.
  virtual void unregisterDevice() = 0;
  // Marks the records of these devices revoked, never this device's own.
  virtual void revokeDevices(const std::set<std::string>& deviceKeyIds) = 0;
};

class PushRegistrationRepo final : public IPushRegistrationRepo {
 public:
  using AccessStream = platform::StateStream<std::shared_ptr<const model::AccountAccessState>>;
  using AppVersion = std::function<std::string()>;
  using TimeZone = std::function<std::optional<std::string>()>;

  static std::vector<std::int64_t> defaultRetryDelaysMillis() { return {0, 1000, 5000, 30000}; }

  // `appVersion` null: the bundle's short version; `timeZone` null: the device's zone as the
  // runner's user context takes it; `dispatcher` null: the default pool. `clock` (tests) times
  // the retry waits; null is the system's.
  // Everything it is built from, by name.
  struct Collaborators {
    AccessStream access;
    std::shared_ptr<IPushTokenService> tokens;
    std::shared_ptr<IPushTokenRecords> records;
    AppVersion appVersion = nullptr;
    TimeZone timeZone = nullptr;
    std::shared_ptr<platform::Dispatcher> dispatcher = nullptr;
    std::vector<std::int64_t> retryDelaysMillis = defaultRetryDelaysMillis();
    std::shared_ptr<platform::TimerClock> clock = nullptr;
  };

  explicit PushRegistrationRepo(Collaborators collaborators);
  // Cancels the repository's tasks and waits for those running.
  ~PushRegistrationRepo() override;
  PushRegistrationRepo(const PushRegistrationRepo&) = delete;
  PushRegistrationRepo& operator=(const PushRegistrationRepo&) = delete;

  bool canReceive() override;
  bool notificationsAllowed() override;
  model::NotificationSetting notificationSetting() override;
  void requestPermissionAndRegister() override;
  void registerIfEnabled() override;
  void openNotificationSettings() override;
  void unregisterDevice() override;
  void revokeDevices(const std::set<std::string>& deviceKeyIds) override;

 private:
  void onAccess(const model::AccountAccessState& state);
  void onTokenRefresh(const std::string& token);
  // Starts a registration with the token; does not block.
  void startRegistration(const std::string& token);
  void writeWithRetries(const model::account_access::SpaceReady& state, const PushRegistration& registration);
  void cancelRegistration();
  std::optional<model::account_access::SpaceReady> spaceReady() const;

  AccessStream access_;
  std::shared_ptr<IPushTokenService> tokens_;
  std::shared_ptr<IPushTokenRecords> records_;
  AppVersion appVersion_;
  TimeZone timeZone_;
  std::vector<std::int64_t> retryDelaysMillis_;
  platform::Scope scope_;
  // Held only around calls into the records.
  platform::Mutex recordsMutex_;
  std::mutex taskMutex_;
  std::shared_ptr<platform::Job> registrationTask_;
  // Touched only by the access collector.
  std::optional<std::string> lastHandledAccount_;
};

}  // namespace vorla::services
