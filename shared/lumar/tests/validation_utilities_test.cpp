#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "shared/lumar/utilities/platform_metadata.hpp"
#include "shared/lumar/utilities/validation_utilities.hpp"

namespace lumar::validation_utilities_test {
namespace {

TEST(ValidationUtilities, Email) {
  const std::pair<const char*, bool> cases[] = {
      {"a@b.co", true},
      {"JOHN.DOE-1@MAIL-2.EXAMPLE.COM", true},
      {"x@123.45", true},
      {"a@localhost", false},
      {"a..b@example.com", false},
      {"ab.@example.com", false},
      {" a@example.com", false},
      {"a@example.com\xC2\xA0", false},
      {"a@-example.com", false},
      {"a@example..com", false},
      {"", false},
      {"   ", false},
      {"a@b@c.com", false},
      {"\xC3\xA9@example.com", false},
  };
  for (const auto& [email, valid] : cases) EXPECT_EQ(ValidationUtilities::isValidEmail(email), valid) << email;
}

TEST(ValidationUtilities, TextAndLineBreaks) {
  EXPECT_TRUE(ValidationUtilities::isValidText("  a  "));
  EXPECT_FALSE(ValidationUtilities::isValidText(" \t\xE3\x80\x80 "));
  EXPECT_FALSE(ValidationUtilities::isValidText("a\nb"));
  EXPECT_FALSE(ValidationUtilities::isValidText("a\rb"));
  EXPECT_EQ(ValidationUtilities::sanitizeText("a\r\nb\tc"), "ab\tc");
  EXPECT_TRUE(ValidationUtilities::containsNewlineCharacters("x\r"));
  EXPECT_FALSE(ValidationUtilities::containsNewlineCharacters("x\t\xE2\x80\xA8"));
}

TEST(ValidationUtilities, Username) {
  struct Case {
    std::string name;
    std::optional<std::string> current;
    bool valid;
  };
  const Case cases[] = {
      {"abc", std::nullopt, true},
      {"ab", std::nullopt, false},
      {"a b", std::nullopt, false},
      {"  ab  ", std::nullopt, false},
      {std::string(30, 'a'), std::nullopt, true},
      {std::string(31, 'a'), std::nullopt, false},
      {" " + std::string(29, 'a') + " ", std::nullopt, false},
      {"ab:c", std::nullopt, false},
      {"a%bc", std::nullopt, false},
      {"abc\n", std::nullopt, false},
      {"abc", " abc ", false},
      {"abc", "ABC", true},
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", std::nullopt, true},  // two emoji: four units
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ValidationUtilities::isValidUsername(c.name, c.current), c.valid) << c.name;
  }
}

TEST(VersionChecker, VersionNumbersAndUpdates) {
  EXPECT_EQ(VersionChecker::versionNumber("2.5.1"), 2'050'001);
  EXPECT_EQ(VersionChecker::versionNumber("2.5"), 2'050'000);
  EXPECT_EQ(VersionChecker::versionNumber("1.100.0"), VersionChecker::versionNumber("2.0.0"));
  EXPECT_EQ(VersionChecker::versionNumber("1.x.2.3"), 1'020'003);
  EXPECT_EQ(VersionChecker::versionNumber("+1.-2.3"), 1'000'000 - 20'000 + 3);
  EXPECT_EQ(VersionChecker::versionNumber("3000.0.0"), 3'000'000'000LL);
  EXPECT_EQ(VersionChecker::versionNumber("word"), 0);
  EXPECT_EQ(VersionChecker::versionNumber("99999999999.1"), 1'000'000);  // out of range: dropped, 1 moves up

  struct Case {
    const char* current;
    std::optional<std::string> required;
    bool expected;
  };
  const Case cases[] = {
      {"1.2.3", "1.2.4", true},   {"1.2.4", "1.2.3", false}, {"1.2.3", "1.2.3", false},
      {"1.0.0", "9.9.9", false},  {"1.2.3", std::nullopt, false}, {"1.2.3", " ", false},
      {"word", "1.2.3", false},   {"1.2", "1.2.1", true},   {"2999.0.0", "3000.0.0", true},
      {"3000.0.0", "2999.9.9", false}, {"1.2.3", "word", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VersionChecker::isUpdateRequired(c.current, c.required), c.expected)
        << c.current << " " << c.required.value_or("<absent>");
  }
}

TEST(PlatformMetadata, OsVersionAndStampedValues) {
  const auto dir = std::filesystem::temp_directory_path() / ("os-release-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto write = [&](const std::string& text) {
    std::ofstream(dir / "os-release") << text;
    return getOSVersion(dir / "os-release");
  };
  EXPECT_EQ(write("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
            "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(write("NAME=Arch\nVERSION='rolling'\n"), "Arch rolling");
  EXPECT_EQ(write("# nothing\n"), "Linux");
  EXPECT_EQ(getOSVersion(dir / "missing"), "Linux");
  std::filesystem::remove_all(dir);
  EXPECT_FALSE(getOSVersion().empty());

  // Only a missing stamp falls back; a blank one is returned as it is.
  EXPECT_EQ(appVersionOr(std::nullopt), "0.0.0");
  EXPECT_EQ(appVersionOr(" "), " ");
  EXPECT_EQ(appVersionOr(""), "");
  EXPECT_EQ(appVersionOr("2.1.0"), "2.1.0");
  EXPECT_EQ(buildNumberOr(std::nullopt), "0");
  EXPECT_EQ(buildNumberOr(""), "");
  EXPECT_EQ(buildNumberOr("\t"), "\t");
  EXPECT_EQ(buildNumberOr("417"), "417");
  EXPECT_FALSE(getAppVersion().empty());
  EXPECT_FALSE(getBuildNumber().empty());
}

}  // namespace
}  // namespace lumar::validation_utilities_test
