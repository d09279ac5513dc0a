/*
 * Holds the screen state for family access requests and runs an approval, a decline or a reload as
 * the kept task. The collector started in the constructor and reload both feed the list through
 * applyRequests. Approving and declining pass through startDecision, which fixes the account, and
 * then decide, which records the decision or an error line and reloads the list where that is
 * useful. Approving asks the device owner first; declining does not. The collector and the kept
 * task both change the state, so they do it through edit, which works on the latest value.
 */
#include "shared/sharedviewmodel/family/family_access_request_shared_view_model.hpp"

#include <algorithm>

#include "platform/core/errors.hpp"
#include "shared/lumar/log.hpp"
#include "shared/sharedviewmodel/device_owner_lines.hpp"
#include "shared/sharedviewmodel/pin_messages.hpp"

namespace vorla::sharedviewmodel {

// A refusal with one of these reasons makes decide show REQUEST_CHANGED and reload the list;
// another failure keeps the list as it is.
const std::set<std::string>& FamilyAccessRequestSharedViewModel::changedReasons() {
  static const std::set<std::string> reasons{"family_request_stale", "family_request_expired", "family_request_decided"};
  return reasons;
}

FamilyAccessRequestSharedViewModel::FamilyAccessRequestSharedViewModel(
    std::shared_ptr<family::IFamilyRepo> family, std::shared_ptr<account::IAuthRepo> authRepo,
    std::shared_ptr<services::IDeviceOwnerRepo> deviceOwner, std::shared_ptr<lumar::IAnalyticsService> analytics,
    const platform::Scope& scope)
    : FlowSharedViewModel(std::string(SCREEN_NAME), std::move(analytics),
                          screenClassOf<FamilyAccessRequestSharedViewModel>()),
      family_(std::move(family)),
      authRepo_(std::move(authRepo)),
      deviceOwner_(std::move(deviceOwner)),
      tasks_(scope) {
  tasks_.scope().launch([this] {
    family_->state().asFlow().collect([this](const family::FamilyState& state) {
      // The first test matters: two empty account ids would compare equal, so a signed-out state
      // would pass. A state of another account is dropped and the list stays.
      if (state.accountId && state.accountId == currentAccountId(*authRepo_)) applyRequests(state.pendingRequests);
    });
  });
}

// The tasks capture this, so their scope is closed before the members are destroyed.
FamilyAccessRequestSharedViewModel::~FamilyAccessRequestSharedViewModel() { tasks_.close(); }

void FamilyAccessRequestSharedViewModel::applyRequests(const std::vector<family::PendingFamilyAccessRequest>& requests) {
  edit([&](FamilyAccessRequestsUiState& s) {
    // An open request that is no longer listed closes, unless it was just decided: the reload
    // after a decision may drop it from the list while its result must stay on screen. With r1
    // open and undecided, a list of only r2 clears `selected`; with `decided` set, r1 stays.
    if (s.selected && !s.decided) {
      const bool listed = std::any_of(requests.begin(), requests.end(),
                                      [&](const family::PendingFamilyAccessRequest& r) { return r.id == s.selected->id; });
      if (!listed) s.selected.reset();
    }
    s.requests = requests;
  });
}

void FamilyAccessRequestSharedViewModel::reload(const std::string& accountId) {
  try {
    auto requests = family_->pendingRequests(accountId);
    // A task cancelled during the fetch stops here and publishes nothing.
    platform::ensureActive();
    kept_.finish([&] { applyRequests(requests); });
  } catch (...) {
    platform::rethrowIfCancelled();
    // The old list stays. The line replaces an earlier one, so after a changed request a failed
    // reload shows UNREACHABLE.
    kept_.finish([this] {
      edit([](FamilyAccessRequestsUiState& s) { s.errorMessage = std::string(PinMessages::UNREACHABLE); });
    });
  }
}

bool FamilyAccessRequestSharedViewModel::select(const std::string& requestId) {
  // `found` points into this copy, which therefore has to live until the edit is done.
  const auto requests = state_.value().requests;
  auto found = std::find_if(requests.begin(), requests.end(),
                            [&](const family::PendingFamilyAccessRequest& r) { return r.id == requestId; });
  if (found == requests.end()) return false;
  edit([&](FamilyAccessRequestsUiState& s) {
    s.selected = *found;
    // The confirmation belongs to one request; opening another asks for it anew.
    s.acknowledged = false;
    s.errorMessage.reset();
    s.decided.reset();
  });
  return true;
}

void FamilyAccessRequestSharedViewModel::setAcknowledged(bool value) {
  edit([&](FamilyAccessRequestsUiState& s) {
    if (s.selected) s.acknowledged = value;
  });
}

void FamilyAccessRequestSharedViewModel::startDecision(const std::function<void(const std::string&)>& body) {
  auto accountId = currentAccountId(*authRepo_);
  if (!accountId) return;
  // The account id is copied into the task, so a decision keeps the account it began with even if
  // the sign-in changes meanwhile.
  kept_.start(
      tasks_.scope(), [body, accountId = *accountId] { body(accountId); },
      [this] {
        edit([](FamilyAccessRequestsUiState& s) {
          s.isWorking = true;
          s.errorMessage.reset();
        });
      });
}

void FamilyAccessRequestSharedViewModel::approve() {
  const auto current = state_.value();
  if (!current.canApprove()) return;
  // Copied before the prompt: what is approved is the request the user saw, even if the list
  // changes while the prompt is open.
  const family::PendingFamilyAccessRequest request = *current.selected;
  startDecision([this, request](const std::string& accountId) {
    model::DeviceOwnerDecision decision = model::device_owner::Failed{};
    try {
      decision = deviceOwner_->check(std::string(PinMessages::DEVICE_OWNER_REASON));
    } catch (...) {
      // A prompt that could not be shown counts as failed: no line, the user may try again.
      platform::rethrowIfCancelled();
    }
    // The prompt can stay open for long; a task cancelled meanwhile must not go on to approve.
    platform::ensureActive();
    lumar::logInfo(LOG_TAG, deviceOwnerLine(decision));
    if (!model::isSatisfied(decision)) {
      // Only the working state ends. The request and its confirmation stay, so canApprove holds
      // again while the request is still open.
      kept_.finish([this] { edit([](FamilyAccessRequestsUiState& s) { s.isWorking = false; }); });
      return;
    }
    decide(accountId, FamilyAccessDecision::APPROVED, [&] { family_->approve(accountId, request); });
  });
}

void FamilyAccessRequestSharedViewModel::decline() {
  const auto current = state_.value();
  if (!current.canDecline()) return;
  const std::string requestId = current.selected->id;
  startDecision([this, requestId](const std::string& accountId) {
    decide(accountId, FamilyAccessDecision::DECLINED, [&] { family_->decline(accountId, requestId); });
  });
}

// Runs `action` before returning, so the callers' lambdas may capture by reference. A cancellation
// leaves by rethrowIfCancelled and records neither a decision nor an error.
void FamilyAccessRequestSharedViewModel::decide(const std::string& accountId, FamilyAccessDecision decision,
                                                const std::function<void()>& action) {
  try {
    action();
    platform::ensureActive();
  } catch (...) {
    platform::rethrowIfCancelled();
    const std::exception_ptr failure = std::current_exception();
    const auto reason = refusalReason(failure);
    const bool changed = reason && changedReasons().count(*reason) != 0;
    const std::string line = changed ? std::string(PinMessages::REQUEST_CHANGED) : failureMessage(failure);
    const auto failed = [&] {
      edit([&](FamilyAccessRequestsUiState& s) {
        s.isWorking = false;
        s.errorMessage = line;
      });
    };
    // A plain failure is the task's last step and goes through finish. For a changed request the
    // task goes on, so the line is set directly and the finish comes in reload:
    // "family_request_stale" shows REQUEST_CHANGED and then fetches the list.
    if (!changed) {
      kept_.finish(failed);
      return;
    }
    failed();
    reload(accountId);
    return;
  }
  // `decided` is set before the reload, since applyRequests would otherwise close the request once
  // the new list lacks it.
  edit([&](FamilyAccessRequestsUiState& s) {
    s.isWorking = false;
    s.decided = decision;
  });
  reload(accountId);
}

void FamilyAccessRequestSharedViewModel::closeRequest() {
  const bool running = kept_.isActive();
  edit([&](FamilyAccessRequestsUiState& s) {
    // A decision made leaves only the list's reload running: its request is done with.
    if (running && !s.decided) return;
    s.selected.reset();
    s.acknowledged = false;
    s.errorMessage.reset();
    s.decided.reset();
  });
}

void FamilyAccessRequestSharedViewModel::refresh() {
  auto accountId = currentAccountId(*authRepo_);
  if (!accountId || kept_.isActive()) return;
  kept_.start(tasks_.scope(), [this, accountId = *accountId] { reload(accountId); });
}

void FamilyAccessRequestSharedViewModel::reset() {
  kept_.cancel([this] { state_.set(FamilyAccessRequestsUiState{}); });
}

}  // namespace vorla::sharedviewmodel
