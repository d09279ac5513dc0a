#pragma once
// The family step of onboarding: create a family, join one by invitation, invite people into
// the family one is in, or move on. It combines the family host state, the invitations, the
// join invitation and the members view models (the same instances the family screens use),
// the signed-in user with their profile and the onboarding flow into one state whose `phase`
// says which of eight situations to show; after a join by invitation it runs a JoinSetup until
// the family's host is reachable and then finishes onboarding into the chat.

#include <boost/describe.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/account/profile/profile_repo.hpp"
#include "shared/family/host/family_host_repo.hpp"
#include "shared/flowcoordinator/onboarding_flow.hpp"
#include "shared/lumar/lifecycle/owned_coroutine_scope.hpp"
#include "shared/lumar/sharedviewmodel/shared_view_model.hpp"
#include "shared/sharedviewmodel/family/family_invitations_shared_view_model.hpp"
#include "shared/sharedviewmodel/family/family_members_shared_view_model.hpp"
#include "shared/sharedviewmodel/family/join_invitation_shared_view_model.hpp"
#include "shared/sharedviewmodel/family/join_setup.hpp"

namespace vorla::sharedviewmodel {

enum class FamilyStepPhase { CHECKING, CHOOSE, INVITED, CREATING, JOINING, IN_FAMILY, HELD, UNAVAILABLE };
BOOST_DESCRIBE_ENUM(FamilyStepPhase, CHECKING, CHOOSE, INVITED, CREATING, JOINING, IN_FAMILY, HELD, UNAVAILABLE)

// Holds member names: never log it.
struct FamilyStepUiState {
  FamilyStepPhase phase = FamilyStepPhase::CHECKING;
  bool createFailed = false;
  bool canInvite = false;
  std::vector<std::string> invited;      // the addresses of the open invitations
  std::vector<FamilyMemberRow> members;  // the other members
  std::optional<std::string> inviterName;
  bool joiningHosted = true;
  // Waiting on the join, or then on the family's host (waitsOnFamily), for longer than
  // SLOW_JOINING.
  bool joiningSlow = false;
  bool joining = false;
  bool joinedByInvite = false;
  std::optional<JoinUnavailable> inviteProblem;
  bool checkingJoin = false;
  bool inviting = false;
  std::optional<std::string> ownName;
  std::optional<std::string> signedInEmail;
  bool endsFamily = false;
  bool acknowledged = false;
  std::optional<JoinSetupProgress> setup;

  bool operator==(const FamilyStepUiState&) const = default;
};
BOOST_DESCRIBE_STRUCT(FamilyStepUiState, (),
                      (phase, createFailed, canInvite, invited, members, inviterName, joiningHosted, joiningSlow,
                       joining, joinedByInvite, inviteProblem, checkingJoin, inviting, ownName, signedInEmail,
                       endsFamily, acknowledged, setup))

// The step waits on the family: a join the host has not completed yet, or, once in the family
// by invitation, its host coming within reach.
bool waitsOnFamily(const FamilyStepUiState& state);

// The user's own name and address as the step shows them: (absent, absent) unless signed in;
// the preferred name of the user's own profile unless blank, else the address, and the address.
std::pair<std::optional<std::string>, std::optional<std::string>> familyStepIdentity(
    const account::AuthState& auth, const std::optional<account::Profile>& profile);

// The step's state from its inputs as they are (the slow flag aside): the phase rules in
// order, the fields taken from the inputs, and the setup's progress (or joined DONE, host
// WAITING while the setup has not begun after a join on the onboarding's family step).
FamilyStepUiState familyStepState(const family::FamilyHostState& host, const InvitationsUiState& invitations,
                                  const JoinUiState& join,
                                  const std::pair<std::optional<std::string>, std::optional<std::string>>& identity,
                                  const FamilyMembersUiState& members, const std::optional<JoinSetupProgress>& progress,
                                  flowcoordinator::OnboardingFlowStep onboardingStep);

class FamilyStepSharedViewModel final : public lumar::FlowSharedViewModel {
 public:
  static constexpr std::string_view SCREEN_NAME = "onboardingFamily";
  static constexpr const char* ACTION_EVENT = "onboarding_family_action";
  static constexpr std::chrono::milliseconds SLOW_JOINING{20'000};
  static constexpr std::chrono::seconds SETUP_REFRESH_EVERY{2};
  static constexpr std::chrono::seconds SETUP_LONGEST_PAUSE{16};
  static constexpr std::chrono::seconds SETUP_HOST_WAIT{60};

  // Everything it is built from, by name; `auth`, `members` and `profile` may be null.
  struct Collaborators {
    std::shared_ptr<family::IFamilyHostRepo> hosts;
    std::shared_ptr<FamilyInvitationsSharedViewModel> invitations;
    std::shared_ptr<JoinInvitationSharedViewModel> join;
    std::shared_ptr<flowcoordinator::OnboardingFlowCoordinator> onboarding;
    std::shared_ptr<lumar::IAnalyticsService> analyticsService;
    std::shared_ptr<account::IAuthRepo> auth;
    std::shared_ptr<FamilyMembersSharedViewModel> members;
    std::shared_ptr<account::IProfileRepo> profile;
    platform::Scope scope;
  };

  explicit FamilyStepSharedViewModel(Collaborators collaborators);
  ~FamilyStepSharedViewModel() override;

  platform::StateStream<FamilyStepUiState> uiState() const { return state_.asStateStream(); }

  // From the main thread; each returns at once.
  void checkJoinAgain();
  void closeInvite();
  void continueOnboarding();
  void createFamily();
  void dismissInviteProblem();
  void joinInvite();
  void keepFamily();
  // The screens' "paste invite URL": the pasted text as it is.
  void pasteInvite(const std::string& url);
  void refresh();
  // Changes nothing.
  void reset() override;
  void retrySetup();
  void setAcknowledged(bool value);
  void startInvite();

 private:
  void track(const char* action) const;
  void finishToChat();
  bool familyExists() const;

  std::shared_ptr<family::IFamilyHostRepo> hosts_;
  std::shared_ptr<FamilyInvitationsSharedViewModel> invitations_;
  std::shared_ptr<JoinInvitationSharedViewModel> join_;
  std::shared_ptr<flowcoordinator::OnboardingFlowCoordinator> onboarding_;
  std::shared_ptr<account::IAuthRepo> auth_;
  std::shared_ptr<FamilyMembersSharedViewModel> members_;
  std::shared_ptr<account::IProfileRepo> profile_;
  // Stand in for an absent profile or members view model.
  platform::MutableStateStream<std::optional<account::Profile>> noProfile_{std::nullopt};
  platform::MutableStateStream<FamilyMembersUiState> noMembers_{FamilyMembersUiState{}};
  platform::MutableStateStream<account::AuthState> signedOut_{account::AuthState{account::auth_state::Unauthenticated{}}};
  platform::MutableStateStream<bool> slow_{false};
  platform::MutableStateStream<FamilyStepUiState> state_{FamilyStepUiState{}};
  lumar::OwnedCoroutineScope tasks_;
  std::unique_ptr<JoinSetup> setup_;
};

}  // namespace vorla::sharedviewmodel
