/*
 * Pairs a small lazy holder, InjectedReference, with Inject, a class made of one such holder per
 * shared type. A read goes from the accessor to the holder's get, which returns the stored pointer
 * or calls a resolver function and stores its answer. The resolvers are supplied by the
 * constructor in the source file, so the shared types need only be forward declared here and
 * including this header does not pull in theirs. The state is one atomic cell per holder, filled
 * at most once, which is why const accessors may be read from several threads.
 */
#pragma once
// The user interface's door to the shared objects: an accessor made wherever one is needed.
// Each accessor is a reference to the process container's single instance of its type,
// resolved on first read (no qualifier, no parameters) and published atomically: when two
// threads read it first at once both may ask the container, the first answer stored stays and
// every read returns it. A failed resolution stores nothing: the error reaches the reader and
// the next read asks again. Construction resolves nothing; dropping an accessor releases only
// its references.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/async/shared_cell.hpp"

namespace lumar {
// This namespace is at global level, outside vorla. Code inside vorla::di finds it through the
// unqualified name `lumar`, so a nested vorla::lumar visible here would be found first and break
// these declarations.
class StringDateFormatter;
}  // namespace lumar

namespace vorla::account {
// Declared for the private accountAccess_ member; no public accessor hands this type out.
class IAccountAccessRepo;
class IAppVersionGateRepo;
class AppLifecycleRepo;
}  // namespace vorla::account

namespace vorla::family {
class IFamilyHostRepo;
}  // namespace vorla::family

namespace vorla::chat {
class ISiteIconsRepo;
}  // namespace vorla::chat

namespace vorla::inference {
class INetworkStatusRepo;
}  // namespace vorla::inference

namespace vorla::flowcoordinator {
// Forward declarations are enough for the accessors because a shared_ptr to an incomplete type can
// be declared, copied and destroyed: its deleter was fixed where the object was created. Code that
// calls a method on a returned object has to include that type's own header.
class RootCoordinator;
class DeepLinkCoordinator;
class ChatFlowCoordinator;
class LoginFlowCoordinator;
class OnboardingFlowCoordinator;
class LegalUpdateFlowCoordinator;
class AppUpdateFlowCoordinator;
class IPushNotificationCoordinator;
class PushPermissionFlowCoordinator;
class PushOpenRouter;
class SettingsFlowCoordinator;
class NotesFlowCoordinator;
}  // namespace vorla::flowcoordinator

namespace vorla::sharedviewmodel {
// A new view model needs five matching additions: a declaration here, an accessor and a member in
// Inject, and an include and an initialiser in the source file.
class ChatSharedViewModel;
class ChatListSharedViewModel;
class ConnectorsSharedViewModel;
class AgentsSharedViewModel;
class AgentLinkSharedViewModel;
class AccountSetupSharedViewModel;
class EmailAuthSharedViewModel;
class SignInVerificationSharedViewModel;
class PreferredNameSharedViewModel;
class EditEmailSharedViewModel;
class EmailChangeVerificationSharedViewModel;
class FeedbackSharedViewModel;
class PinSetupSharedViewModel;
class SettingsPinHost;
class TrustedDevicesSharedViewModel;
class CloudSyncSharedViewModel;
class SettingsMainSharedViewModel;
class DeleteAccountSharedViewModel;
class SignOutSharedViewModel;
class FamilyAccessRequestSharedViewModel;
class HeldFamilyAccessSharedViewModel;
class FamilyMembersSharedViewModel;
class FamilyDepartureSharedViewModel;
class FamilyStepSharedViewModel;
class FamilyInvitationsSharedViewModel;
class JoinInvitationSharedViewModel;
class NotesSharedViewModel;
class ModelsSharedViewModel;
class RunnerSettingsSharedViewModel;
class PushPermissionSharedViewModel;
}  // namespace vorla::sharedviewmodel

namespace vorla::di {

// A lazily resolved, publication-safe reference to a shared object.
template <class T>
class InjectedReference {
 public:
  using Resolve = std::shared_ptr<T> (*)();

  // Stores the function without calling it. get calls it with no null check, so `resolve` must
  // point to a function.
  explicit InjectedReference(Resolve resolve) : resolve_(resolve) {}
  // Deleting the copy operations also keeps the compiler from generating moves, so Inject, which
  // holds these by value, can be neither copied nor moved. Pass an Inject by reference, or make
  // another one: both reach the same shared instances.
  InjectedReference(const InjectedReference&) = delete;
  InjectedReference& operator=(const InjectedReference&) = delete;

  // Resolves without holding a lock, then lets the first stored answer win. Say threads A and B
  // both find the cell empty and get answers a and b. A stores a; B's exchange finds the cell no
  // longer empty and leaves it alone; both return a, and b is released. With a container that
  // keeps single instances, a and b are normally the same object anyway.
  std::shared_ptr<T> get() const {
    // The usual path once a value is stored: one atomic load and no container look-up. The result
    // is a strong reference, so the object outlives this accessor for as long as the caller holds
    // it.
    if (std::shared_ptr<T> stored = value_.load()) return stored;
    // May run on several threads at once, and again after a failure. It comes before any write to
    // the cell, so an exception leaves the cell empty and the next read starts over.
    std::shared_ptr<T> answer = resolve_();
    // Empty on purpose: the exchange below succeeds only while nothing has been stored yet.
    std::shared_ptr<T> expected;
    // The outcome is ignored because either one is fine: this thread's answer went in, or another
    // thread's was already there.
    value_.compareExchange(expected, std::move(answer));
    // Reads the cell again instead of returning `answer`, which has been moved from and might have
    // lost the race. A null answer would leave the cell empty, so null is returned and the next
    // read asks again.
    return value_.load();
  }

 private:
  // A bare function pointer carries no state, so a resolver can reach the container only through
  // something global.
  Resolve resolve_;
  // Mutable because get is const yet fills the cell on first use. Nothing clears it afterwards, so
  // once set it gives the same instance for the whole life of the accessor.
  mutable platform::SharedCell<T> value_;
};

// Holds nothing but the lazy references, so an unread Inject keeps no shared object alive and a
// read one keeps just those it has resolved. Several may exist at once; each has its own cells and
// asks the container for itself on first read.
class Inject {
 public:
  // Performs no container look-up.
  Inject();

  // Reading before the process container is started fails with its not-started error.
  std::shared_ptr<lumar::StringDateFormatter> stringDateFormatter() const { return stringDateFormatter_.get(); }
  // The accessors all follow this form: they return the pointer by value, so the caller's copy
  // stays valid after the Inject is gone. The first read of each may run the container's look-up
  // on the calling thread; later reads cost an atomic load.
  std::shared_ptr<flowcoordinator::RootCoordinator> rootCoordinator() const { return rootCoordinator_.get(); }
  std::shared_ptr<flowcoordinator::DeepLinkCoordinator> deepLinkCoordinator() const {
    return deepLinkCoordinator_.get();
  }
  // Also read by startDeliveredPushCleanup, which may therefore be the call that first resolves
  // it.
  std::shared_ptr<flowcoordinator::ChatFlowCoordinator> chatFlowCoordinator() const {
    return chatFlowCoordinator_.get();
  }
  std::shared_ptr<flowcoordinator::LoginFlowCoordinator> loginFlowCoordinator() const {
    return loginFlowCoordinator_.get();
  }
  // Resolved under the interface type, so the container must have a binding for
  // IPushNotificationCoordinator itself. The same goes for the other accessors that return an
  // I-prefixed type.
  std::shared_ptr<flowcoordinator::IPushNotificationCoordinator> pushNotificationCoordinator() const {
    return pushNotificationCoordinator_.get();
  }
  std::shared_ptr<flowcoordinator::PushPermissionFlowCoordinator> pushPermissionFlowCoordinator() const {
    return pushPermissionFlowCoordinator_.get();
  }
  std::shared_ptr<sharedviewmodel::PushPermissionSharedViewModel> pushPermissionSharedViewModel() const {
    return pushPermissionSharedViewModel_.get();
  }
  std::shared_ptr<flowcoordinator::PushOpenRouter> pushOpenRouter() const { return pushOpenRouter_.get(); }
  std::shared_ptr<sharedviewmodel::ChatSharedViewModel> chatSharedViewModel() const {
    return chatSharedViewModel_.get();
  }
  std::shared_ptr<sharedviewmodel::ChatListSharedViewModel> chatListSharedViewModel() const {
    return chatListSharedViewModel_.get();
  }
  std::shared_ptr<flowcoordinator::OnboardingFlowCoordinator> onboardingFlowCoordinator() const {
    return onboardingFlowCoordinator_.get();
  }
  std::shared_ptr<flowcoordinator::LegalUpdateFlowCoordinator> legalUpdateFlowCoordinator() const {
    return legalUpdateFlowCoordinator_.get();
  }
  std::shared_ptr<flowcoordinator::AppUpdateFlowCoordinator> appUpdateFlowCoordinator() const {
    return appUpdateFlowCoordinator_.get();
  }
  std::shared_ptr<account::IAppVersionGateRepo> appVersionGate() const { return appVersionGate_.get(); }
  std::shared_ptr<sharedviewmodel::ModelsSharedViewModel> modelsSharedViewModel() const {
    return modelsSharedViewModel_.get();
  }
  std::shared_ptr<flowcoordinator::SettingsFlowCoordinator> settingsFlowCoordinator() const {
    return settingsFlowCoordinator_.get();
  }
  std::shared_ptr<sharedviewmodel::ConnectorsSharedViewModel> connectorsSharedViewModel() const {
    return connectorsSharedViewModel_.get();
  }
  std::shared_ptr<sharedviewmodel::AgentsSharedViewModel> agentsSharedViewModel() const {
    return agentsSharedViewModel_.get();
  }
  std::shared_ptr<sharedviewmodel::AgentLinkSharedViewModel> agentLinkSharedViewModel() const {
    return agentLinkSharedViewModel_.get();
  }
  std::shared_ptr<sharedviewmodel::NotesSharedViewModel> notesSharedViewModel() const {
    return notesSharedViewModel_.get();
  }
  // The other public accessor that startDeliveredPushCleanup goes through, so starting a clean-up
  // stores this reference too.
  std::shared_ptr<flowcoordinator::NotesFlowCoordinator> notesFlowCoordinator() const {
    return notesFlowCoordinator_.get();
  }
  std::shared_ptr<sharedviewmodel::SettingsMainSharedViewModel> settingsMainSharedViewModel() const {
    return settingsMainSharedViewModel_.get();
  }
  std::shared_ptr<sharedviewmodel::RunnerSettingsSharedViewModel> runnerSettingsSharedViewModel() const {
    return runnerSettingsSharedViewModel_.get();
  }
  std::shared_ptr<sharedviewmodel::CloudSyncSharedViewModel> cloudSyncSharedViewModel() const {
    return cloudSyncSharedViewModel_.get();
  }
  std::shared_ptr<sharedviewmodel::DeleteAccountSharedViewModel> deleteAccountSharedViewModel() const {
    return deleteAccountSharedViewModel_.get();
  }
  std::shared_ptr<sharedviewmodel::SignOutSharedViewModel> signOutSharedViewModel() const {
    return signOutSharedViewModel_.get();
  }
  std::shared_ptr<sharedviewmodel::FamilyStepSharedViewModel> familyStepSharedViewModel() const {
    return familyStepSharedViewModel_.get();
  }
  std::shared_ptr<sharedviewmodel::AccountSetupSharedViewModel> accountSetupSharedViewModel() const {
    return accountSetupSharedViewModel_.get();
  }
  std::shared_ptr<sharedviewmodel::EmailAuthSharedViewModel> emailAuthSharedViewModel() const {
    return emailAuthSharedViewModel_.get();
  }
  std::shared_ptr<sharedviewmodel::SignInVerificationSharedViewModel> signInVerificationSharedViewModel() const {
    return signInVerificationSharedViewModel_.get();
  }
  std::shared_ptr<sharedviewmodel::PreferredNameSharedViewModel> preferredNameSharedViewModel() const {
    return preferredNameSharedViewModel_.get();
  }
  std::shared_ptr<sharedviewmodel::EditEmailSharedViewModel> editEmailSharedViewModel() const {
    return editEmailSharedViewModel_.get();
  }
  std::shared_ptr<sharedviewmodel::EmailChangeVerificationSharedViewModel> emailChangeVerificationSharedViewModel()
      const {
    return emailChangeVerificationSharedViewModel_.get();
  }
  std::shared_ptr<sharedviewmodel::FeedbackSharedViewModel> feedbackSharedViewModel() const {
    return feedbackSharedViewModel_.get();
  }
  std::shared_ptr<sharedviewmodel::TrustedDevicesSharedViewModel> trustedDevicesSharedViewModel() const {
    return trustedDevicesSharedViewModel_.get();
  }
  std::shared_ptr<inference::INetworkStatusRepo> networkStatusRepo() const { return networkStatusRepo_.get(); }
  // Asked for by its concrete class, unlike the repositories on either side, so the binding must
  // be made under AppLifecycleRepo.
  std::shared_ptr<account::AppLifecycleRepo> appLifecycle() const { return appLifecycle_.get(); }
  std::shared_ptr<family::IFamilyHostRepo> familyHostRepo() const { return familyHostRepo_.get(); }
  std::shared_ptr<sharedviewmodel::PinSetupSharedViewModel> pinSetupSharedViewModel() const {
    return pinSetupSharedViewModel_.get();
  }
  std::shared_ptr<sharedviewmodel::SettingsPinHost> settingsPinHost() const { return settingsPinHost_.get(); }
  std::shared_ptr<sharedviewmodel::FamilyAccessRequestSharedViewModel> familyAccessRequestSharedViewModel() const {
    return familyAccessRequestSharedViewModel_.get();
  }
  std::shared_ptr<sharedviewmodel::HeldFamilyAccessSharedViewModel> heldFamilyAccessSharedViewModel() const {
    return heldFamilyAccessSharedViewModel_.get();
  }
  std::shared_ptr<sharedviewmodel::FamilyMembersSharedViewModel> familyMembersSharedViewModel() const {
    return familyMembersSharedViewModel_.get();
  }
  std::shared_ptr<sharedviewmodel::FamilyDepartureSharedViewModel> familyDepartureSharedViewModel() const {
    return familyDepartureSharedViewModel_.get();
  }
  std::shared_ptr<sharedviewmodel::FamilyInvitationsSharedViewModel> familyInvitationsSharedViewModel() const {
    return familyInvitationsSharedViewModel_.get();
  }
  std::shared_ptr<sharedviewmodel::JoinInvitationSharedViewModel> joinInvitationSharedViewModel() const {
    return joinInvitationSharedViewModel_.get();
  }

  // The site icon of a host (a lower-cased name) as base64 text of its bytes, from the
  // container's site-icon repository, looked up afresh on each call (no kept reference); none
  // when the container binds no repository or the host has no icon. Blocks while the
  // repository works: call it off the main thread.
  std::optional<std::string> sourceSiteIcon(const std::string& host) const;

  // Starts another clean-up of delivered notifications over the account access, the notes flow
  // and the chat flow, in a scope of the graph (graphScope): it runs until the container's close
  // ends the graph's work. `cancelAll` removes every delivered notification; `cancel` those of one object id.
  // Both are called on the pool's threads. Returns at once.
  void startDeliveredPushCleanup(std::function<void()> cancelAll,
                                 std::function<void(const std::string& objectId)> cancel) const;

 private:
  // In the order the accessors are made.
  InjectedReference<lumar::StringDateFormatter> stringDateFormatter_;
  // Members are initialised in this order whatever the constructor's list says, so keep the two in
  // step when adding one. They are destroyed in reverse, accountAccess_ first; that matters only
  // if an Inject holds the last reference to some object.
  InjectedReference<flowcoordinator::RootCoordinator> rootCoordinator_;
  InjectedReference<flowcoordinator::DeepLinkCoordinator> deepLinkCoordinator_;
  InjectedReference<flowcoordinator::ChatFlowCoordinator> chatFlowCoordinator_;
  InjectedReference<flowcoordinator::LoginFlowCoordinator> loginFlowCoordinator_;
  InjectedReference<flowcoordinator::IPushNotificationCoordinator> pushNotificationCoordinator_;
  InjectedReference<flowcoordinator::PushPermissionFlowCoordinator> pushPermissionFlowCoordinator_;
  InjectedReference<sharedviewmodel::PushPermissionSharedViewModel> pushPermissionSharedViewModel_;
  InjectedReference<flowcoordinator::PushOpenRouter> pushOpenRouter_;
  InjectedReference<sharedviewmodel::ChatSharedViewModel> chatSharedViewModel_;
  InjectedReference<sharedviewmodel::ChatListSharedViewModel> chatListSharedViewModel_;
  InjectedReference<flowcoordinator::OnboardingFlowCoordinator> onboardingFlowCoordinator_;
  InjectedReference<flowcoordinator::LegalUpdateFlowCoordinator> legalUpdateFlowCoordinator_;
  InjectedReference<flowcoordinator::AppUpdateFlowCoordinator> appUpdateFlowCoordinator_;
  InjectedReference<account::IAppVersionGateRepo> appVersionGate_;
  InjectedReference<sharedviewmodel::ModelsSharedViewModel> modelsSharedViewModel_;
  InjectedReference<flowcoordinator::SettingsFlowCoordinator> settingsFlowCoordinator_;
  InjectedReference<sharedviewmodel::ConnectorsSharedViewModel> connectorsSharedViewModel_;
  InjectedReference<sharedviewmodel::AgentsSharedViewModel> agentsSharedViewModel_;
  InjectedReference<sharedviewmodel::AgentLinkSharedViewModel> agentLinkSharedViewModel_;
  InjectedReference<sharedviewmodel::NotesSharedViewModel> notesSharedViewModel_;
  InjectedReference<flowcoordinator::NotesFlowCoordinator> notesFlowCoordinator_;
  InjectedReference<sharedviewmodel::SettingsMainSharedViewModel> settingsMainSharedViewModel_;
  InjectedReference<sharedviewmodel::RunnerSettingsSharedViewModel> runnerSettingsSharedViewModel_;
  InjectedReference<sharedviewmodel::CloudSyncSharedViewModel> cloudSyncSharedViewModel_;
  InjectedReference<sharedviewmodel::DeleteAccountSharedViewModel> deleteAccountSharedViewModel_;
  InjectedReference<sharedviewmodel::SignOutSharedViewModel> signOutSharedViewModel_;
  InjectedReference<sharedviewmodel::FamilyStepSharedViewModel> familyStepSharedViewModel_;
  InjectedReference<sharedviewmodel::AccountSetupSharedViewModel> accountSetupSharedViewModel_;
  InjectedReference<sharedviewmodel::EmailAuthSharedViewModel> emailAuthSharedViewModel_;
  InjectedReference<sharedviewmodel::SignInVerificationSharedViewModel> signInVerificationSharedViewModel_;
  InjectedReference<sharedviewmodel::PreferredNameSharedViewModel> preferredNameSharedViewModel_;
  InjectedReference<sharedviewmodel::EditEmailSharedViewModel> editEmailSharedViewModel_;
  InjectedReference<sharedviewmodel::EmailChangeVerificationSharedViewModel> emailChangeVerificationSharedViewModel_;
  InjectedReference<sharedviewmodel::FeedbackSharedViewModel> feedbackSharedViewModel_;
  InjectedReference<sharedviewmodel::TrustedDevicesSharedViewModel> trustedDevicesSharedViewModel_;
  InjectedReference<inference::INetworkStatusRepo> networkStatusRepo_;
  InjectedReference<account::AppLifecycleRepo> appLifecycle_;
  InjectedReference<family::IFamilyHostRepo> familyHostRepo_;
  InjectedReference<sharedviewmodel::PinSetupSharedViewModel> pinSetupSharedViewModel_;
  InjectedReference<sharedviewmodel::SettingsPinHost> settingsPinHost_;
  InjectedReference<sharedviewmodel::FamilyAccessRequestSharedViewModel> familyAccessRequestSharedViewModel_;
  InjectedReference<sharedviewmodel::HeldFamilyAccessSharedViewModel> heldFamilyAccessSharedViewModel_;
  InjectedReference<sharedviewmodel::FamilyMembersSharedViewModel> familyMembersSharedViewModel_;
  InjectedReference<sharedviewmodel::FamilyDepartureSharedViewModel> familyDepartureSharedViewModel_;
  InjectedReference<sharedviewmodel::FamilyInvitationsSharedViewModel> familyInvitationsSharedViewModel_;
  InjectedReference<sharedviewmodel::JoinInvitationSharedViewModel> joinInvitationSharedViewModel_;
  // Private to startDeliveredPushCleanup, which reads the account access state from it. Being lazy
  // like the rest, it is not resolved in an Inject that never starts a clean-up.
  InjectedReference<account::IAccountAccessRepo> accountAccess_;
};

}  // namespace vorla::di
