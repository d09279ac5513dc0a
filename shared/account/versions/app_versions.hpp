#pragma once
// The application versions the app-version gate compares: the installed version of this app
// and the lowest versions a runner release admits, one per platform.

#include <boost/describe.hpp>

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/json/json.hpp"

namespace vorla::account {

// A version of the Apple applications (iOS and macOS). Ordered by major, minor, build.
struct IosAppVersion {
  // Throws IllegalArgumentError "Failed requirement." unless major >= 1, minor >= 0, build >= 0.
  IosAppVersion(std::int32_t major, std::int32_t minor, std::int32_t build);

  std::int32_t major;
  std::int32_t minor;
  // For an installed application: the bundle version, not a third part of the short version.
  std::int32_t build;

  bool operator==(const IosAppVersion&) const = default;
  auto operator<=>(const IosAppVersion&) const = default;
};
BOOST_DESCRIBE_STRUCT(IosAppVersion, (), (major, minor, build))

struct AndroidAppVersion {
  static constexpr std::int32_t MAX_VERSION_CODE = 2'100'000'000;
  // Throws IllegalArgumentError "Failed requirement." outside 1..MAX_VERSION_CODE.
  explicit AndroidAppVersion(std::int32_t versionCode);

  std::int32_t versionCode;

  bool operator==(const AndroidAppVersion&) const = default;
  auto operator<=>(const AndroidAppVersion&) const = default;
};
BOOST_DESCRIBE_STRUCT(AndroidAppVersion, (), (versionCode))

// The lowest versions a runner release admits.
struct RunnerAppMinimum {
  IosAppVersion ios;
  AndroidAppVersion android;
  std::optional<IosAppVersion> macos;

  bool operator==(const RunnerAppMinimum&) const = default;

  // The runner's "minimum" member: {"ios":[major,minor,build],"android":code,"macos":[...]?}
  // with plain decimal number literals; none for anything else. Never fails.
  static std::optional<RunnerAppMinimum> parse(const platform::Json& element);
};
BOOST_DESCRIBE_STRUCT(RunnerAppMinimum, (), (ios, android, macos))

namespace installed {
struct Ios {
  IosAppVersion version;
  bool operator==(const Ios&) const = default;
};
BOOST_DESCRIBE_STRUCT(Ios, (), (version))
struct Android {
  AndroidAppVersion version;
  bool operator==(const Android&) const = default;
};
BOOST_DESCRIBE_STRUCT(Android, (), (version))
// None when the bundle strings were unreadable.
struct Mac {
  std::optional<IosAppVersion> version;
  bool operator==(const Mac&) const = default;
};
BOOST_DESCRIBE_STRUCT(Mac, (), (version))
struct Unreadable {
  bool operator==(const Unreadable&) const = default;
};
BOOST_DESCRIBE_STRUCT(Unreadable, (), ())
}  // namespace installed

class InstalledAppVersion {
 public:
  using Kind = std::variant<installed::Ios, installed::Android, installed::Mac, installed::Unreadable>;

  // From the short version ("2.3" or "2.3.9"; a third part must parse but is not kept) and
  // the bundle version (the build). Ios gives Unreadable, Mac a Mac without version, when no
  // version can be read.
  static InstalledAppVersion ios(const std::optional<std::string>& shortVersion,
                                 const std::optional<std::string>& bundleVersion);
  static InstalledAppVersion mac(const std::optional<std::string>& shortVersion,
                                 const std::optional<std::string>& bundleVersion);
  static InstalledAppVersion android(std::optional<std::int32_t> versionCode);
  static InstalledAppVersion unreadable();

  bool isBelow(const RunnerAppMinimum& minimum) const;

  const Kind& kind() const { return kind_; }
  std::string toText() const;
  bool operator==(const InstalledAppVersion&) const = default;

 private:
  explicit InstalledAppVersion(Kind kind) : kind_(std::move(kind)) {}
  Kind kind_;
};

// The app-version gate as the runner transport asks it: whether this app is at or above the
// lowest versions a runner release admits.
class IRunnerAppMinimumCheck {
 public:
  virtual ~IRunnerAppMinimumCheck() = default;
  virtual bool admits(const RunnerAppMinimum& minimum) = 0;
};

// "0|[1-9][0-9]{0,9}" read as a number, none otherwise.
std::optional<std::int64_t> parseVersionNumber(std::string_view text);

}  // namespace vorla::account
