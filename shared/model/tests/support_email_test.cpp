/*
 * Checks the parts that make up a support mail: the readable device name, the three environment
 * rows and the percent-encoded mailto URI. The app facts come from a source installed for a scope,
 * so each scenario supplies its own version, system and device. The device name in the environment
 * agrees with the device table tested first. User name, email and text clean-up rules are covered
 * at the end.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>

#include "shared/model/presentation/app_facts.hpp"
#include "shared/model/presentation/device_names.hpp"
#include "shared/model/presentation/support_email.hpp"

namespace vorla::model::support_email_test {
namespace {

// Each row holds the raw model, the platform if known, and the expected name. An unlisted iPhone
// number falls back to its family ("iPhone16,3" gives "iPhone"), while text that does not fit the
// pattern comes back unchanged ("iPhone15,2b"). Model names are case-sensitive, architecture names
// are not. For an architecture the platform decides: "arm64" is an iPhone on iOS, and a Mac with
// no platform or with Linux. Both inputs are trimmed.
TEST(DeviceNamesTest, Table) {
  const std::tuple<const char*, std::optional<std::string>, const char*> cases[] = {
      {"iPhone15,2", std::nullopt, "iPhone 14 Pro"},
      {" iPhone15,2 ", std::nullopt, "iPhone 14 Pro"},
      {"iPhone12,1", std::nullopt, "iPhone 11"},
      {"iPhone19,4", std::nullopt, "iPhone Duo"},
      {"iPhone16,3", std::nullopt, "iPhone"},
      {"iPad13,1", std::nullopt, "iPad"},
      {"iPod9,1", std::nullopt, "iPod touch"},
      {"MacBookPro18,3", std::nullopt, "Mac"},
      {"Mac14,2", std::nullopt, "Mac"},
      {"arm64", "iOS", "iPhone"},
      {"ARM64", std::nullopt, "Mac"},
      {"x86_64", " Android ", "Android device"},
      {"arm64e", "linux", "Mac"},
      {"amd64", "Linux", "Mac"},
      {"iphone15,2", std::nullopt, "iphone15,2"},
      {"iPhone15,2b", std::nullopt, "iPhone15,2b"},
      {"iPhone", std::nullopt, "iPhone"},
      {"Pixel 8", std::nullopt, "Pixel 8"},
      {"PC", "Linux", "PC"},
      {"", std::nullopt, ""},
      {" \t", std::nullopt, ""},
  };
  for (const auto& [raw, platform, expected] : cases) {
    // Adds the raw model to a failure message, since the assertion line is the same for all rows.
    SCOPED_TRACE(raw);
    EXPECT_EQ(DeviceNames::readable(raw, platform), expected);
  }
}

// The identifier does not reveal the model: "iPhone14,7" is an iPhone 14, but "iPhone15,2" is an
// iPhone 14 Pro. An entry lost from the lookup would not fail loudly, it would read as plain
// "iPhone", so each one is spelled out here.
TEST(DeviceNamesTest, EveryModelOfTheTable) {
  const std::pair<const char*, const char*> models[] = {
      {"iPhone12,1", "iPhone 11"},          {"iPhone12,3", "iPhone 11 Pro"},
      {"iPhone12,5", "iPhone 11 Pro Max"},  {"iPhone12,8", "iPhone SE (2nd generation)"},
      {"iPhone13,1", "iPhone 12 mini"},     {"iPhone13,2", "iPhone 12"},
      {"iPhone13,3", "iPhone 12 Pro"},      {"iPhone13,4", "iPhone 12 Pro Max"},
      {"iPhone14,2", "iPhone 13 Pro"},      {"iPhone14,3", "iPhone 13 Pro Max"},
      {"iPhone14,4", "iPhone 13 mini"},     {"iPhone14,5", "iPhone 13"},
      {"iPhone14,6", "iPhone SE (3rd generation)"}, {"iPhone14,7", "iPhone 14"},
      {"iPhone14,8", "iPhone 14 Plus"},     {"iPhone15,2", "iPhone 14 Pro"},
      {"iPhone15,3", "iPhone 14 Pro Max"},  {"iPhone15,4", "iPhone 15"},
      {"iPhone15,5", "iPhone 15 Plus"},     {"iPhone16,1", "iPhone 15 Pro"},
      {"iPhone16,2", "iPhone 15 Pro Max"},  {"iPhone17,1", "iPhone 16 Pro"},
      {"iPhone17,2", "iPhone 16 Pro Max"},  {"iPhone17,3", "iPhone 16"},
      {"iPhone17,4", "iPhone 16 Plus"},     {"iPhone17,5", "iPhone 16e"},
      {"iPhone18,1", "iPhone 17 Pro"},      {"iPhone18,2", "iPhone 17 Pro Max"},
      {"iPhone18,3", "iPhone 17"},          {"iPhone18,4", "iPhone Air"},
      {"iPhone18,5", "iPhone 17e"},         {"iPhone19,2", "iPhone 18 Pro"},
      {"iPhone19,3", "iPhone 18 Pro Max"},  {"iPhone19,4", "iPhone Duo"},
  };
  for (const auto& [raw, name] : models) EXPECT_EQ(DeviceNames::readable(raw), name) << raw;
}

TEST(SupportEmailTest, UriEncodesSubjectAndBody) {
  const std::string address(SUPPORT_EMAIL_ADDRESS);
  EXPECT_NE(address.find('@'), std::string::npos);
  // Even without details the body holds three empty CR LF lines, the "---" separator and a final
  // CR LF.
  EXPECT_EQ(supportEmailUri("Hi there", {}),
            "mailto:" + address + "?subject=Hi%20there&body=%0D%0A%0D%0A%0D%0A---%0D%0A");
  // Letters, digits and "-._~" stay as they are; everything else is encoded byte by byte in UTF-8,
  // so one accented letter becomes %C3%A9. A detail is written as "label: value" plus CR LF, and a
  // CR LF inside the value is kept without being doubled.
  EXPECT_EQ(supportEmailUri("&?=+#/ \u00e9-._~Az09", {{"Note", "a\r\nb: (c)"}}),
            "mailto:" + address + "?subject=%26%3F%3D%2B%23%2F%20%C3%A9-._~Az09" +
                "&body=%0D%0A%0D%0A%0D%0A---%0D%0ANote%3A%20a%0D%0Ab%3A%20%28c%29%0D%0A");
  // One character outside the BMP takes four UTF-8 bytes and so four escapes.
  EXPECT_EQ(percentEncode("\U0001F600"), "%F0%9F%98%80");
}

TEST(SupportEmailTest, EnvironmentIsAppSystemDevice) {
  {
    // The source is a scoped object, hence the extra braces: each scenario ends before the next
    // one installs its facts.
    ScopedAppFactsSource facts([] { return AppFacts{"1.4.2", "312", DeviceInfo{"Linux", "12.4", "PC"}}; });
    EXPECT_EQ(supportEnvironment(),
              (std::vector<SupportDetail>{{"App", "1.4.2 (312)"}, {"System", "Linux 12.4"}, {"Device", "PC"}}));
    EXPECT_EQ(getAppVersionAndBuild(), "1.4.2 (312)");
  }
  {
    // The system version already begins with the system name, so the row reads "iOS 18.1" and not
    // "iOS iOS 18.1". "arm64" becomes "iPhone" because the system name serves as the platform.
    ScopedAppFactsSource facts([] { return AppFacts{"2.0", "7", DeviceInfo{"iOS", "iOS 18.1", "arm64"}}; });
    EXPECT_EQ(supportEnvironment(),
              (std::vector<SupportDetail>{{"App", "2.0 (7)"}, {"System", "iOS 18.1"}, {"Device", "iPhone"}}));
  }
  // With a null source the version falls back to "Unknown (0)" and the environment still has its
  // three rows.
  ScopedAppFactsSource none(nullptr);
  EXPECT_EQ(getAppVersionAndBuild(), "Unknown (0)");
  EXPECT_EQ(supportEnvironment().size(), 3u);
}

// Inner blanks count toward the length: "a b c" has five units. "/" and "%" are refused even when
// the length fits.
TEST(AppValidationUtilitiesTest, NamesBetweenThreeAndThirtyUnits) {
  EXPECT_FALSE(ValidationUtilities::isValidUsername("ab", std::nullopt));
  EXPECT_TRUE(ValidationUtilities::isValidUsername("abc", std::nullopt));
  EXPECT_TRUE(ValidationUtilities::isValidUsername("a b c", std::nullopt));
  EXPECT_TRUE(ValidationUtilities::isValidUsername(std::string(30, 'a'), std::nullopt));
  EXPECT_FALSE(ValidationUtilities::isValidUsername(std::string(31, 'a'), std::nullopt));
  EXPECT_FALSE(ValidationUtilities::isValidUsername("a/bc", std::nullopt));
  EXPECT_FALSE(ValidationUtilities::isValidUsername("ab%c", std::nullopt));
  // The second argument is a name the candidate must differ from. " Sam " equals it after trimming
  // and is refused, although three units would be long enough; "Samuel" merely begins with it and
  // passes.
  EXPECT_FALSE(ValidationUtilities::isValidUsername(" Sam ", std::string("Sam")));
  EXPECT_TRUE(ValidationUtilities::isValidUsername("Samuel", std::string("Sam")));
  EXPECT_TRUE(ValidationUtilities::isValidEmail("someone@example.com"));
  EXPECT_FALSE(ValidationUtilities::isValidEmail("someone"));
  // Line breaks are removed without a blank in their place, so "a" and "b" touch, and the leading
  // blank survives.
  EXPECT_EQ(ValidationUtilities::sanitizeText(" a\nb\r\n"), " ab");
  EXPECT_EQ(ValidationUtilities::sanitizeText("\n\r"), "");
}

}  // namespace
}  // namespace vorla::model::support_email_test
