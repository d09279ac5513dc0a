/*
 * Answers questions about the application from its bundle and about the machine from os-release
 * and sysconf, with a fallback value where a source gives nothing. The platform context and user
 * agent take their texts from lumar instead of the functions here, so their fallbacks can differ.
 * Memory readings come through AppleMemoryBridge, a process-wide object whose readers are set from
 * outside and copied out under its lock before they are called.
 */
#include "shared/desktop/app_facts.hpp"

#include <unistd.h>

#include <fstream>

#include "platform/bundle/bundle_info.hpp"
#include "platform/core/errors.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/lumar/utilities/platform_metadata.hpp"

namespace vorla::desktop {

namespace {

constexpr const char* kPlatform = "Linux";

// Uses the first VERSION_ID line and strips one pair of matching quotes: VERSION_ID="15.6" gives
// 15.6. A file that is missing or has no such line gives an empty text.
std::string versionIdOf(const std::filesystem::path& osRelease) {
  std::ifstream in(osRelease);
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("VERSION_ID=")) continue;
    auto value = platform::trim(line.substr(11));
    // The size check keeps a lone quote from counting as both ends of a pair.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    return value;
  }
  return {};
}

// A leading run of digits, 0 when there is none.
std::int64_t numberAt(const std::string& part) {
  std::int64_t value = 0;
  for (char c : part) {
    // Stopping once the value is above 100,000,000 bounds the result at 1,000,000,009, so a long
    // run of digits cannot overflow.
    if (c < '0' || c > '9' || value > 100'000'000) break;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

std::string getAppVersion() {
  return platform::mainBundle()->text(platform::kBundleShortVersionKey).value_or("Unknown");
}

std::string getAppBuildNumber() { return platform::mainBundle()->text(platform::kBundleVersionKey).value_or("0"); }

// Passes missing texts on as missing, without the "Unknown" and "0" used above.
account::InstalledAppVersion installedAppVersion() {
  auto bundle = platform::mainBundle();
  return account::InstalledAppVersion::mac(bundle->text(platform::kBundleShortVersionKey),
                                           bundle->text(platform::kBundleVersionKey));
}

std::int64_t physicalMemoryBytes() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long pageSize = sysconf(_SC_PAGESIZE);
  // sysconf gives -1 when it cannot tell; callers get 0 for an unknown size.
  if (pages <= 0 || pageSize <= 0) return 0;
  // Widened before the multiplication, which could overflow a 32-bit long. 4,194,304 pages of
  // 4,096 bytes give 17,179,869,184.
  return static_cast<std::int64_t>(pages) * pageSize;
}

std::string formatOsVersion(std::int64_t major, std::int64_t minor, std::int64_t patch) {
  auto text = std::to_string(major) + "." + std::to_string(minor);
  return patch == 0 ? text : text + "." + std::to_string(patch);
}

model::DeviceInfo deviceInfo() { return deviceInfo("/etc/os-release"); }

model::AppFacts modelAppFacts() { return model::AppFacts{getAppVersion(), getAppBuildNumber(), deviceInfo()}; }

model::DeviceInfo deviceInfo(const std::filesystem::path& osRelease) {
  auto versionId = versionIdOf(osRelease);
  std::int64_t parts[3] = {0, 0, 0};
  std::size_t index = 0, start = 0;
  // "15.6.1" fills 15, 6 and 1; "15.6" stops at the missing dot and leaves the last part 0. An
  // empty text skips the loop and ends as "0.0", and a fourth part is ignored.
  while (index < 3 && start <= versionId.size() && !versionId.empty()) {
    auto dot = versionId.find('.', start);
    parts[index++] = numberAt(versionId.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return model::DeviceInfo{kPlatform, formatOsVersion(parts[0], parts[1], parts[2]), "PC"};
}

platform::OrderedMap<std::string, std::string> getPlatformContext() {
  platform::OrderedMap<std::string, std::string> context;
  context.put("platform", lumar::getPlatform());
  context.put("os_version", lumar::getOSVersion());
  context.put("app_version", lumar::getAppVersion());
  context.put("build_number", lumar::getBuildNumber());
  return context;
}

std::string getUserAgent(const std::string& appName) {
  return appName + "/" + lumar::getAppVersion() + " (" + kPlatform + "; " + lumar::getOSVersion() + ")";
}

AppleMemoryBridge& AppleMemoryBridge::shared() {
  static AppleMemoryBridge bridge;
  return bridge;
}

void AppleMemoryBridge::setReadAvailableBytes(std::function<std::optional<std::int64_t>()> read) {
  std::lock_guard lock(mutex_);
  readAvailable_ = std::move(read);
}

void AppleMemoryBridge::setReadFootprintBytes(std::function<std::optional<std::int64_t>()> read) {
  std::lock_guard lock(mutex_);
  readFootprint_ = std::move(read);
}

// Returns a copy, so the reader runs without the lock and may itself call the setters.
std::function<std::optional<std::int64_t>()> AppleMemoryBridge::readAvailableBytes() const {
  std::lock_guard lock(mutex_);
  return readAvailable_;
}

std::function<std::optional<std::int64_t>()> AppleMemoryBridge::readFootprintBytes() const {
  std::lock_guard lock(mutex_);
  return readFootprint_;
}

std::int64_t availableMemoryBytes() {
  auto& bridge = AppleMemoryBridge::shared();
  if (auto read = bridge.readAvailableBytes()) {
    // A reading of 0 is still a reading and is returned; only an empty result falls through to
    // availableBytes, which is 0 until set.
    if (auto value = read()) return *value;
  }
  return bridge.availableBytes.load();
}

// Has no stored number to fall back on, so an unset reader gives nullopt.
std::optional<std::int64_t> memoryFootprintBytes() {
  if (auto read = AppleMemoryBridge::shared().readFootprintBytes()) return read();
  return std::nullopt;
}

platform::Bytes AppleDataBridge::bytes(std::span<const std::uint8_t> data) {
  // Checked before the copy, so an oversized input allocates nothing.
  if (data.size() > 2'147'483'647ULL) throw platform::IllegalArgumentError();
  return platform::Bytes(data.begin(), data.end());
}

platform::Bytes AppleDataBridge::data(const platform::Bytes& bytes) { return platform::Bytes(bytes.begin(), bytes.end()); }

}  // namespace vorla::desktop
