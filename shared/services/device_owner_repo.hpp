#pragma once
// The one place that asks whether the person at the device is its owner, before a sensitive
// step. It catches and logs nothing: the callers decide what a failure means.

#include <memory>
#include <string>

#include "shared/model/account_access.hpp"
#include "shared/services/device_owner.hpp"

namespace vorla::services {

class IDeviceOwnerRepo {
 public:
  virtual ~IDeviceOwnerRepo() = default;
  // Blocks while the system's prompt shows `reason`.
  virtual model::DeviceOwnerDecision check(const std::string& reason) = 0;
};

class DeviceOwnerRepo final : public IDeviceOwnerRepo {
 public:
  explicit DeviceOwnerRepo(std::shared_ptr<IDeviceOwnerAuthenticator> authenticator)
      : authenticator_(std::move(authenticator)) {}

  // A device without a lock satisfies the check without a prompt.
  model::DeviceOwnerDecision check(const std::string& reason) override;

 private:
  std::shared_ptr<IDeviceOwnerAuthenticator> authenticator_;
};

}  // namespace vorla::services
