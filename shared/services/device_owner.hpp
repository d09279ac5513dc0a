#pragma once
// The device-owner check's side of the platform: whether the device can ask its owner to
// authenticate, and the authenticator the platform implements. The outcome of asking is the
// one vocabulary `model::DeviceOwnerDecision` (shared/model/account_access.hpp).

#include <boost/describe.hpp>

#include <memory>
#include <string>

#include "shared/model/account_access.hpp"

namespace vorla::services {

enum class DeviceOwnerAvailability { AVAILABLE, NO_DEVICE_LOCK };
BOOST_DESCRIBE_ENUM(DeviceOwnerAvailability, AVAILABLE, NO_DEVICE_LOCK)

class IDeviceOwnerAuthenticator {
 public:
  virtual ~IDeviceOwnerAuthenticator() = default;
  // Blocks while the system's prompt shows `reason`.
  virtual model::DeviceOwnerDecision authenticate(const std::string& reason) = 0;
  virtual DeviceOwnerAvailability availability() = 0;
};

// Bound where no platform authenticator exists: says a lock is there, and every prompt fails
// without showing anything, so nothing guarded goes ahead.
class UnavailableDeviceOwnerAuthenticator final : public IDeviceOwnerAuthenticator {
 public:
  static const std::shared_ptr<UnavailableDeviceOwnerAuthenticator>& shared();
  model::DeviceOwnerDecision authenticate(const std::string&) override { return model::device_owner::Failed{}; }
  DeviceOwnerAvailability availability() override { return DeviceOwnerAvailability::AVAILABLE; }
};

}  // namespace vorla::services
