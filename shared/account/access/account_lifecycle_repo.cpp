#include "shared/account/access/account_lifecycle_repo.hpp"

#include <variant>

#include "platform/async/scope.hpp"

namespace vorla::account {

namespace {

// A step threw something that is no std::exception: kept as this failure's cause so that the
// error reporting, which reads exception types, can still take it.
class UnknownStepFailure : public platform::Error {
 public:
  explicit UnknownStepFailure(std::exception_ptr cause)
      : Error("A clean-up step failed with an exception of unknown type.", std::move(cause)) {}
};

bool isStdException(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception&) {
    return true;
  } catch (...) {
    return false;
  }
}

// Runs the step; anything it throws but a cancellation is appended to `failures`.
template <class F>
void captureFailure(std::vector<std::exception_ptr>& failures, F&& step) {
  try {
    step();
  } catch (...) {
    auto error = std::current_exception();
    if (platform::isCancellation(error)) throw;
    failures.push_back(isStdException(error) ? error : std::make_exception_ptr(UnknownStepFailure(error)));
  }
}

void appendFailure(std::vector<std::exception_ptr>& failures, const AuthResult& result) {
  if (auto error = result.exceptionOrNull()) failures.push_back(error);
}

// Gives the step at most the best-effort time; a time-out or an ordinary failure is dropped
// without a report.
template <class F>
void bestEffort(F&& step) {
  try {
    platform::withTimeoutOrNull(AccountLifecycleRepo::kBestEffortTimeout, std::forward<F>(step));
  } catch (...) {
    if (!platform::isOrdinaryFailure(std::current_exception())) throw;
  }
}

}  // namespace

AccountCleanupException::AccountCleanupException(std::exception_ptr cause)
    : Error("The account was signed out, but local cleanup needs to be retried.", std::move(cause)) {}

AccountLifecycleRepo::AccountLifecycleRepo(Collaborators k)
    : authRepo_(std::move(k.authRepo)),
      access_(std::move(k.access)),
      storeManager_(std::move(k.storeManager)),
      errorReporting_(std::move(k.errorReporting)),
      beforeStoreChange_(std::move(k.beforeStoreChange)),
      forgetPinMaterial_(std::move(k.forgetPinMaterial)),
      removeFromOwnList_(std::move(k.removeFromOwnList)),
      revokePushToken_(std::move(k.revokePushToken)),
      toasts_(k.toasts) {}

// A recorded deletion hides the session at once, so the signed-in state may already be gone when
// its clean-up runs: the account whose space is ready then names the material that goes.
void AccountLifecycleRepo::finishAccountDeletion() { clearLocalAccount(false, false, true, true); }

void AccountLifecycleRepo::handleRemoteRemoval() { clearLocalAccount(true, false, true); }

void AccountLifecycleRepo::handleSessionLoss() {
  const auto state = access_->state().value();
  if (std::holds_alternative<model::account_access::SpaceReady>(*state) || storeManager_->holdsSpaceCache()) {
    clearLocalAccount(false, false, false);
  }
}

void AccountLifecycleRepo::signOutCurrentDevice() {
  const auto state = access_->state().value();
  if (const auto* ready = std::get_if<model::account_access::SpaceReady>(state.get())) {
    bestEffort([this] { revokePushToken_(); });
    bestEffort([this, accountId = ready->accountId] { removeFromOwnList_(accountId); });
  }
  clearLocalAccount(false, true, true);
}

void AccountLifecycleRepo::clearLocalAccount(bool notifyRemoved, bool signOutOnServer, bool dropSession,
                                             bool deletedAccountIsReady) {
  std::optional<std::string> accountId;
  {
    const AuthState auth = authRepo_->state().value();
    if (const auto* signedIn = std::get_if<auth_state::Authenticated>(&auth)) accountId = signedIn->user.id;
  }
  if (!accountId && deletedAccountIsReady) {
    const auto access = access_->state().value();
    if (const auto* ready = std::get_if<model::account_access::SpaceReady>(access.get())) accountId = ready->accountId;
  }
  beforeStoreChange_();

  std::vector<std::exception_ptr> failures;
  if (accountId) captureFailure(failures, [&] { forgetPinMaterial_(*accountId); });
  if (signOutOnServer) appendFailure(failures, authRepo_->logout());
  if (dropSession) appendFailure(failures, authRepo_->clearLocalSession());
  captureFailure(failures, [&] { storeManager_->clearSpaceCache(); });

  auto reportAll = [&] {
    for (const auto& failure : failures) errorReporting_->captureException(failure);
  };
  if (!dropSession && !failures.empty()) {
    // The access state stays as it was: the next loss or sign-out repeats the clean-up.
    reportAll();
    throw AccountCleanupException(failures.front());
  }
  access_->revoke();
  reportAll();
  if (notifyRemoved) {
    toasts_.showToast(kRemovedMessage, kRemovedIcon);
    return;
  }
  if (!failures.empty()) throw AccountCleanupException(failures.front());
}

}  // namespace vorla::account
