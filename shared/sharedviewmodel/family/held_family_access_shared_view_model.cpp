/*
 * Derives the held-access card from three streams (family state, sign-in state, running action)
 * and runs the card's actions one at a time. Each action method checks the card currently shown,
 * then hands its repository calls to run(), which keeps the task in kept_ and writes only action_.
 * The card itself changes when the repository's or the sign-in state does, so an action has no
 * card to set.
 */
#include "shared/sharedviewmodel/family/held_family_access_shared_view_model.hpp"

#include <variant>

#include "platform/core/errors.hpp"
#include "shared/sharedviewmodel/derived_state.hpp"

namespace vorla::sharedviewmodel {

using family::FamilyAccessRequestState;

HeldFamilyAccessUiState HeldFamilyAccessSharedViewModel::heldView(const family::FamilyState& family,
                                                                  const account::AuthState& auth, const Action& action) {
  HeldFamilyAccessUiState view;
  const auto* signedIn = std::get_if<account::auth_state::Authenticated>(&auth);
  // A family state left from another account, or one whose status has not been read, gives no
  // card.
  const bool counts = signedIn && family.accountId == signedIn->user.id && family.statusRead;
  if (counts && family.held) {
    // ASK_AGAIN is the default: it stands when there is no request, and also when the request is
    // in neither of the two states below. In that second case requestId is still set, which is why
    // cancelRequest tests the card as well.
    view.card = HeldFamilyCard::ASK_AGAIN;
    if (family.request) {
      if (family.request->state == FamilyAccessRequestState::PENDING) view.card = HeldFamilyCard::PENDING;
      if (family.request->state == FamilyAccessRequestState::DECLINED) view.card = HeldFamilyCard::DECLINED;
      view.requestId = family.request->id;
    }
    view.familyId = family.familyId;
  }
  // The action's fields are taken over even without a card, so the result of leaving stays visible
  // once the family is gone.
  view.isWorking = action.isWorking;
  view.errorMessage = action.errorMessage;
  view.leftFamily = action.leftFamily;
  return view;
}

HeldFamilyAccessSharedViewModel::HeldFamilyAccessSharedViewModel(std::shared_ptr<family::IFamilyRepo> family,
                                                                 std::shared_ptr<account::IAuthRepo> authRepo,
                                                                 std::shared_ptr<lumar::IAnalyticsService> analytics,
                                                                 const platform::Scope& scope)
    : FlowSharedViewModel(std::string(SCREEN_NAME), std::move(analytics), screenClassOf<HeldFamilyAccessSharedViewModel>()),
      family_(std::move(family)),
      authRepo_(std::move(authRepo)),
      tasks_(scope) {
  const auto families = family_->state();
  const auto auth = authRepo_->state();
  const auto actions = action_.asStateStream();
  // The lambda holds the streams, not this object, and reads all three current values at each
  // call.
  deriveIn<HeldFamilyAccessUiState>(
      tasks_.scope(), uiState_, [families, auth, actions] { return heldView(families.value(), auth.value(), actions.value()); },
      families, auth, actions);
}

// The action tasks capture this, so their scope is closed while the members still exist.
HeldFamilyAccessSharedViewModel::~HeldFamilyAccessSharedViewModel() { tasks_.close(); }

void HeldFamilyAccessSharedViewModel::askAgain() {
  const auto card = uiState_.value().card;
  if (card != HeldFamilyCard::DECLINED && card != HeldFamilyCard::ASK_AGAIN) return;
  // Both calls form one action: an exception from either ends it with an error line.
  run(false, [this](const std::string& accountId) {
    family_->askAgain(accountId);
    family_->current(accountId);
  });
}

void HeldFamilyAccessSharedViewModel::cancelRequest() {
  const auto current = uiState_.value();
  if (!current.requestId || current.card != HeldFamilyCard::PENDING) return;
  // The id is copied at the press, so a request that replaces it meanwhile is not the one
  // cancelled.
  run(false, [this, requestId = *current.requestId](const std::string& accountId) {
    family_->cancelRequest(accountId, requestId);
    family_->current(accountId);
  });
}

void HeldFamilyAccessSharedViewModel::leaveFamily() {
  const auto current = uiState_.value();
  if (!current.familyId || current.card != HeldFamilyCard::DECLINED) return;
  run(true, [this, familyId = *current.familyId](const std::string& accountId) { family_->leaveHeld(accountId, familyId); });
}

void HeldFamilyAccessSharedViewModel::refresh() {
  run(false, [this](const std::string& accountId) { family_->current(accountId); });
}

void HeldFamilyAccessSharedViewModel::run(bool leaving, std::function<void(const std::string&)> operation) {
  // The account is fixed here for the whole action; without a signed-in account nothing starts and
  // no error shows.
  const auto accountId = currentAccountId(*authRepo_);
  if (!accountId) return;
  // While an earlier action is active this call is dropped. The last argument marks the new action
  // as working and clears the previous error and leftFamily before the body runs.
  kept_.start(
      tasks_.scope(),
      [this, leaving, operation = std::move(operation), accountId = *accountId] {
        try {
          operation(accountId);
          // An operation that returned normally despite a cancellation is stopped here, before it
          // can report success.
          platform::ensureActive();
        } catch (...) {
          // A cancelled action leaves without an error line; reset() has already cleared the
          // state.
          platform::rethrowIfCancelled();
          const std::string line = failureMessage(std::current_exception());
          kept_.finish([&] {
            action_.update([&](Action a) {
              a.isWorking = false;
              a.errorMessage = line;
              return a;
            });
          });
          return;
        }
        kept_.finish([&] { action_.set(Action{false, std::nullopt, leaving}); });
      },
      [this] { action_.set(Action{true, std::nullopt, false}); });
}

void HeldFamilyAccessSharedViewModel::reset() {
  kept_.cancel([this] { action_.set(Action{}); });
}

}  // namespace vorla::sharedviewmodel
