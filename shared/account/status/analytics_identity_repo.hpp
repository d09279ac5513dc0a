#pragma once
// The user id that analytics and error reports carry: while an account is signed in and its
// keys are ready, an identifier derived from its personal space (never the account id); reset
// on sign-out; left alone while anything is settling. Also removes, once per installation, an
// identity that earlier versions may have left on the sinks.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <boost/describe.hpp>

#include "platform/async/scope.hpp"
#include "platform/core/errors.hpp"
#include "platform/settings/settings_store.hpp"
#include "shared/account/access/account_access_repo.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/account/status/analytics_identity_service.hpp"
#include "shared/family/device/family_device_access.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/lumar/service/errorreporting/error_reporting_service.hpp"
#include "shared/space/space_record_backend.hpp"

namespace vorla::account {

class AnalyticsIdentityUnavailableException : public platform::IllegalStateError {
 public:
  AnalyticsIdentityUnavailableException() : IllegalStateError("analytics_identity_unavailable") {}
};

class IAnalyticsIdSource {
 public:
  virtual ~IAnalyticsIdSource() = default;
  // Blocks; none while the personal space has no key envelope for this device.
  virtual std::optional<std::string> analyticsId(const std::string& accountId) = 0;
};

class AnalyticsIdSource final : public IAnalyticsIdSource {
 public:
  AnalyticsIdSource(std::shared_ptr<family::IFamilyDeviceAccess> devices,
                    std::shared_ptr<space::ISpaceRecordBackend> backend,
                    std::shared_ptr<IAnalyticsIdentityService> identity)
      : devices_(std::move(devices)), backend_(std::move(backend)), identity_(std::move(identity)) {}

  std::optional<std::string> analyticsId(const std::string& accountId) override;

 private:
  std::shared_ptr<family::IFamilyDeviceAccess> devices_;
  std::shared_ptr<space::ISpaceRecordBackend> backend_;
  std::shared_ptr<IAnalyticsIdentityService> identity_;
};

struct AnalyticsIdentitySinks {
  std::shared_ptr<lumar::IAnalyticsService> analytics;
  std::shared_ptr<lumar::IErrorReportingService> errorReporting;
};

namespace analytics_target {
struct Pending {
  bool operator==(const Pending&) const = default;
};
BOOST_DESCRIBE_STRUCT(Pending, (), ())
struct SignedOut {
  bool operator==(const SignedOut&) const = default;
};
BOOST_DESCRIBE_STRUCT(SignedOut, (), ())
struct Account {
  std::string accountId;
  bool operator==(const Account&) const = default;
};
BOOST_DESCRIBE_STRUCT(Account, (), (accountId))
}  // namespace analytics_target

class AnalyticsIdentityRepo {
 public:
  using Target = std::variant<analytics_target::Pending, analytics_target::SignedOut, analytics_target::Account>;
  using IsExistingInstall = std::function<bool()>;

  static constexpr const char* KEY_IDENTIFIED = "analytics.identified";
  static constexpr const char* KEY_LEGACY_IDENTITY_CLEARED = "analytics.legacyIdentityCleared";
  static std::vector<std::chrono::nanoseconds> defaultRetryDelays() {
    using namespace std::chrono_literals;
    return {5s, 30s, 2min, 10min};
  }

  // Starts at once in a scope of its own, under `scope` when given, else on the default pool.
  // `retryDelays` must not be empty.
  // Everything it is built from, by name.
  struct Collaborators {
    std::shared_ptr<IAuthRepo> authRepo;
    platform::StateStream<AccountAccessStatePtr> accountAccess;
    std::shared_ptr<IAnalyticsIdSource> analyticsIds;
    AnalyticsIdentitySinks sinks;
    std::shared_ptr<platform::SettingsStore> settings;
    IsExistingInstall isExistingInstall;
    std::optional<platform::Scope> scope = std::nullopt;
    std::vector<std::chrono::nanoseconds> retryDelays = defaultRetryDelays();
  };

  explicit AnalyticsIdentityRepo(Collaborators collaborators);
  ~AnalyticsIdentityRepo();
  AnalyticsIdentityRepo(const AnalyticsIdentityRepo&) = delete;
  AnalyticsIdentityRepo& operator=(const AnalyticsIdentityRepo&) = delete;

  // Stops the identification, its retries and the observation; resets nothing.
  void close();

  static Target target(const AuthState& auth, const AccountAccessStatePtr& access);

 private:
  void run();
  void clearLegacyIdentity();
  void handle(const Target& target);
  void identify(const std::string& accountId);
  void setUserId(const std::optional<std::string>& id);

  std::shared_ptr<IAuthRepo> authRepo_;
  platform::StateStream<AccountAccessStatePtr> accountAccess_;
  std::shared_ptr<IAnalyticsIdSource> analyticsIds_;
  AnalyticsIdentitySinks sinks_;
  std::shared_ptr<platform::SettingsStore> settings_;
  IsExistingInstall isExistingInstall_;
  std::vector<std::chrono::nanoseconds> retryDelays_;
  platform::Scope scope_;
};

}  // namespace vorla::account
