// The texts and flags the devices screen shows for each trusted device, at a fixed now and zone.
#include <gtest/gtest.h>

#include "shared/family/devices/trusted_devices.hpp"

namespace vorla::family::trusted_device_texts_test {
namespace {

using namespace std::chrono;

// 2026-06-15 14:30 UTC.
const platform::Instant NOW = platform::Instant(milliseconds(1781533800000));

// Base row for the tests: each changes one or two fields of its own copy, so a difference in the
// text comes from those fields. The listing, signedIn, createdAt and lastSeenAt stay at their
// defaults.
TrustedDevice listed() {
  TrustedDevice device;
  device.deviceId = "00000000-0000-4000-8000-000000000001";
  device.platform = "ios";
  device.deviceModel = "iPhone";
  device.appVersion = "1.4.0";
  device.osVersion = "17.2";
  device.verifiedLabel = "Kitchen";
  return device;
}

TEST(TrustedDeviceTexts, NamesAndRemovability) {
  TrustedDevice unverified;
  unverified.deviceId = "00000000-0000-4000-8000-000000000002";
  unverified.listing = DeviceListing::UNVERIFIED;
  EXPECT_EQ(unverified.shortName(), "Unverified entry");
  EXPECT_EQ(unverified.displayName(), "Unverified entry");
  EXPECT_FALSE(unverified.removable());
  EXPECT_FALSE(unverified.verifiedAppVersion());
  EXPECT_FALSE(unverified.verifiedSystem());
  EXPECT_FALSE(unverified.activityLabel(NOW, platform::TimeZone::utc()));
  EXPECT_EQ(unverified.lastConnectedLabel(), "Not yet");

  TrustedDevice unnamed = listed();
  // Platform and OS version are still set here, yet the display name gets no system part: that
  // part is added only behind a real label. A missing label does not affect removability either.
  unnamed.verifiedLabel.reset();
  EXPECT_EQ(unnamed.shortName(), "Unnamed device");
  EXPECT_EQ(unnamed.displayName(), "Unnamed device");
  EXPECT_TRUE(unnamed.removable());

  const TrustedDevice device = listed();
  EXPECT_EQ(device.verifiedSystem(), "iOS 17.2");
  // The expectation is built from shortName(), so this line fixes only how the system part is
  // joined on, not the short name itself.
  EXPECT_EQ(device.displayName(), device.shortName() + " \u00b7 iOS 17.2");
  EXPECT_EQ(device.verifiedAppVersion(), "1.4.0");
  TrustedDevice noVersion = listed();
  // An empty string and a lone space both count as missing. The system text falls back to the bare
  // platform name with no trailing space, and the app version gives no value.
  noVersion.osVersion = "";
  noVersion.appVersion = " ";
  EXPECT_EQ(noVersion.verifiedSystem(), "iOS");
  EXPECT_FALSE(noVersion.verifiedAppVersion());
  TrustedDevice noPlatform = listed();
  // The OS version is still "17.2", but without a platform it is not shown on its own.
  noPlatform.platform = "";
  EXPECT_EQ(noPlatform.displayName(), noPlatform.shortName());
}

TEST(TrustedDeviceTexts, ActivityLines) {
  struct Case {
    const char* name;
    std::optional<bool> signedIn;
    std::string createdAt;
    std::optional<std::string> lastSeenAt;
    std::optional<std::string> expected;
  };
  // The rows sit on the edges of the rules. From 13:31 to 14:30 is 59 minutes, from 13:30 exactly
  // 60, which is already "today". 23:59 the day before is only 14 hours 31 minutes back but counts
  // by calendar day. Signed out wins over a last-seen time of 30 minutes ago, and an added time at
  // the epoch is treated as none.
  const std::vector<Case> cases{
      {"signed out, added at the epoch", false, "1970-01-01T00:00:00Z", std::nullopt, "Signed out"},
      {"signed out, no added time", false, "", "2026-06-15T14:00:00Z", "Signed out"},
      {"signed out, unreadable added time", false, "yesterday", std::nullopt, "Signed out"},
      {"signed out this year", false, "2026-03-04T10:00:00Z", std::nullopt, "Signed out \u00b7 added Mar 4"},
      {"signed out an earlier year", false, "2024-12-27T10:00:00Z", std::nullopt, "Signed out \u00b7 added Dec 27, 2024"},
      {"59 minutes ago", true, "", "2026-06-15T13:31:00Z", "Active in the last hour"},
      {"60 minutes ago, same day", std::nullopt, "", "2026-06-15T13:30:00Z", "Active today"},
      {"the day before", true, "", "2026-06-14T23:59:00Z", "Active yesterday"},
      {"never seen", true, "", std::nullopt, std::nullopt},
      {"unreadable last seen", true, "", "soon", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrustedDevice device = listed();
    device.signedIn = c.signedIn;
    device.createdAt = c.createdAt;
    device.lastSeenAt = c.lastSeenAt;
    // An expected nullopt means no line at all, which differs from an empty text.
    EXPECT_EQ(device.activityLabel(NOW, platform::TimeZone::utc()), c.expected);
  }
  TrustedDevice device = listed();
  EXPECT_EQ(device.lastConnectedLabel(), "Not yet");
  device.lastSeenAt = "not a time";
  EXPECT_EQ(device.lastConnectedLabel(), "Not yet");
  device.lastSeenAt = "2026-06-15T13:30:00Z";
  // The label takes neither a now nor a zone, so only the change away from "Not yet" is checked,
  // not the wording.
  EXPECT_NE(device.lastConnectedLabel(), "Not yet");
}

}  // namespace
}  // namespace vorla::family::trusted_device_texts_test
