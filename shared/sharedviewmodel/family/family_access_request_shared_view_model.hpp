#pragma once
// The screen on which a family member sees the access requests of other members' devices,
// opens one, confirms what approving means and approves it (after the device owner's
// confirmation) or declines it. The list follows the family repository's state of the
// signed-in account and is reloaded after each decision; every failure becomes one line.

#include <boost/describe.hpp>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/async/state_stream.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/family/family_repo.hpp"
#include "shared/lumar/lifecycle/owned_coroutine_scope.hpp"
#include "shared/lumar/sharedviewmodel/shared_view_model.hpp"
#include "shared/services/device_owner_repo.hpp"
#include "shared/sharedviewmodel/family/family_view_model_support.hpp"

namespace vorla::sharedviewmodel {

// What was decided on the open request.
enum class FamilyAccessDecision { APPROVED, DECLINED };
BOOST_DESCRIBE_ENUM(FamilyAccessDecision, APPROVED, DECLINED)

struct FamilyAccessRequestsUiState {
  std::vector<family::PendingFamilyAccessRequest> requests;  // in the repository's order
  std::optional<family::PendingFamilyAccessRequest> selected;
  bool acknowledged = false;  // the user confirmed the statement about approving
  bool isWorking = false;     // a decision runs
  std::optional<std::string> errorMessage;
  std::optional<FamilyAccessDecision> decided;  // a decision on the open request succeeded

  bool canApprove() const { return selected && acknowledged && !isWorking && !decided; }
  bool canDecline() const { return selected && !isWorking && !decided; }

  bool operator==(const FamilyAccessRequestsUiState&) const = default;
};
BOOST_DESCRIBE_STRUCT(FamilyAccessRequestsUiState, (), (requests, selected, acknowledged, isWorking, errorMessage, decided))

class FamilyAccessRequestSharedViewModel final : public lumar::FlowSharedViewModel {
 public:
  static constexpr std::string_view SCREEN_NAME = "familyAccessRequest";
  static constexpr std::string_view LOG_TAG = "FamilyAccessRequest";
  // The server's reasons for a request that changed while the user was deciding.
  static const std::set<std::string>& changedReasons();

  // `scope`: a supervisor on the default pool; the view model follows the family state in it
  // for the scope's life, and runs its decisions and reloads there.
  FamilyAccessRequestSharedViewModel(std::shared_ptr<family::IFamilyRepo> family,
                                     std::shared_ptr<account::IAuthRepo> authRepo,
                                     std::shared_ptr<services::IDeviceOwnerRepo> deviceOwner,
                                     std::shared_ptr<lumar::IAnalyticsService> analytics, const platform::Scope& scope);
  ~FamilyAccessRequestSharedViewModel() override;

  platform::StateStream<FamilyAccessRequestsUiState> uiState() const { return state_.asStateStream(); }
  // Opens the listed request with this id; false (nothing changed) when none has it.
  bool select(const std::string& requestId);
  void setAcknowledged(bool value);
  void approve();
  void decline();
  // Back to the list, unless a decision or a refresh runs; a request decided closes also while
  // the list reloads after the decision (its step goes as the flow moves on meanwhile).
  void closeRequest();
  // Reloads the list, unless an action runs or nobody is signed in.
  void refresh();
  // Cancels the running action; the initial state. The list comes back with the next family
  // state or refresh.
  void reset() override;

 private:
  void applyRequests(const std::vector<family::PendingFamilyAccessRequest>& requests);
  void reload(const std::string& accountId);
  void decide(const std::string& accountId, FamilyAccessDecision decision, const std::function<void()>& action);
  // Steps 2 to 5 of both decisions: the kept task, the account, the working state.
  void startDecision(const std::function<void(const std::string& accountId)>& body);
  template <class F>
  void edit(F change) {
    state_.update([&](FamilyAccessRequestsUiState s) {
      change(s);
      return s;
    });
  }

  std::shared_ptr<family::IFamilyRepo> family_;
  std::shared_ptr<account::IAuthRepo> authRepo_;
  std::shared_ptr<services::IDeviceOwnerRepo> deviceOwner_;
  platform::MutableStateStream<FamilyAccessRequestsUiState> state_{FamilyAccessRequestsUiState{}};
  KeptTask kept_;
  lumar::OwnedCoroutineScope tasks_;
};

}  // namespace vorla::sharedviewmodel
