#pragma once
// Whether the signed-in account's personal space can be used on this device, the failure of
// an account request, and the outcome of a device-owner check.

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/core/errors.hpp"

namespace vorla::model {

enum class AccountAccessUnavailableReason { NOT_EVALUATED, MISSING_ACCOUNT_CONTEXT, MISSING_KEY_MATERIAL, INVALID_KEY_MATERIAL };
BOOST_DESCRIBE_ENUM(AccountAccessUnavailableReason, NOT_EVALUATED, MISSING_ACCOUNT_CONTEXT, MISSING_KEY_MATERIAL,
                    INVALID_KEY_MATERIAL)
// In declaration order.
const std::vector<AccountAccessUnavailableReason>& allAccountAccessUnavailableReasons();

namespace account_access {

struct SpaceReady {
  std::string accountId;
  std::string deviceKeyId;
  std::string personalSpaceId;
  bool operator==(const SpaceReady&) const = default;
};
BOOST_DESCRIBE_STRUCT(SpaceReady, (), (accountId, deviceKeyId, personalSpaceId))

struct Revoked {
  bool operator==(const Revoked&) const = default;
};
BOOST_DESCRIBE_STRUCT(Revoked, (), ())

struct Unavailable {
  AccountAccessUnavailableReason reason;
  bool operator==(const Unavailable&) const = default;
};
BOOST_DESCRIBE_STRUCT(Unavailable, (), (reason))

}  // namespace account_access

using AccountAccessState = std::variant<account_access::SpaceReady, account_access::Revoked, account_access::Unavailable>;

// An account request answered with a status outside 200-299. The backend's reason is kept
// for the caller but never put into the message.
class AccountRpcException : public platform::Error {
 public:
  explicit AccountRpcException(std::int32_t statusCode, std::optional<std::string> reason = std::nullopt);
  std::int32_t statusCode() const { return statusCode_; }
  const std::optional<std::string>& reason() const { return reason_; }

 private:
  std::int32_t statusCode_;
  std::optional<std::string> reason_;
};

namespace device_owner {

// Satisfied: the guarded action goes ahead.
struct Authenticated {
  bool operator==(const Authenticated&) const = default;
};
BOOST_DESCRIBE_STRUCT(Authenticated, (), ())
struct NoDeviceLock {
  bool operator==(const NoDeviceLock&) const = default;
};
BOOST_DESCRIBE_STRUCT(NoDeviceLock, (), ())

// Refused: the guarded action does not go ahead.
struct Cancelled {
  bool operator==(const Cancelled&) const = default;
};
BOOST_DESCRIBE_STRUCT(Cancelled, (), ())
struct Failed {
  bool operator==(const Failed&) const = default;
};
BOOST_DESCRIBE_STRUCT(Failed, (), ())

}  // namespace device_owner

using DeviceOwnerDecision =
    std::variant<device_owner::Authenticated, device_owner::NoDeviceLock, device_owner::Cancelled, device_owner::Failed>;

// True for Authenticated and NoDeviceLock.
bool isSatisfied(const DeviceOwnerDecision& decision);
// True for Cancelled and Failed.
inline bool isRefused(const DeviceOwnerDecision& decision) { return !isSatisfied(decision); }

}  // namespace vorla::model
