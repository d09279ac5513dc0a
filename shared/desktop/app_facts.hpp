#pragma once
// Facts about the running application and this machine: the version texts sent in request
// headers and shown in feedback, the installed version the app-version gate compares, the
// physical memory, the device's description, the platform context and user agent, memory
// readings set by the user interface, and the conversions of the user interface's byte views.
// Read afresh on every call.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "platform/bytes/bytes.hpp"
#include "platform/core/ordered_map.hpp"
#include "shared/account/versions/app_versions.hpp"
#include "shared/model/device_info.hpp"
#include "shared/model/presentation/app_facts.hpp"

namespace vorla::desktop {

// The bundle's short version, or "Unknown" (not the foundation's "0.0.0").
std::string getAppVersion();
// The bundle's version (the build), or "0".
std::string getAppBuildNumber();
account::InstalledAppVersion installedAppVersion();
std::int64_t physicalMemoryBytes();

model::DeviceInfo deviceInfo();
// The same from a given os-release file: VERSION_ID with missing parts 0 ("12" -> "12.0").
model::DeviceInfo deviceInfo(const std::filesystem::path& osRelease);
// "15.0" for 15.0.0, "14.5.1" for 14.5.1.
std::string formatOsVersion(std::int64_t major, std::int64_t minor, std::int64_t patch);

// The facts the model's presentation texts read (the version line, a support mail's
// environment): start-up binds this as the model's source, model::setAppFactsSource(modelAppFacts).
model::AppFacts modelAppFacts();

// "platform", "os_version", "app_version", "build_number" from the foundation.
platform::OrderedMap<std::string, std::string> getPlatformContext();
// appName + "/" + version + " (Linux; " + OS text + ")".
std::string getUserAgent(const std::string& appName);

// Memory readings the user interface may provide; members may be set from any thread.
class AppleMemoryBridge {
 public:
  static AppleMemoryBridge& shared();

  std::atomic<std::int64_t> availableBytes{0};
  void setReadAvailableBytes(std::function<std::optional<std::int64_t>()> read);
  void setReadFootprintBytes(std::function<std::optional<std::int64_t>()> read);
  std::function<std::optional<std::int64_t>()> readAvailableBytes() const;
  std::function<std::optional<std::int64_t>()> readFootprintBytes() const;

 private:
  mutable std::mutex mutex_;
  std::function<std::optional<std::int64_t>()> readAvailable_;
  std::function<std::optional<std::int64_t>()> readFootprint_;
};

// The reader's result when one is set and gives one, else `availableBytes`.
std::int64_t availableMemoryBytes();
std::optional<std::int64_t> memoryFootprintBytes();

// Copies between the user interface's byte views and the shared core's byte arrays; neither
// direction keeps a reference to its input.
struct AppleDataBridge {
  // Throws IllegalArgumentError "Failed requirement." above 2,147,483,647 bytes.
  static platform::Bytes bytes(std::span<const std::uint8_t> data);
  static platform::Bytes data(const platform::Bytes& bytes);
};

}  // namespace vorla::desktop
