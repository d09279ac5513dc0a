/*
 * Gives QML its flow view models and the onboarding start, each run inside runGuarded. A failed
 * construction returns the typed null passed as fallback. The start runs the test override when
 * one is set, else asks a fresh injector for the root coordinator.
 */
#include "app/rootflow/root_flow_screens.hpp"

#include "platform/qt/main_thread_guard.hpp"
#include "shared/di/inject.hpp"
#include "shared/flowcoordinator/root/root_coordinator.hpp"

namespace vorla::app {

namespace {
// Built on first call, so initialization order cannot matter; empty means no override.
std::function<void()>& startOnboardingAccountOverride() {
  static std::function<void()> action;
  return action;
}
}  // namespace

void startOnboardingAccount() { di::Inject().rootCoordinator()->startOnboardingAccount(); }

ComposedFlowViewModel* RootFlowScreens::composedFlowViewModel(QObject* parent) const {
  return platform::runGuarded([&] { return new ComposedFlowViewModel(parent); }, static_cast<ComposedFlowViewModel*>(nullptr));
}

LoginFlowViewModel* RootFlowScreens::loginFlowViewModel(QObject* parent) const {
  return platform::runGuarded([&] { return new LoginFlowViewModel(parent); }, static_cast<LoginFlowViewModel*>(nullptr));
}

PinSetupViewModel* RootFlowScreens::accountPinViewModel(QObject* parent) const {
  return platform::runGuarded([&] { return new PinSetupViewModel(PinSetupHostKind::accountSetup, parent); },
                              static_cast<PinSetupViewModel*>(nullptr));
}

void RootFlowScreens::startOnboardingAccount() const {
  platform::runGuarded([] {
    if (const auto& action = startOnboardingAccountOverride()) return action();
    // Qualified because the bare name would find this class's member, not the free function.
    app::startOnboardingAccount();
  });
}

void RootFlowScreens::setStartOnboardingAccountForTesting(std::function<void()> action) {
  startOnboardingAccountOverride() = std::move(action);
}

}  // namespace vorla::app
