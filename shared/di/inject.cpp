/*
 * Binds each accessor of Inject to the process container and carries out its two operations that
 * are more than a plain read. The constructor hands every reference the address of a resolveGlobal
 * instantiation, so the container is first touched when an accessor is read, and initContainer
 * must have run by then. The site icon look-up goes past the kept references and asks the
 * container directly. The clean-up starter reads its three sources through the references, then
 * launches work in a scope of the container's graph.
 */
#include "shared/di/inject.hpp"

#include "platform/async/scope.hpp"
#include "platform/di/container.hpp"
#include "shared/account/access/account_access_repo.hpp"
#include "shared/account/lifecycle/app_lifecycle_repo.hpp"
#include "shared/account/versions/app_version_gate.hpp"
#include "shared/chat/siteicon/site_icons_repo.hpp"
#include "shared/di/wiring_support.hpp"
#include "shared/family/host/family_host_repo.hpp"
#include "shared/flowcoordinator/app_update_flow.hpp"
#include "shared/flowcoordinator/chat_flow.hpp"
#include "shared/flowcoordinator/coordinator/deep_link_coordinator.hpp"
#include "shared/flowcoordinator/coordinator/delivered_push_cleanup.hpp"
#include "shared/flowcoordinator/coordinator/push_notification_coordinator.hpp"
#include "shared/flowcoordinator/coordinator/push_open_router.hpp"
#include "shared/flowcoordinator/push_permission_flow.hpp"
#include "shared/flowcoordinator/legal_update_flow.hpp"
#include "shared/flowcoordinator/settings_flow.hpp"
#include "shared/flowcoordinator/root/root_coordinator.hpp"
#include "shared/inference/network/network_status.hpp"
#include "shared/lumar/utilities/string_date_formatter.hpp"
#include "shared/sharedviewmodel/chat_shared_view_model.hpp"
#include "shared/sharedviewmodel/chatlist/chat_list_shared_view_model.hpp"
#include "shared/sharedviewmodel/notes/notes_shared_view_model.hpp"
#include "shared/flowcoordinator/login_flow.hpp"
#include "shared/flowcoordinator/notes_flow.hpp"
#include "shared/flowcoordinator/onboarding_flow.hpp"
#include "shared/sharedviewmodel/agents/agent_link_shared_view_model.hpp"
#include "shared/sharedviewmodel/agents/agents_shared_view_model.hpp"
#include "shared/sharedviewmodel/auth/account_setup_shared_view_model.hpp"
#include "shared/sharedviewmodel/connectors/connectors_shared_view_model.hpp"
#include "shared/sharedviewmodel/auth/email_auth_shared_view_model.hpp"
#include "shared/sharedviewmodel/auth/pin_setup_shared_view_model.hpp"
#include "shared/sharedviewmodel/auth/preferred_name_shared_view_model.hpp"
#include "shared/sharedviewmodel/auth/sign_in_verification_shared_view_model.hpp"
#include "shared/sharedviewmodel/family/family_access_request_shared_view_model.hpp"
#include "shared/sharedviewmodel/family/family_departure_shared_view_model.hpp"
#include "shared/sharedviewmodel/family/family_invitations_shared_view_model.hpp"
#include "shared/sharedviewmodel/family/family_step_shared_view_model.hpp"
#include "shared/sharedviewmodel/family/join_invitation_shared_view_model.hpp"
#include "shared/sharedviewmodel/family/family_members_shared_view_model.hpp"
#include "shared/sharedviewmodel/family/held_family_access_shared_view_model.hpp"
#include "shared/sharedviewmodel/feedback/feedback_shared_view_model.hpp"
#include "shared/sharedviewmodel/models/models_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/cloud_sync_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/delete_account_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/edit_email_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/email_change_verification_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/push_permission_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/runner_settings_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/settings_main_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/settings_pin_host.hpp"
#include "shared/sharedviewmodel/settings/sign_out_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/trusted_devices_shared_view_model.hpp"

namespace vorla::di {
namespace {

// One instantiation per type yields a plain function whose address fits
// InjectedReference<T>::Resolve. Function pointers with different return types do not convert into
// one another, so pairing a member with the resolver of another type in the constructor below does
// not compile.
template <class T>
std::shared_ptr<T> resolveGlobal() {
  // The container is looked up inside the call, not captured earlier, which is what lets an Inject
  // be made before the container starts. An error raised here passes through
  // InjectedReference::get to the reader.
  return platform::Container::global().get<T>();
}

}  // namespace

// The initialisers only store function addresses, so their order has no effect at run time; it
// follows the declaration order of the members, which is the order C++ initialises them in.
// InjectedReference has no default constructor, so a new member without a line here fails to
// compile. The constructor stays in this source file because the resolvers are instantiated here,
// with the headers of the resolved types included.
Inject::Inject()
    : stringDateFormatter_(&resolveGlobal<lumar::StringDateFormatter>),
      rootCoordinator_(&resolveGlobal<flowcoordinator::RootCoordinator>),
      deepLinkCoordinator_(&resolveGlobal<flowcoordinator::DeepLinkCoordinator>),
      chatFlowCoordinator_(&resolveGlobal<flowcoordinator::ChatFlowCoordinator>),
      loginFlowCoordinator_(&resolveGlobal<flowcoordinator::LoginFlowCoordinator>),
      pushNotificationCoordinator_(&resolveGlobal<flowcoordinator::IPushNotificationCoordinator>),
      pushPermissionFlowCoordinator_(&resolveGlobal<flowcoordinator::PushPermissionFlowCoordinator>),
      pushPermissionSharedViewModel_(&resolveGlobal<sharedviewmodel::PushPermissionSharedViewModel>),
      pushOpenRouter_(&resolveGlobal<flowcoordinator::PushOpenRouter>),
      chatSharedViewModel_(&resolveGlobal<sharedviewmodel::ChatSharedViewModel>),
      chatListSharedViewModel_(&resolveGlobal<sharedviewmodel::ChatListSharedViewModel>),
      onboardingFlowCoordinator_(&resolveGlobal<flowcoordinator::OnboardingFlowCoordinator>),
      legalUpdateFlowCoordinator_(&resolveGlobal<flowcoordinator::LegalUpdateFlowCoordinator>),
      appUpdateFlowCoordinator_(&resolveGlobal<flowcoordinator::AppUpdateFlowCoordinator>),
      appVersionGate_(&resolveGlobal<account::IAppVersionGateRepo>),
      modelsSharedViewModel_(&resolveGlobal<sharedviewmodel::ModelsSharedViewModel>),
      settingsFlowCoordinator_(&resolveGlobal<flowcoordinator::SettingsFlowCoordinator>),
      connectorsSharedViewModel_(&resolveGlobal<sharedviewmodel::ConnectorsSharedViewModel>),
      agentsSharedViewModel_(&resolveGlobal<sharedviewmodel::AgentsSharedViewModel>),
      agentLinkSharedViewModel_(&resolveGlobal<sharedviewmodel::AgentLinkSharedViewModel>),
      notesSharedViewModel_(&resolveGlobal<sharedviewmodel::NotesSharedViewModel>),
      notesFlowCoordinator_(&resolveGlobal<flowcoordinator::NotesFlowCoordinator>),
      settingsMainSharedViewModel_(&resolveGlobal<sharedviewmodel::SettingsMainSharedViewModel>),
      runnerSettingsSharedViewModel_(&resolveGlobal<sharedviewmodel::RunnerSettingsSharedViewModel>),
      cloudSyncSharedViewModel_(&resolveGlobal<sharedviewmodel::CloudSyncSharedViewModel>),
      deleteAccountSharedViewModel_(&resolveGlobal<sharedviewmodel::DeleteAccountSharedViewModel>),
      signOutSharedViewModel_(&resolveGlobal<sharedviewmodel::SignOutSharedViewModel>),
      familyStepSharedViewModel_(&resolveGlobal<sharedviewmodel::FamilyStepSharedViewModel>),
      accountSetupSharedViewModel_(&resolveGlobal<sharedviewmodel::AccountSetupSharedViewModel>),
      emailAuthSharedViewModel_(&resolveGlobal<sharedviewmodel::EmailAuthSharedViewModel>),
      signInVerificationSharedViewModel_(&resolveGlobal<sharedviewmodel::SignInVerificationSharedViewModel>),
      preferredNameSharedViewModel_(&resolveGlobal<sharedviewmodel::PreferredNameSharedViewModel>),
      editEmailSharedViewModel_(&resolveGlobal<sharedviewmodel::EditEmailSharedViewModel>),
      emailChangeVerificationSharedViewModel_(&resolveGlobal<sharedviewmodel::EmailChangeVerificationSharedViewModel>),
      feedbackSharedViewModel_(&resolveGlobal<sharedviewmodel::FeedbackSharedViewModel>),
      trustedDevicesSharedViewModel_(&resolveGlobal<sharedviewmodel::TrustedDevicesSharedViewModel>),
      networkStatusRepo_(&resolveGlobal<inference::INetworkStatusRepo>),
      appLifecycle_(&resolveGlobal<account::AppLifecycleRepo>),
      familyHostRepo_(&resolveGlobal<family::IFamilyHostRepo>),
      pinSetupSharedViewModel_(&resolveGlobal<sharedviewmodel::PinSetupSharedViewModel>),
      settingsPinHost_(&resolveGlobal<sharedviewmodel::SettingsPinHost>),
      familyAccessRequestSharedViewModel_(&resolveGlobal<sharedviewmodel::FamilyAccessRequestSharedViewModel>),
      heldFamilyAccessSharedViewModel_(&resolveGlobal<sharedviewmodel::HeldFamilyAccessSharedViewModel>),
      familyMembersSharedViewModel_(&resolveGlobal<sharedviewmodel::FamilyMembersSharedViewModel>),
      familyDepartureSharedViewModel_(&resolveGlobal<sharedviewmodel::FamilyDepartureSharedViewModel>),
      familyInvitationsSharedViewModel_(&resolveGlobal<sharedviewmodel::FamilyInvitationsSharedViewModel>),
      joinInvitationSharedViewModel_(&resolveGlobal<sharedviewmodel::JoinInvitationSharedViewModel>),
      accountAccess_(&resolveGlobal<account::IAccountAccessRepo>) {}

// The host is passed on exactly as given: nothing here lower-cases it, so "Example.COM" would be
// looked up under that spelling. The caller has to normalise it first.
std::optional<std::string> Inject::sourceSiteIcon(const std::string& host) const {
  // getOrNull, unlike the get behind the other accessors, makes the repository optional. The local
  // pointer keeps the repository alive while icon runs.
  const auto repo = platform::Container::global().getOrNull<chat::ISiteIconsRepo>();
  // Covers a missing binding only; the container itself must already be started. The caller cannot
  // tell this empty answer from that of a host without an icon.
  if (!repo) return std::nullopt;
  return repo->icon(host);
}

// There is no guard against repeated calls: two calls leave two clean-ups running side by side,
// each with its own pair of callbacks. All look-ups come before start, so if one of them fails the
// error reaches the caller and nothing has been launched.
void Inject::startDeliveredPushCleanup(std::function<void()> cancelAll,
                                       std::function<void(const std::string& objectId)> cancel) const {
  // The scope belongs to the container's graph and not to this object, so dropping the Inject does
  // not stop the clean-up.
  auto scope = graphScope(platform::Container::global());
  // The temporary pointer to the repository lives until the end of this statement, and `auto`
  // makes `access` a value of its own rather than a reference into the repository.
  auto access = accountAccess_.get()->state();
  auto notes = notesFlowCoordinator()->state();
  // Kept in a local because two things are read from it below; both then come from the same
  // coordinator, which stays alive while the clean-up is built.
  auto chatFlow = chatFlowCoordinator();
  // C++ leaves the evaluation order of these arguments open. That does no harm here, since each
  // moved value is a separate local or parameter and the two chat flow reads use none of them.
  flowcoordinator::DeliveredPushCleanup cleanup(std::move(scope), std::move(access), std::move(notes),
                                                chatFlow->state(), chatFlow->isShown(), std::move(cancelAll),
                                                std::move(cancel));
  // `cleanup` is a local and is destroyed as soon as this returns, while the work goes on in the
  // graph's scope. Whatever start launches therefore has to own what it uses, the two callbacks
  // included.
  cleanup.start();
}

}  // namespace vorla::di
