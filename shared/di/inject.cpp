#include "shared/di/inject.hpp"

#include "platform/di/container.hpp"
#include "shared/flowcoordinator/onboarding_flow.hpp"

namespace vorla::di {
namespace {

template <class T>
std::shared_ptr<T> resolveGlobal() {
  return platform::Container::global().get<T>();
}

}  // namespace

Inject::Inject() : onboardingFlowCoordinator_(&resolveGlobal<flowcoordinator::OnboardingFlowCoordinator>) {}

}  // namespace vorla::di
