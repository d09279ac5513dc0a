// The access requests of the family repository: listing the other devices' requests,
// approving (with one retry where the PIN rules allow it) and declining them, and this
// device's own request, its cancellation and leaving the held family as access changes.
#include "platform/core/errors.hpp"
#include "shared/family/family_repo.hpp"
#include "shared/family/pin/pin_entry_states.hpp"

namespace vorla::family {

std::vector<PendingFamilyAccessRequest> FamilyRepo::pendingRequests(const std::string& accountId) {
  switchTo(accountId);
  std::vector<PendingFamilyAccessRequest> loaded = access_->pendingRequests(accountId);
  pendingMarker_.store(std::make_shared<const std::string>(accountId));
  updateFor(accountId, [&](const FamilyState& s) {
    FamilyState next = s;
    next.pendingRequests = loaded;
    return next;
  });
  return loaded;
}

void FamilyRepo::approve(const std::string& accountId, const PendingFamilyAccessRequest& request) {
  const std::optional<std::string> familyId = status(accountId).familyId;
  if (!familyId) throw platform::IllegalArgumentError("Required value was null.");
  bool retry = false;
  try {
    access_->approve(accountId, *familyId, request);
  } catch (const model::AccountRpcException&) {
    if (PinFailures::action(std::current_exception(), false) != PinFailureAction::REBUILD_AND_RETRY_ONCE) throw;
    retry = true;
  }
  if (retry) access_->approve(accountId, *familyId, request);
}

void FamilyRepo::decline(const std::string& accountId, const std::string& requestId) {
  access_->decline(accountId, requestId);
}

FamilyAccessRequest FamilyRepo::askAgain(const std::string& accountId) {
  std::optional<FamilyAccessRequest> request;
  changingAccess(accountId, [&] { request = access_->askAgain(accountId); });
  return std::move(*request);
}

void FamilyRepo::cancelRequest(const std::string& accountId, const std::string& requestId) {
  changingAccess(accountId, [&] { access_->cancel(accountId, requestId); });
}

void FamilyRepo::leaveHeld(const std::string& accountId, const std::string& familyId) {
  changingAccess(accountId, [&] { access_->leave(accountId, familyId); });
}

}  // namespace vorla::family
