#pragma once
// Whether this device is still an active device of the signed-in account, with the keys and
// personal space a caller expects: the verdicts kept per account and the interface through
// which device-bound operations confirm the device before they act.

#include <boost/describe.hpp>

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>

#include "platform/async/state_stream.hpp"
#include "platform/json/json.hpp"
#include "platform/time/time_mark.hpp"

namespace vorla::account {

// The device an account status must name.
struct ExpectedDevice {
  std::string deviceKeyId;
  std::string devicePublicKey;
  std::string personalSpaceId;

  bool operator==(const ExpectedDevice&) const = default;
};
BOOST_DESCRIBE_STRUCT(ExpectedDevice, (), (deviceKeyId, devicePublicKey, personalSpaceId))

namespace device_verdict {

// The backend named this device active for the account; `confirmedAt` was marked just before
// the status was requested.
struct Active {
  std::string accountId;
  std::string sessionId;
  ExpectedDevice device;
  platform::TimeMark confirmedAt;

  bool operator==(const Active&) const = default;
};
BOOST_DESCRIBE_STRUCT(Active, (), (accountId, sessionId, device, confirmedAt))

// The device itself is no longer usable for the account.
struct Inactive {
  std::string accountId;
  std::string reason;
  platform::TimeMark at;

  bool operator==(const Inactive&) const = default;
};
BOOST_DESCRIBE_STRUCT(Inactive, (), (accountId, reason, at))

}  // namespace device_verdict

// The verdict on this device for one account. Equality covers the time marks too.
struct DeviceVerdict {
  std::variant<device_verdict::Active, device_verdict::Inactive> value;

  const std::string& accountId() const {
    return std::visit([](const auto& member) -> const std::string& { return member.accountId; }, value);
  }
  bool operator==(const DeviceVerdict&) const = default;

  // The failure reasons that mean the device itself is no longer usable.
  static const std::set<std::string>& DEVICE_INACTIVE() {
    static const std::set<std::string> reasons{"device_not_trusted", "device_unavailable"};
    return reasons;
  }
};

using DeviceVerdicts = std::map<std::string, DeviceVerdict>;

// Every blocking member must run in a task, never on the main thread.
class IAccountStatusRepo {
 public:
  // The longest time an active verdict is reused.
  static constexpr std::chrono::minutes MAX_AGE{5};

  virtual ~IAccountStatusRepo() = default;

  // Every account's verdict, replaced as a whole.
  virtual platform::StateStream<DeviceVerdicts> verdicts() const = 0;
  // Blocks; returns when the device is confirmed active for the account (a cached active
  // verdict younger than maxAge counts), else fails "This device is not active for the account"
  // or with the status read's own failure.
  virtual void confirmActive(const std::string& accountId, const ExpectedDevice& device,
                             std::chrono::nanoseconds maxAge) = 0;
  // An account procedure failed, with the backend's reason word when it gave one.
  virtual void failed(const std::string& accountId, const std::optional<std::string>& reason) = 0;
  // Drops a cached active verdict, so that the next confirmation reads the status afresh.
  virtual void forget(const std::string& accountId) = 0;
  virtual void forgetAll() = 0;
  // Blocks; reads the status now and returns the reply object.
  virtual platform::OrderedJson read(const std::string& accountId) = 0;
  // Blocks; reads again unless a recent active verdict exists. Fails only by cancellation.
  virtual void refreshIfStale(const std::string& accountId) = 0;
  // Blocks; confirmActive with a fresh read, whatever is cached.
  virtual void requireFresh(const std::string& accountId, const ExpectedDevice& device) = 0;
};

}  // namespace vorla::account
