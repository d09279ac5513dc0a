/*
 * Turns bundle strings, version codes and JSON into checked versions and compares the installed
 * one with a minimum. Text and JSON numbers are first read into 64 bits and then narrowed by
 * inRange, so the version constructors receive values they accept and bad input comes back as
 * nullopt instead of an exception. The installed version keeps its platform as a variant, by which
 * isBelow picks the part of the minimum to compare.
 */
#include "shared/account/versions/app_versions.hpp"

#include <vector>

#include "platform/core/errors.hpp"
#include "platform/core/values.hpp"

namespace vorla::account {

namespace {

constexpr std::int64_t kInt32Max = 2'147'483'647;

// Checks the range before the cast: 2147483648 gives nullopt rather than a wrapped negative
// number. An empty input passes through, so the number readers can be nested directly inside the
// call.
std::optional<std::int32_t> inRange(std::optional<std::int64_t> value, std::int64_t low, std::int64_t high) {
  if (!value || *value < low || *value > high) return std::nullopt;
  return static_cast<std::int32_t>(*value);
}

// A JSON number literal of plain decimal digits: nlohmann reads those (and only those among
// numbers) as unsigned integers; fractions, exponents and signs read otherwise.
std::optional<std::int64_t> jsonNumber(const platform::Json& value) {
  if (!value.is_number_unsigned()) return std::nullopt;
  auto number = value.get<std::uint64_t>();
  // Ten digits at most, the same limit parseVersionNumber sets for text. It also keeps the cast to
  // a signed type lossless.
  if (number > 9'999'999'999ULL) return std::nullopt;
  return static_cast<std::int64_t>(number);
}

std::optional<IosAppVersion> parseTriple(const platform::Json& value) {
  if (!value.is_array() || value.size() != 3) return std::nullopt;
  auto major = inRange(jsonNumber(value[0]), 1, kInt32Max);
  auto minor = inRange(jsonNumber(value[1]), 0, kInt32Max);
  auto build = inRange(jsonNumber(value[2]), 0, kInt32Max);
  if (!major || !minor || !build) return std::nullopt;
  return IosAppVersion(*major, *minor, *build);
}

std::optional<IosAppVersion> appleVersion(const std::optional<std::string>& shortVersion,
                                          const std::optional<std::string>& bundleVersion) {
  if (!shortVersion) return std::nullopt;
  std::vector<std::string_view> parts;
  std::string_view text = *shortVersion;
  for (;;) {
    auto dot = text.find('.');
    // At the last part dot is npos, and substr then takes the rest. "2.3.9" gives three parts,
    // while "2." gives "2" and an empty part that parseVersionNumber rejects.
    parts.push_back(text.substr(0, dot));
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  if (parts.size() != 2 && parts.size() != 3) return std::nullopt;
  // The third part is checked and then dropped: "2.3.9" with bundle version "57" becomes 2, 3, 57.
  if (parts.size() == 3 && !inRange(parseVersionNumber(parts[2]), 0, kInt32Max)) return std::nullopt;
  auto major = inRange(parseVersionNumber(parts[0]), 1, kInt32Max);
  auto minor = inRange(parseVersionNumber(parts[1]), 0, kInt32Max);
  if (!major || !minor || !bundleVersion) return std::nullopt;
  auto build = inRange(parseVersionNumber(*bundleVersion), 0, kInt32Max);
  if (!build) return std::nullopt;
  return IosAppVersion(*major, *minor, *build);
}

}  // namespace

IosAppVersion::IosAppVersion(std::int32_t major, std::int32_t minor, std::int32_t build)
    : major(major), minor(minor), build(build) {
  if (major < 1 || minor < 0 || build < 0) throw platform::IllegalArgumentError();
}

AndroidAppVersion::AndroidAppVersion(std::int32_t versionCode) : versionCode(versionCode) {
  // The upper bound lies below the int32 maximum, so it needs its own test even though the
  // argument is already 32 bits wide.
  if (versionCode < 1 || versionCode > MAX_VERSION_CODE) throw platform::IllegalArgumentError();
}

std::optional<std::int64_t> parseVersionNumber(std::string_view text) {
  // With at most ten digits the value stays below 10,000,000,000, so the loop can't overflow 64
  // bits. The int32 limit is left to the caller's inRange.
  if (text.empty() || text.size() > 10) return std::nullopt;
  // "0" alone is a number, "02" is not, so each value has exactly one accepted spelling.
  if (text[0] == '0' && text.size() > 1) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Members other than the three looked up are ignored, so a runner may add more without its minimum
// being rejected.
std::optional<RunnerAppMinimum> RunnerAppMinimum::parse(const platform::Json& element) {
  if (!element.is_object()) return std::nullopt;
  auto ios = element.find("ios");
  auto android = element.find("android");
  if (ios == element.end() || android == element.end()) return std::nullopt;
  auto iosVersion = parseTriple(*ios);
  auto code = inRange(jsonNumber(*android), 1, AndroidAppVersion::MAX_VERSION_CODE);
  if (!iosVersion || !code) return std::nullopt;
  std::optional<IosAppVersion> macos;
  if (auto it = element.find("macos"); it != element.end()) {
    macos = parseTriple(*it);
    // An absent "macos" means no macOS minimum, but one that is present and malformed, null
    // included, rejects everything. Otherwise a broken demand would read as no demand.
    if (!macos) return std::nullopt;
  }
  return RunnerAppMinimum{*iosVersion, AndroidAppVersion(*code), macos};
}

InstalledAppVersion InstalledAppVersion::ios(const std::optional<std::string>& shortVersion,
                                             const std::optional<std::string>& bundleVersion) {
  auto version = appleVersion(shortVersion, bundleVersion);
  if (!version) return unreadable();
  return InstalledAppVersion(installed::Ios{*version});
}

InstalledAppVersion InstalledAppVersion::mac(const std::optional<std::string>& shortVersion,
                                             const std::optional<std::string>& bundleVersion) {
  // Keeps the Mac kind even without a version, because isBelow admits a Mac when the minimum names
  // no macOS version, whereas Unreadable is below every minimum.
  return InstalledAppVersion(installed::Mac{appleVersion(shortVersion, bundleVersion)});
}

InstalledAppVersion InstalledAppVersion::android(std::optional<std::int32_t> versionCode) {
  // Tested here so that a bad code yields Unreadable instead of the constructor's exception.
  if (!versionCode || *versionCode < 1 || *versionCode > AndroidAppVersion::MAX_VERSION_CODE) return unreadable();
  return InstalledAppVersion(installed::Android{AndroidAppVersion(*versionCode)});
}

InstalledAppVersion InstalledAppVersion::unreadable() { return InstalledAppVersion(installed::Unreadable{}); }

// Versions compare by major, then minor, then build, and an equal version is not below: 1.4.120 is
// below 1.4.121 but not below 1.4.120.
bool InstalledAppVersion::isBelow(const RunnerAppMinimum& minimum) const {
  if (auto* ios = std::get_if<installed::Ios>(&kind_)) return ios->version < minimum.ios;
  if (auto* android = std::get_if<installed::Android>(&kind_)) return android->version < minimum.android;
  if (auto* mac = std::get_if<installed::Mac>(&kind_)) {
    if (!minimum.macos) return false;
    // A Mac whose version couldn't be read counts as below any macOS minimum.
    return !mac->version || *mac->version < *minimum.macos;
  }
  // What remains is Unreadable, which can't be shown to meet a minimum and so is refused.
  return true;
}

std::string InstalledAppVersion::toText() const { return platform::toText(kind_); }

}  // namespace vorla::account
