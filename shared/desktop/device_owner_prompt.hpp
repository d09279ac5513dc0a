#pragma once
// The device-owner prompt as the shared core reaches it: the bridge the platform implements
// (a lock test and a prompt, whose outcome is a `model::DeviceOwnerDecision`), and the
// sentence a prompt shows for the core's reason.

#include <functional>
#include <string>
#include <string_view>

#include "shared/model/account_access.hpp"

namespace vorla::desktop {

class IDeviceOwnerPromptBridge {
 public:
  virtual ~IDeviceOwnerPromptBridge() = default;
  // Shows the platform's prompt for `reason` and returns at once; `completion` is called
  // exactly once, later, with the outcome.
  virtual void authenticate(const std::string& reason, std::function<void(model::DeviceOwnerDecision)> completion) = 0;
  // Whether the device has a lock the owner can prove; answered synchronously.
  virtual bool hasDeviceLock() = 0;
};

// Stateless; one per process.
class MacDeviceOwnerPrompt {
 public:
  static const MacDeviceOwnerPrompt& shared();
  static const MacDeviceOwnerPrompt& macDeviceOwnerPrompt() { return shared(); }

  // The reason trimmed, without its closing full stops, with a lower-case first UTF-16 unit
  // (Unicode's simple mapping): the prompt reads "Vorla is trying to <sentence>.".
  std::string reasonSentence(std::string_view reason) const;

 private:
  MacDeviceOwnerPrompt() = default;
};

}  // namespace vorla::desktop
