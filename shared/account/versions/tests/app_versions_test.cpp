/*
 * Checks the version values on their own, without a store or gate: reading them from bundle
 * strings and JSON, comparing them per platform, and the limits of their constructors. Inputs sit
 * mostly on or next to a limit, so a bound moved by one shows up. Reading failures are expected as
 * empty results or Unreadable, while direct construction with bad values is expected to throw.
 */
#include "shared/account/versions/app_versions.hpp"

#include <gtest/gtest.h>

#include "platform/core/errors.hpp"
#include "platform/core/values.hpp"

namespace vorla::account::app_versions_test {
namespace {

TEST(InstalledAppVersion, ReadsAppleBundleStrings) {
  struct Case {
    std::optional<std::string> shortVersion, bundle;
    std::optional<IosAppVersion> expected;
  };
  const IosAppVersion v(2, 3, 57);
  // An empty expected value means unreadable. "2.3" and "2.3.9" give the same version because the
  // third part is dropped, yet "2.3.x" fails because it must still parse. The last two entries sit
  // on either side of the int32 maximum.
  const std::vector<Case> cases = {
      {"2.3", "57", v},        {"2.3.9", "57", v},     {"2", "57", {}},          {"2.3.9.1", "57", {}},
      {"02.3", "57", {}},      {"0.9", "57", {}},      {"2.3", "5.7", {}},       {std::nullopt, "57", {}},
      {"2.3", std::nullopt, {}}, {"2.3.x", "57", {}},  {"2.3", "2147483648", {}}, {"2.3", "2147483647", IosAppVersion(2, 3, 2147483647)},
  };
  for (const auto& c : cases) {
    // Two separately built values must be equal, also when neither holds a version.
    EXPECT_EQ(InstalledAppVersion::mac(c.shortVersion, c.bundle), InstalledAppVersion::mac(c.shortVersion, c.bundle));
    auto mac = InstalledAppVersion::mac(c.shortVersion, c.bundle);
    EXPECT_EQ(std::get<installed::Mac>(mac.kind()).version, c.expected) << c.shortVersion.value_or("null");
    auto ios = InstalledAppVersion::ios(c.shortVersion, c.bundle);
    // The same strings give iOS the Unreadable kind exactly where the Mac has no version.
    EXPECT_EQ(std::holds_alternative<installed::Unreadable>(ios.kind()), !c.expected);
  }
  EXPECT_EQ(InstalledAppVersion::mac("1.4", std::nullopt).toText(), "Mac(version=null)");
  EXPECT_EQ(InstalledAppVersion::mac("1.4", "120").toText(), "Mac(version=IosAppVersion(major=1, minor=4, build=120))");
  EXPECT_EQ(InstalledAppVersion::unreadable().toText(), "Unreadable");
}

TEST(InstalledAppVersion, IsBelowPerPlatform) {
  auto minimum = [](std::optional<IosAppVersion> macos) {
    // Android code 5 is the threshold for the checks with 4 and 5 below.
    return RunnerAppMinimum{IosAppVersion(1, 0, 0), AndroidAppVersion(5), macos};
  };
  auto app = InstalledAppVersion::mac("1.4", "120");
  EXPECT_TRUE(app.isBelow(minimum(IosAppVersion(1, 4, 121))));
  EXPECT_FALSE(app.isBelow(minimum(IosAppVersion(1, 4, 120))));
  EXPECT_FALSE(app.isBelow(minimum(std::nullopt)));
  auto unreadableMac = InstalledAppVersion::mac(std::nullopt, std::nullopt);
  EXPECT_TRUE(unreadableMac.isBelow(minimum(IosAppVersion(1, 0, 0))));
  // An unreadable Mac version matters only once the minimum names a macOS version.
  EXPECT_FALSE(unreadableMac.isBelow(minimum(std::nullopt)));
  EXPECT_TRUE(InstalledAppVersion::android(4).isBelow(minimum(std::nullopt)));
  EXPECT_FALSE(InstalledAppVersion::android(5).isBelow(minimum(std::nullopt)));
  // Code 0 is outside the valid range, so it becomes Unreadable and is refused as such, not by
  // comparing 0 with 5.
  EXPECT_TRUE(InstalledAppVersion::android(0).isBelow(minimum(std::nullopt)));
  EXPECT_TRUE(InstalledAppVersion::unreadable().isBelow(minimum(std::nullopt)));
  // iOS 1.0 with build 0 equals the minimum 1.0.0, and an equal version is admitted.
  EXPECT_FALSE(InstalledAppVersion::ios("1.0", "0").isBelow(minimum(std::nullopt)));
}

TEST(RunnerAppMinimum, ParsesOnlyPlainNumbers) {
  auto parse = [](const char* text) { return RunnerAppMinimum::parse(platform::Json::parse(text)); };
  // The unknown member "x" doesn't make the parse fail.
  EXPECT_EQ(parse(R"({"ios":[1,0,0],"android":1,"x":true})"),
            (RunnerAppMinimum{IosAppVersion(1, 0, 0), AndroidAppVersion(1), std::nullopt}));
  EXPECT_EQ(parse(R"({"ios":[1,0,0],"android":1,"macos":[1,4,121]})")->macos, IosAppVersion(1, 4, 121));
  // Each text breaks one rule: a null macos, quoted numbers, two parts instead of three, a code
  // one above the maximum, a fraction, major 0, a negative build, no ios, and an array in place of
  // the object.
  for (const char* bad : {R"({"ios":[1,0,0],"android":1,"macos":null})", R"({"ios":["1","0","0"],"android":1})",
                          R"({"ios":[1,0],"android":1})", R"({"ios":[1,0,0],"android":2100000001})",
                          R"({"ios":[1.0,0,0],"android":1})", R"({"ios":[0,0,0],"android":1})",
                          R"({"ios":[1,0,-1],"android":1})", R"({"android":1})", "[1]"}) {
    EXPECT_EQ(parse(bad), std::nullopt) << bad;
  }
}

TEST(AppVersionRecords, ConstructorsCheckTheirRules) {
  EXPECT_THROW(IosAppVersion(0, 0, 0), platform::IllegalArgumentError);
  EXPECT_THROW(IosAppVersion(1, -1, 0), platform::IllegalArgumentError);
  EXPECT_THROW(AndroidAppVersion(0), platform::IllegalArgumentError);
  // The maximum plus one still fits in 32 bits, so the constructor sees 2,100,000,001 and not a
  // wrapped value.
  EXPECT_THROW(AndroidAppVersion(AndroidAppVersion::MAX_VERSION_CODE + 1), platform::IllegalArgumentError);
  // A higher major wins even though both later parts are smaller.
  EXPECT_LT(IosAppVersion(1, 9, 9), IosAppVersion(2, 0, 0));
  EXPECT_EQ(platform::toText(AndroidAppVersion(7)), "AndroidAppVersion(versionCode=7)");
}

}  // namespace
}  // namespace vorla::account::app_versions_test
