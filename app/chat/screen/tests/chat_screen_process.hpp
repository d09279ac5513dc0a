/*
 * Builds real shared view models over fakes and publishes them through the process-wide container.
 * start() makes them, clears the global container and starts a new one whose factories read this
 * object's members; stop() takes the container down before it releases them. make(), registerIn()
 * and release() can also be used separately, with make() coming before any lookup. The fakes are
 * public members, so a test can script them.
 */
#pragma once
// The shared view models the chat screen's own view models reach through the accessor object,
// in a process container of the test's own: the family members' (over a scripted family
// repository), the sync state's (offline) and the feedback form's (over stand-ins). Made in SetUp, released in TearDown.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app/chat/tests/feedback_stand_ins.hpp"
#include "platform/di/container.hpp"
#include "shared/account/access/account_access_repo.hpp"
#include "shared/flowcoordinator/login_flow.hpp"
#include "shared/flowcoordinator/settings_flow.hpp"
#include "shared/inference/network/network_status.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/sharedviewmodel/family/family_members_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/cloud_sync_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/family_view_model_fakes.hpp"

namespace vorla::app::testing {

// Good for one start and one stop: release() drops feedback and cancels scope, and neither is made
// again by start(). The object must outlive the container, whose factories capture `this`.
class ChatScreenProcess {
 public:
  // Makes the shared view models and starts a process container with them alone.
  void start() {
    make();
    // Clears whatever an earlier test may have left in the global container before a new one is
    // started.
    platform::Container::resetGlobalForTesting();
    auto module = platform::Module::create();
    registerIn(*module);
    platform::Container::startGlobal({module});
  }
  void make() {
    // Signs in first, so that both view models are built over a repository that already has a
    // user.
    auth->signIn("me", "ada@example.test");
    // One fake fills both the family and the members role, so what a test scripts there is seen
    // through either.
    members = std::make_shared<sharedviewmodel::FamilyMembersSharedViewModel>(
        sharedviewmodel::FamilyMembersSharedViewModel::Collaborators{
            .family = family,
            .members = family,
            .authRepo = auth,
            .analytics = std::make_shared<lumar::NoOpAnalyticsService>(),
            .settings = std::make_shared<flowcoordinator::SettingsFlowCoordinator>(),
            .scope = scope,
            .accountReady = ready.asFlow(),
            .membersChanged = [] {},
            .profile = profile->profile()});
    cloudSync = std::make_shared<sharedviewmodel::CloudSyncSharedViewModel>(
        sharedviewmodel::CloudSyncSharedViewModel::Collaborators{
            .accessController = std::make_shared<account::AccountAccessRepo>(),
            .authRepo = auth,
            .loginFlowCoordinator = std::make_shared<flowcoordinator::LoginFlowCoordinator>(),
            .resumeSetup = [](auto) {},
            .analytics = std::make_shared<lumar::NoOpAnalyticsService>(),
            .scope = scope,
            .network = std::make_shared<inference::NetworkStatusRepo>(false, false)});
  }
  // Hands the shared view models out of `module` (made first).
  void registerIn(platform::Module& module) {
    // The factories hand out pointers that already exist instead of building anything. A lookup
    // before make() would therefore yield null.
    module.single<sharedviewmodel::FamilyMembersSharedViewModel>([this](platform::Container&) { return members; });
    module.single<sharedviewmodel::CloudSyncSharedViewModel>([this](platform::Container&) { return cloudSync; });
    // Reads through feedback, which exists from construction until release().
    module.single<sharedviewmodel::FeedbackSharedViewModel>([this](platform::Container&) { return feedback->shared; });
  }
  void stop() {
    // The container goes first, so nothing can be looked up through the factories while the
    // members are being emptied.
    platform::Container::resetGlobalForTesting();
    release();
  }
  void release() {
    members.reset();
    cloudSync.reset();
    feedback.reset();
    // Both view models were given this scope. Cancelling and joining it keeps their work from
    // running on into the next test.
    scope.job()->cancelAndJoin();
  }

  platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor);
  std::shared_ptr<sharedviewmodel::testing_support::FakeAuthRepo> auth =
      std::make_shared<sharedviewmodel::testing_support::FakeAuthRepo>();
  std::shared_ptr<sharedviewmodel::testing_support::FakeFamilyRepo> family =
      std::make_shared<sharedviewmodel::testing_support::FakeFamilyRepo>();
  std::shared_ptr<sharedviewmodel::testing_support::FakeProfileRepo> profile =
      std::make_shared<sharedviewmodel::testing_support::FakeProfileRepo>();
  // Empty until a test sets a value; the family members' view model follows it as accountReady.
  platform::MutableStateStream<std::optional<std::string>> ready{std::nullopt};
  std::shared_ptr<sharedviewmodel::FamilyMembersSharedViewModel> members;
  std::shared_ptr<sharedviewmodel::CloudSyncSharedViewModel> cloudSync;
  std::unique_ptr<chat::testing::StandInFeedback> feedback = std::make_unique<chat::testing::StandInFeedback>();
};

}  // namespace vorla::app::testing
