#pragma once
// The device-owner prompt on Linux: polkit's authority on the system bus checks our own action
// (auth_self, never kept, so every prompt asks for the password) for this process's bus name.
// The action's policy file is scripts/ai.vorlaapp.vorla.policy; its message shows the
// sentence, which travels as the "reason" detail.

#include <memory>
#include <mutex>
#include <string>

#include "shared/desktop/device_owner_prompt.hpp"

namespace platform {
class DBusConnection;
}

namespace vorla::desktop {

inline constexpr const char* kConfirmOwnerAction = "ai.vorlaapp.vorla.confirm-owner";

class DeviceOwnerAuthenticator final : public IDeviceOwnerPromptBridge {
 public:
  // Connects to the system bus on first use; `actionId` is the polkit action checked.
  explicit DeviceOwnerAuthenticator(std::string actionId = kConfirmOwnerAction);
  ~DeviceOwnerAuthenticator() override;

  // A check without interaction: only "authorized" (no password is asked for) means no lock;
  // a challenge, a refusal, a missing authority or any error means a lock.
  bool hasDeviceLock() override;
  // A check with interaction, the sentence as the "reason" detail. CONFIRMED when authorized,
  // CANCELLED when the person dismissed it, FAILED otherwise; `completion` runs once on the
  // bus connection's thread (on the calling thread when the check cannot be sent at all).
  // Never NO_DEVICE_LOCK: polkit cannot say so at prompt time.
  void authenticate(const std::string& reason, std::function<void(model::DeviceOwnerDecision)> completion) override;

 private:
  std::shared_ptr<platform::DBusConnection> connection();

  const std::string actionId_;
  std::mutex mutex_;
  std::shared_ptr<platform::DBusConnection> connection_;
};

}  // namespace vorla::desktop
