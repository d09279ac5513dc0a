#pragma once
// What the end-to-end tests that walk the whole application over the local stand-ins share: the
// device owner's polkit prompt, releasable before the test's bus ends, and the account's family
// hosted by the local runner.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/core/values.hpp"
#include "platform/di/container.hpp"
#include "shared/desktop/device_owner_authenticator.hpp"
#include "shared/family/host/family_host_repo.hpp"
#include "shared/family/host/runner_settings_phase.hpp"

namespace vorla::di::local_walk {

// The polkit prompt, let go before the test's bus ends: the process keeps every container it
// started, and a bus connection that outlived its daemon would end the process.
class ReleasableOwnerPrompt final : public desktop::IDeviceOwnerPromptBridge {
 public:
  bool hasDeviceLock() override {
    auto prompt = current();
    return !prompt || prompt->hasDeviceLock();
  }
  void authenticate(const std::string& reason, std::function<void(model::DeviceOwnerDecision)> completion) override {
    if (auto prompt = current()) return prompt->authenticate(reason, std::move(completion));
    completion(model::device_owner::Failed{});
  }
  void release() {
    std::lock_guard lock(mutex_);
    prompt_.reset();
  }

 private:
  std::shared_ptr<desktop::DeviceOwnerAuthenticator> current() {
    std::lock_guard lock(mutex_);
    return prompt_;
  }
  std::mutex mutex_;
  std::shared_ptr<desktop::DeviceOwnerAuthenticator> prompt_ = std::make_shared<desktop::DeviceOwnerAuthenticator>();
};

// The account's family with the local runner as its host, connected and given the personal
// space: what the runner's agent commands need.
inline void hostFamilyOnTheLocalRunner() {
  auto host = platform::Container::global().get<family::IFamilyHostRepo>();
  host->refresh(true);
  auto snapshot = host->state().value().snapshot;
  ASSERT_TRUE(snapshot);
  for (int step = 0; step < 4 && family::phase(*snapshot) != family::RunnerSettingsPhase::READY; ++step) {
    switch (family::phase(*snapshot)) {
      case family::RunnerSettingsPhase::FAMILY_REQUIRED:
        snapshot = host->createFamily(*snapshot);
        break;
      case family::RunnerSettingsPhase::CONNECT_HOST:
        snapshot = host->connect(*snapshot);
        break;
      case family::RunnerSettingsPhase::PERSONAL_ACCESS:
        snapshot = host->approvePersonal(*snapshot);
        break;
      default:
        FAIL() << platform::toText(family::phase(*snapshot));
    }
  }
  ASSERT_EQ(family::phase(*snapshot), family::RunnerSettingsPhase::READY);
}

}  // namespace vorla::di::local_walk
