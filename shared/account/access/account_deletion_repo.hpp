#pragma once
// Deletes the signed-in account so that the deletion survives a quit half-way: the pending
// record (who, which request, which access token) is stored before the request goes out, and
// every later call, or a later launch, finishes that same request instead of starting anew.
// Once the backend confirms, the account lifecycle clears everything local and the record is
// removed.

#include <memory>

#include "platform/async/mutex.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/core/errors.hpp"
#include "shared/account/access/account_lifecycle_repo.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/account/deletion/account_deletion_service.hpp"
#include "shared/account/deletion/pending_account_deletion_store.hpp"

namespace vorla::account {

// "Account deletion did not finish. Sign in and try again.": the stored token is no longer
// accepted and the request never completed. The pending record is gone.
class AccountDeletionExpiredException : public platform::Error {
 public:
  AccountDeletionExpiredException();
};

class IAccountDeletionRepo {
 public:
  virtual ~IAccountDeletionRepo() = default;
  // True from the moment a pending record is written or resumed until the deletion completes
  // or expires.
  virtual platform::StateStream<bool> hasPendingDeletion() const = 0;
  // Deletes the signed-in account, or finishes the pending deletion. Returns only once the
  // deletion completed and the local clean-up ran.
  virtual void deleteWithCurrentSession() = 0;
  // False when no deletion is pending; true once the pending one was carried to completion.
  virtual bool resumePendingDeletion() = 0;
};

// Failures: IllegalStateError "Sign in before deleting your account." (nobody signed in, or no
// access token), "The signed-in account changed. Start again." (the user changed while the
// token was fetched, or the token names another subject or cannot be read), "Finish the pending
// account deletion first." (another account is signed in while a deletion is pending);
// AccountDeletionExpiredException; every other failure of the backend, the store or the
// clean-up passes unchanged and leaves the record for a retry of the same request.
class AccountDeletionRepo final : public IAccountDeletionRepo {
 public:
  AccountDeletionRepo(std::shared_ptr<IAccountDeletionService> remote,
                      std::shared_ptr<PendingAccountDeletionStore> pendingStore, std::shared_ptr<IAuthRepo> auth,
                      std::shared_ptr<IAccountLifecycleRepo> lifecycle);

  platform::StateStream<bool> hasPendingDeletion() const override { return pending_.asStateStream(); }
  void deleteWithCurrentSession() override;
  bool resumePendingDeletion() override;

 private:
  // Each runs while the caller holds `mutex_`.
  void resume(const PendingAccountDeletion& pending);
  void dispatch(const PendingAccountDeletion& pending);
  void complete(const PendingAccountDeletion& pending);
  AuthUser requireSignedInUser() const;
  void requireNoOtherAccount(const PendingAccountDeletion& pending) const;

  std::shared_ptr<IAccountDeletionService> remote_;
  std::shared_ptr<PendingAccountDeletionStore> pendingStore_;
  std::shared_ptr<IAuthRepo> auth_;
  std::shared_ptr<IAccountLifecycleRepo> lifecycle_;
  // Held across each whole public call, network and clean-up included; not re-entrant.
  platform::Mutex mutex_;
  platform::MutableStateStream<bool> pending_{false};
};

// True when the token's payload (its second "."-separated part, base64url with or without
// padding) is a JSON object whose "sub" is a primitive with the text `userId`. Never throws
// for a malformed token.
bool accessTokenNamesSubject(std::string_view token, std::string_view userId);

}  // namespace vorla::account
