#pragma once
// The vocabulary of the device-owner check: whether the device can ask its owner to
// authenticate, the outcome of asking, and the authenticator the platform implements.

#include <boost/describe.hpp>

#include <memory>
#include <string>
#include <variant>

namespace vorla::services {

enum class DeviceOwnerAvailability { AVAILABLE, NO_DEVICE_LOCK };
BOOST_DESCRIBE_ENUM(DeviceOwnerAvailability, AVAILABLE, NO_DEVICE_LOCK)

namespace device_owner_result {

struct Confirmed {
  bool operator==(const Confirmed&) const = default;
};
BOOST_DESCRIBE_STRUCT(Confirmed, (), ())

struct Cancelled {
  bool operator==(const Cancelled&) const = default;
};
BOOST_DESCRIBE_STRUCT(Cancelled, (), ())

struct Failed {
  bool operator==(const Failed&) const = default;
};
BOOST_DESCRIBE_STRUCT(Failed, (), ())

struct NoDeviceLock {
  bool operator==(const NoDeviceLock&) const = default;
};
BOOST_DESCRIBE_STRUCT(NoDeviceLock, (), ())

}  // namespace device_owner_result

using DeviceOwnerResult = std::variant<device_owner_result::Confirmed, device_owner_result::Cancelled,
                                       device_owner_result::Failed, device_owner_result::NoDeviceLock>;

class IDeviceOwnerAuthenticator {
 public:
  virtual ~IDeviceOwnerAuthenticator() = default;
  // Blocks while the system's prompt shows `reason`.
  virtual DeviceOwnerResult authenticate(const std::string& reason) = 0;
  virtual DeviceOwnerAvailability availability() = 0;
};

// Bound where no platform authenticator exists: says a lock is there, and every prompt fails
// without showing anything, so nothing guarded goes ahead.
class UnavailableDeviceOwnerAuthenticator final : public IDeviceOwnerAuthenticator {
 public:
  static const std::shared_ptr<UnavailableDeviceOwnerAuthenticator>& shared();
  DeviceOwnerResult authenticate(const std::string&) override { return device_owner_result::Failed{}; }
  DeviceOwnerAvailability availability() override { return DeviceOwnerAvailability::AVAILABLE; }
};

}  // namespace vorla::services
