#pragma once
// The encrypted sync page: whether this device can read and sync the account's encrypted
// chats, and if not what is wrong and how to repair it. One state derived from the account
// access, the sign-in, the login flow and the network; its one action sends the user back into
// the account setup.

#include <boost/describe.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/async/state_stream.hpp"
#include "shared/account/access/account_access_repo.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/flowcoordinator/login_flow.hpp"
#include "shared/inference/network/network_status.hpp"
#include "shared/lumar/lifecycle/owned_coroutine_scope.hpp"
#include "shared/lumar/sharedviewmodel/shared_view_model.hpp"

namespace vorla::flowcoordinator {
class RootCoordinator;
}  // namespace vorla::flowcoordinator

namespace vorla::sharedviewmodel {

enum class CloudSyncPrimaryAction {
  NONE,            // no action
  RESTORE_ACCESS,  // one button that resumes the account setup
};
BOOST_DESCRIBE_ENUM(CloudSyncPrimaryAction, NONE, RESTORE_ACCESS)

struct CloudSyncUiState {
  std::string title;
  std::string summary;
  std::string detail;  // the same in every state
  bool isCurrent = false;
  bool showsRunnerSettings = false;  // the synced state offers the family host's settings
  bool requiresAttention = false;
  std::optional<std::string> issueTitle;
  std::optional<std::string> issueSummary;
  std::optional<std::string> issueDetail;
  bool isSyncing = false;  // the checking state
  bool isOffline = false;
  CloudSyncPrimaryAction primaryAction = CloudSyncPrimaryAction::NONE;
  std::optional<std::string> primaryActionLabel;

  bool historyMayBeIncomplete() const { return isSyncing || isOffline || requiresAttention; }

  bool operator==(const CloudSyncUiState&) const = default;
};
BOOST_DESCRIBE_STRUCT(CloudSyncUiState, (),
                      (title, summary, detail, isCurrent, showsRunnerSettings, requiresAttention, issueTitle,
                       issueSummary, issueDetail, isSyncing, isOffline, primaryAction, primaryActionLabel))

class CloudSyncSharedViewModel final : public lumar::SharedViewModel {
 public:
  static constexpr std::string_view SCREEN_NAME = "cloudSync";
  // Resumes the interrupted account setup from an origin (the root coordinator's).
  using ResumeSetup = std::function<void(flowcoordinator::LoginFlowOrigin)>;

  static const CloudSyncUiState& checkingState();
  static const CloudSyncUiState& offlineState();
  static CloudSyncUiState syncedState();
  // The page for the inputs, by the fixed rules in their order.
  static CloudSyncUiState deriveState(const model::AccountAccessState& access, const account::AuthState& auth,
                                      const flowcoordinator::LoginFlowState& login, bool online);

  // `network` may be null: always online. `scope`: a supervisor on the default pool, where the
  // state follows the four streams for the view model's life.
  // Everything it is built from, by name.
  struct Collaborators {
    std::shared_ptr<account::IAccountAccessRepo> accessController;
    std::shared_ptr<account::IAuthRepo> authRepo;
    std::shared_ptr<flowcoordinator::LoginFlowCoordinator> loginFlowCoordinator;
    // Null: the resumption is `resumeSetup`.
    std::shared_ptr<flowcoordinator::RootCoordinator> rootCoordinator;
    // Empty: the root coordinator's resumption.
    ResumeSetup resumeSetup;
    std::shared_ptr<lumar::IAnalyticsService> analytics;
    platform::Scope scope{std::shared_ptr<platform::Job>()};
    std::shared_ptr<inference::INetworkStatusRepo> network;
  };

  explicit CloudSyncSharedViewModel(Collaborators collaborators);
  ~CloudSyncSharedViewModel() override;

  platform::StateStream<CloudSyncUiState> uiState() const { return state_.asStateStream(); }
  // In an attention state: back into the account setup from Settings; otherwise nothing.
  void performPrimaryAction();

 private:
  std::shared_ptr<account::IAccountAccessRepo> access_;
  std::shared_ptr<account::IAuthRepo> auth_;
  std::shared_ptr<flowcoordinator::LoginFlowCoordinator> login_;
  ResumeSetup resumeSetup_;
  std::shared_ptr<inference::INetworkStatusRepo> network_;
  platform::MutableStateStream<bool> alwaysOnline_{true};
  platform::MutableStateStream<CloudSyncUiState> state_;
  lumar::OwnedCoroutineScope tasks_;
};

}  // namespace vorla::sharedviewmodel
