#pragma once
// What the window's screens resolve from the process container beside the shared chat, notes
// and chat list a test provides: the chat screen's own view models, the sidebar's held family
// access card, the onboarding flow and the e-mail sign-in screen over a signed-out account
// (the login flow's other screens find nothing and stay empty; their views have tests of their
// own). A window test makes one per test, registers it with its own singletons, and releases
// it after the window is gone.
#include <cstdint>
#include <memory>

#include "app/chat/screen/tests/chat_screen_process.hpp"
#include "platform/async/flow.hpp"
#include "platform/async/scope.hpp"
#include "platform/di/container.hpp"
#include "shared/family/tests/family_host_fakes.hpp"
#include "shared/flowcoordinator/login_flow.hpp"
#include "shared/flowcoordinator/onboarding_flow.hpp"
#include "shared/flowcoordinator/tests/onboarding_fakes.hpp"
#include "shared/flowcoordinator/tests/root_fakes.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/sharedviewmodel/auth/email_auth_shared_view_model.hpp"
#include "shared/sharedviewmodel/family/held_family_access_shared_view_model.hpp"

namespace vorla::app::testing {

struct WindowServices {
  void registerIn(platform::Module& module) {
    onboardingFlow = std::make_shared<flowcoordinator::OnboardingFlowCoordinator>(
        settingsRepo, [] { return std::int64_t{1}; }, analytics, legal, [] { return false; }, scope);
    chatProcess.make();
    chatProcess.registerIn(module);
    module.single<sharedviewmodel::HeldFamilyAccessSharedViewModel>([this](platform::Container&) {
      return std::make_shared<sharedviewmodel::HeldFamilyAccessSharedViewModel>(
          chatProcess.family, chatProcess.auth, std::make_shared<lumar::NoOpAnalyticsService>(), scope);
    });
    module.single<family::IFamilyHostRepo>(
        [this](platform::Container&) -> std::shared_ptr<family::IFamilyHostRepo> { return hosts; });
    module.single<flowcoordinator::OnboardingFlowCoordinator>(
        [this](platform::Container&) -> std::shared_ptr<flowcoordinator::OnboardingFlowCoordinator> {
          return onboardingFlow;
        });
    module.single<flowcoordinator::LoginFlowCoordinator>(
        [this](platform::Container&) -> std::shared_ptr<flowcoordinator::LoginFlowCoordinator> { return loginFlow; });
    module.single<sharedviewmodel::EmailAuthSharedViewModel>(
        [this](platform::Container&) -> std::shared_ptr<sharedviewmodel::EmailAuthSharedViewModel> {
          return std::make_shared<sharedviewmodel::EmailAuthSharedViewModel>(
              sharedviewmodel::EmailAuthSharedViewModel::Collaborators{
                  .authRepo = auth,
                  .loginCoordinator = loginFlow,
                  .analytics = std::make_shared<lumar::NoOpAnalyticsService>(),
                  .scope = scope,
                  .invited = platform::flowOf<bool>({false}),
                  .invalidInvite = platform::flowOf<bool>({false})});
        });
  }
  // After the window and the container are gone.
  void release() {
    scope.job()->cancelAndJoin();
    chatProcess.release();
  }

  ChatScreenProcess chatProcess;
  platform::Scope scope = platform::Scope::create();
  std::shared_ptr<flowcoordinator::testing::MemorySettingsRepo> settingsRepo =
      std::make_shared<flowcoordinator::testing::MemorySettingsRepo>();
  std::shared_ptr<flowcoordinator::testing::RecordingAnalytics> analytics =
      std::make_shared<flowcoordinator::testing::RecordingAnalytics>();
  std::shared_ptr<flowcoordinator::testing::ScriptedLegalRepo> legal =
      std::make_shared<flowcoordinator::testing::ScriptedLegalRepo>();
  std::shared_ptr<family::testing::FakeFamilyHostRepo> hosts = std::make_shared<family::testing::FakeFamilyHostRepo>();
  std::shared_ptr<flowcoordinator::OnboardingFlowCoordinator> onboardingFlow;
  std::shared_ptr<flowcoordinator::LoginFlowCoordinator> loginFlow =
      std::make_shared<flowcoordinator::LoginFlowCoordinator>();
  std::shared_ptr<flowcoordinator::testing::ScriptedAuthState> auth =
      std::make_shared<flowcoordinator::testing::ScriptedAuthState>();
};

}  // namespace vorla::app::testing
