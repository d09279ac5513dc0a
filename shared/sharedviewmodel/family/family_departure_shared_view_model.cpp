/*
 * Works out which departure a user has, runs it once it is acknowledged, and then starts a new
 * chat with a toast. In the view model, open sets up the dialog and confirm starts depart as the
 * kept task, which calls the repository, then the landing, and marks the state done. The settings
 * flag is raised when the task starts and lowered on the ways out of depart and in reset. A failed
 * repository call becomes an error line, while an ordinary failure of the landing is ignored
 * because the family is already left.
 */
#include "shared/sharedviewmodel/family/family_departure_shared_view_model.hpp"

#include <algorithm>

#include "platform/core/errors.hpp"
#include "shared/model/presentation/toasts.hpp"

namespace vorla::sharedviewmodel {

using family::MemberRemovalRefusal;

std::optional<FamilyDeparture> familyDeparture(const family::FamilyMembers& family) {
  if (!family.familyId || !family.canLeave) return std::nullopt;
  // Being alone is tested first and gives END without looking for the user's own entry. With other
  // members LEAVE needs an entry marked isSelf: two members, neither of them isSelf, give no
  // departure.
  if (family.alone()) return FamilyDeparture::END;
  const bool listed =
      std::any_of(family.members.begin(), family.members.end(), [](const family::FamilyMember& m) { return m.isSelf; });
  if (listed) return FamilyDeparture::LEAVE;
  return std::nullopt;
}

FamilyDepartureNewChat::FamilyDepartureNewChat(std::shared_ptr<flowcoordinator::ChatFlowCoordinator> chatFlow,
                                               Toast toast)
    : chatFlow_(std::move(chatFlow)), toast_(std::move(toast)) {
  // departed calls toast_ without a test, so an empty one is replaced here.
  if (!toast_) {
    toast_ = [](const std::string& message) { model::ToastManager::shared().showToast(message, std::string(TOAST_ICON)); };
  }
}

void FamilyDepartureNewChat::departed(bool ended) {
  // Hidden: a family chat shown until now is gone, and the new chat is the home's bar.
  chatFlow_->startNewChat(false, std::nullopt, false);
  // Comes after the new chat, so a chat that fails to start by throwing shows no toast.
  toast_(std::string(ended ? ENDED : LEFT));
}

const std::shared_ptr<NoFamilyDepartureLanding>& NoFamilyDepartureLanding::shared() {
  static const auto landing = std::make_shared<NoFamilyDepartureLanding>();
  return landing;
}

const std::set<std::string>& FamilyDepartureSharedViewModel::notAllowedReasons() {
  static const std::set<std::string> reasons{"family_access_held", "family_access_denied", "list_caller_unlisted"};
  return reasons;
}

const std::set<std::string>& FamilyDepartureSharedViewModel::changedReasons() {
  static const std::set<std::string> reasons{"authority_changed",      "list_head_changed",       "list_position_taken",
                                             "list_recipient_listed",  "space_access_denied",     "family_leave_last_member",
                                             "family_end_not_alone"};
  return reasons;
}

// Gives memberWriteFailureText two mappings, one for typed refusals and one for reason strings.
// SIGNER_PENDING gives NOT_ALLOWED and a refusal not named here gives CHANGED; the string
// "space_access_denied" gives CHANGED, and an unknown string returns nothing, which leaves the
// wording to memberWriteFailureText.
std::string FamilyDepartureSharedViewModel::departureFailureText(const std::exception_ptr& failure) {
  return memberWriteFailureText(
      failure,
      [](MemberRemovalRefusal refusal) {
        const bool notAllowed = refusal == MemberRemovalRefusal::NOT_A_MEMBER || refusal == MemberRemovalRefusal::SIGNER_PENDING;
        return std::string(notAllowed ? FamilyDepartureMessages::NOT_ALLOWED : FamilyDepartureMessages::CHANGED);
      },
      [](const std::string& reason) -> std::optional<std::string> {
        if (notAllowedReasons().count(reason) != 0) return std::string(FamilyDepartureMessages::NOT_ALLOWED);
        if (changedReasons().count(reason) != 0) return std::string(FamilyDepartureMessages::CHANGED);
        return std::nullopt;
      });
}

FamilyDepartureSharedViewModel::FamilyDepartureSharedViewModel(
    std::shared_ptr<family::IFamilyMembersRepo> members, std::shared_ptr<account::IAuthRepo> authRepo,
    std::shared_ptr<lumar::IAnalyticsService> analytics, std::shared_ptr<FamilyDepartureLanding> landing,
    std::shared_ptr<flowcoordinator::SettingsFlowCoordinator> settings, const platform::Scope& scope)
    : FlowSharedViewModel(std::string(SCREEN_NAME), std::move(analytics), screenClassOf<FamilyDepartureSharedViewModel>()),
      members_(std::move(members)),
      authRepo_(std::move(authRepo)),
      landing_(std::move(landing)),
      settings_(std::move(settings)),
      tasks_(scope) {}

// depart runs with a captured this, so the scope closes before the members go.
FamilyDepartureSharedViewModel::~FamilyDepartureSharedViewModel() { tasks_.close(); }

void FamilyDepartureSharedViewModel::setFlag(bool value) {
  if (settings_) settings_->setFamilyDepartureInProgress(value);
}

bool FamilyDepartureSharedViewModel::open(FamilyDeparture departure) {
  if (kept_.isActive()) return false;
  // Starts from a blank state, so the acknowledgement, error or done mark of an earlier dialog
  // does not carry over.
  FamilyDepartureUiState opened;
  opened.departure = departure;
  state_.set(opened);
  return true;
}

void FamilyDepartureSharedViewModel::setAcknowledged(bool value) {
  edit([&](FamilyDepartureUiState& s) {
    // The acknowledgement is frozen once the departure runs or is done.
    if (s.departure && !s.isWorking && !s.done) s.acknowledged = value;
  });
}

void FamilyDepartureSharedViewModel::confirm() {
  const auto current = state_.value();
  if (!current.canConfirm()) return;
  auto accountId = currentAccountId(*authRepo_);
  if (!accountId || kept_.isActive()) return;
  // Copied so that the task carries out the departure that was confirmed, whatever the state holds
  // later.
  const FamilyDeparture departure = *current.departure;
  kept_.start(
      tasks_.scope(), [this, accountId = *accountId, departure] { depart(accountId, departure); },
      [this] {
        edit([](FamilyDepartureUiState& s) {
          s.isWorking = true;
          s.errorMessage.reset();
        });
        setFlag(true);
      });
}

void FamilyDepartureSharedViewModel::depart(const std::string& accountId, FamilyDeparture departure) {
  const bool ending = departure == FamilyDeparture::END;
  try {
    if (ending) {
      members_->end(accountId);
    } else {
      members_->leave(accountId);
    }
    // Inside the try on purpose: a cancellation noticed after the repository call also takes the
    // catch path, which lowers the flag and skips the landing.
    platform::ensureActive();
  } catch (...) {
    // Comes before the rethrow, or a cancelled departure would leave the flag raised.
    setFlag(false);
    platform::rethrowIfCancelled();
    const std::string line = departureFailureText(std::current_exception());
    kept_.finish([&] {
      edit([&](FamilyDepartureUiState& s) {
        s.isWorking = false;
        s.errorMessage = line;
      });
    });
    return;
  }
  const auto markDone = [this] {
    edit([](FamilyDepartureUiState& s) {
      s.isWorking = false;
      s.done = true;
    });
  };
  // From here on the departure counts as made, so no path below sets an error line.
  try {
    landing_->departed(ending);
  } catch (...) {
    // The family is left: a landing that failed does not make the departure a failure. A
    // cancellation still marks it done, then passes on.
    if (!platform::isOrdinaryFailure(std::current_exception())) {
      setFlag(false);
      markDone();
      throw;
    }
  }
  // The flag is lowered before `done` is published.
  setFlag(false);
  kept_.finish(markDone);
}

void FamilyDepartureSharedViewModel::close() {
  // The test and the replacement happen in one update, so the state that is blanked is the one
  // that was tested.
  state_.update([](const FamilyDepartureUiState& s) { return s.isWorking ? s : FamilyDepartureUiState{}; });
}

void FamilyDepartureSharedViewModel::reset() {
  kept_.cancel([this] {
    // A task cancelled before its body runs never reaches the setFlag(false) in depart, so the
    // flag is lowered here too.
    setFlag(false);
    state_.set(FamilyDepartureUiState{});
  });
}

}  // namespace vorla::sharedviewmodel
