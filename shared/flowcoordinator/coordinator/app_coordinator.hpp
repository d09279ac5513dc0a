#pragma once
// What follows the app's start and the user's sign-in rather than a screen: analytics and error
// reporting switched on and the opening reported, an unfinished account deletion resumed, the
// sign-in started, and the legal acceptance kept in step between the device and the backend.
// Four tasks started by the constructor; no operations of its own.

#include <memory>
#include <optional>

#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/account/access/account_deletion_repo.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/lumar/service/errorreporting/error_reporting_service.hpp"
#include "shared/model/vorla_settings.hpp"
#include "shared/services/legal_repo.hpp"
#include "shared/services/settings_repo.hpp"

namespace vorla::flowcoordinator {

// The acceptance to upload: the accepted versions and time, only when signed in and all three
// are present.
std::optional<model::LegalAcceptance> acceptanceToUpload(const model::VorlaSettings& settings,
                                                         const account::AuthState& auth);
// The current versions to look an acceptance up for: only when signed in, onboarding complete
// and the current versions not already accepted here.
std::optional<model::LegalVersions> versionsToRestore(const model::VorlaSettings& settings,
                                                      const account::AuthState& auth);

class AppCoordinator {
 public:
  static constexpr const char* APP_OPENED_EVENT = "app_opened";

  // Everything it is built from, by name.
  struct Collaborators {
    std::shared_ptr<services::ISettingsRepo> settingsRepo;
    std::shared_ptr<account::IAuthRepo> authRepo;
    std::shared_ptr<lumar::IAnalyticsService> analytics;
    std::shared_ptr<lumar::IErrorReportingService> errorReporting;
    std::shared_ptr<services::ILegalRepo> legal;
    platform::Scope scope{std::shared_ptr<platform::Job>()};
    std::shared_ptr<account::IAccountDeletionRepo> accountDeletion;
    std::optional<platform::StateStream<bool>> foreground;
  };

  // The tasks run in a child scope of `scope`; the destructor cancels and joins them.
  explicit AppCoordinator(Collaborators collaborators);
  ~AppCoordinator();
  AppCoordinator(const AppCoordinator&) = delete;
  AppCoordinator& operator=(const AppCoordinator&) = delete;

 private:
  void appOpened();
  void uploadAcceptances();
  void refreshVersions();
  void restoreAcceptances();
  void report(const std::exception_ptr& error) const;

  std::shared_ptr<services::ISettingsRepo> settingsRepo_;
  std::shared_ptr<account::IAuthRepo> authRepo_;
  std::shared_ptr<lumar::IAnalyticsService> analytics_;
  std::shared_ptr<lumar::IErrorReportingService> errorReporting_;
  std::shared_ptr<services::ILegalRepo> legal_;
  std::shared_ptr<account::IAccountDeletionRepo> accountDeletion_;
  std::optional<platform::StateStream<bool>> foreground_;
  platform::Scope scope_;
};

}  // namespace vorla::flowcoordinator
