#pragma once
// The account's trusted devices as the devices screen shows them: built on this device from
// the verified account list (listed devices), the server's activity report (sign-in state,
// times, and devices the list does not carry, shown as unverified entries) and the labels that
// verify against the list's commitments. The texts are English and fixed.

#include <boost/describe.hpp>

#include <optional>
#include <string>
#include <vector>

#include "platform/core/errors.hpp"
#include "platform/time/clock.hpp"
#include "platform/time/time_zone.hpp"
#include "shared/family/devices/device_labels.hpp"

namespace vorla::family {

enum class DeviceListing { LISTED, UNVERIFIED };
BOOST_DESCRIBE_ENUM(DeviceListing, LISTED, UNVERIFIED)

struct TrustedDevice {
  // Canonical UUID text.
  std::string deviceId;
  // From the verified label's display; empty without one.
  std::string platform;
  std::string deviceModel;
  std::string appVersion;
  std::string osVersion;
  // The server's "last_active_at" and "added_at" ("" when none), as sent.
  std::optional<std::string> lastSeenAt;
  std::string createdAt;
  DeviceListing listing = DeviceListing::LISTED;
  std::optional<std::string> verifiedLabel;
  // The server's "signed_in"; absent when it said nothing, always for unverified entries.
  std::optional<bool> signedIn;

  // Listed, labelled, with a platform: the platform label and the OS version.
  std::optional<std::string> verifiedSystem() const;
  // "Unverified entry", "Unnamed device" or the readable name of the verified label.
  std::string shortName() const;
  // The short name and " · " and the verified system, when there is one.
  std::string displayName() const;
  // "Signed out", "Signed out · added Jan 5" or the activity age; none without a last-seen
  // time. A time that does not read as an ISO-8601 instant counts as none.
  std::optional<std::string> activityLabel(::platform::Instant now, const ::platform::TimeZone& zone) const;
  std::optional<std::string> activityLabel() const;
  // "Not yet" without a readable last-seen time.
  std::string lastConnectedLabel() const;
  bool removable() const { return listing != DeviceListing::UNVERIFIED; }
  std::optional<std::string> verifiedAppVersion() const;
  std::string platformLabel() const { return platformLabelOf(platform); }
  DeviceFormFactor formFactor() const { return deviceFormFactor(platform, deviceModel, verifiedLabel); }

  bool operator==(const TrustedDevice&) const = default;
};
BOOST_DESCRIBE_STRUCT(TrustedDevice, (),
                      (deviceId, platform, deviceModel, appVersion, osVersion, lastSeenAt, createdAt, listing,
                       verifiedLabel, signedIn))

struct DevicesSnapshot {
  // This device's key id.
  std::string currentDeviceId;
  // Listed devices in list order, then unverified entries in the report's order.
  std::vector<TrustedDevice> trustedDevices;
  std::string accountId;

  bool operator==(const DevicesSnapshot&) const = default;
};
BOOST_DESCRIBE_STRUCT(DevicesSnapshot, (), (currentDeviceId, trustedDevices, accountId))

class AccountSetupNotFinishedException : public ::platform::IllegalStateError {
 public:
  AccountSetupNotFinishedException() : IllegalStateError("Account setup not finished") {}
};

}  // namespace vorla::family
