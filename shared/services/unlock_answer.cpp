/*
 * Joins the latest access and unlock flag into one "still waiting" flow and blocks the caller
 * until that flow first yields false.
 */
#include "shared/services/unlock_answer.hpp"

#include "platform/async/operators.hpp"

namespace vorla::services {

void UnlockAnswer::await() const {
  auto waiting = platform::combine(access_, unlocking_, [](const AccessState& access, bool unlocking) {
    // A null access counts as evaluated, so it does not wait.
    const auto* unavailable = access ? std::get_if<model::account_access::Unavailable>(&*access) : nullptr;
    return unlocking && unavailable && unavailable->reason == model::AccountAccessUnavailableReason::NOT_EVALUATED;
  });
  platform::first(waiting, [](bool stillWaiting) { return !stillWaiting; });
}

}  // namespace vorla::services
