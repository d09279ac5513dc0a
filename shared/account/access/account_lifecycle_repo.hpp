#pragma once
// The four ways an account leaves this device (the user signs out, the session is lost, the
// device was removed from the account, the account was deleted), each the same ordered local
// clean-up with different switches.

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/errors.hpp"
#include "shared/account/access/account_access_repo.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/lumar/service/errorreporting/error_reporting_service.hpp"
#include "shared/model/presentation/toasts.hpp"
#include "shared/persistence/store/store_manager.hpp"

namespace vorla::account {

// "The account was signed out, but local cleanup needs to be retried.", caused by the first
// step of the clean-up that failed.
class AccountCleanupException : public platform::Error {
 public:
  explicit AccountCleanupException(std::exception_ptr cause);
};

// Every operation blocks; a cancellation passes through.
class IAccountLifecycleRepo {
 public:
  virtual ~IAccountLifecycleRepo() = default;
  // After the backend deleted the account: signs out locally and clears the space cache.
  virtual void finishAccountDeletion() = 0;
  // After this device was removed elsewhere: clears locally and tells the user; never fails
  // for a step of the clean-up.
  virtual void handleRemoteRemoval() = 0;
  // After the backend session was lost: clears the account's local data but keeps the access
  // state when a step failed, so the next loss or sign-out repeats the clean-up.
  virtual void handleSessionLoss() = 0;
  // The user signs this device out: unregisters push and leaves the account's device list
  // when the keys are ready (each at most 10 seconds, failures dropped), then signs out at
  // the backend and clears locally.
  virtual void signOutCurrentDevice() = 0;
};

// Holds no lock: two clean-ups started at once run side by side and may repeat steps. Every
// failure of a clean-up step is reported to `errorReporting`, and a failed clean-up throws
// AccountCleanupException (for a removed device, the removal toast is shown instead).
class AccountLifecycleRepo final : public IAccountLifecycleRepo {
 public:
  static constexpr std::chrono::milliseconds kBestEffortTimeout{10'000};
  static constexpr const char* kRemovedMessage = "This device was removed. Sign in again to reconnect.";
  static constexpr const char* kRemovedIcon = "log-out";

  using Step = std::function<void()>;
  using AccountStep = std::function<void(const std::string& accountId)>;

  // `beforeStoreChange` runs first in every clean-up (its failure ends it); `forgetPinMaterial`
  // forgets the signed-in account's local material; `removeFromOwnList` removes this device
  // from the account's device list; `revokePushToken` unregisters this device from push.
  // Everything it is built from, by name.
  struct Collaborators {
    std::shared_ptr<IAuthRepo> authRepo;
    std::shared_ptr<IAccountAccessRepo> access;
    std::shared_ptr<persistence::IStoreManager> storeManager;
    std::shared_ptr<lumar::IErrorReportingService> errorReporting;
    Step beforeStoreChange;
    AccountStep forgetPinMaterial;
    AccountStep removeFromOwnList;
    Step revokePushToken;
    model::ToastManager& toasts = model::ToastManager::shared();
  };

  explicit AccountLifecycleRepo(Collaborators collaborators);

  void finishAccountDeletion() override;
  void handleRemoteRemoval() override;
  void handleSessionLoss() override;
  void signOutCurrentDevice() override;

 private:
  void clearLocalAccount(bool notifyRemoved, bool signOutOnServer, bool dropSession, bool deletedAccountIsReady = false);

  std::shared_ptr<IAuthRepo> authRepo_;
  std::shared_ptr<IAccountAccessRepo> access_;
  std::shared_ptr<persistence::IStoreManager> storeManager_;
  std::shared_ptr<lumar::IErrorReportingService> errorReporting_;
  Step beforeStoreChange_;
  AccountStep forgetPinMaterial_;
  AccountStep removeFromOwnList_;
  Step revokePushToken_;
  model::ToastManager& toasts_;
};

}  // namespace vorla::account
