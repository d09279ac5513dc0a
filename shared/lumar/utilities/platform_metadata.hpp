#pragma once
// What the shared core tells about the machine and the build: the operating system's version
// text and the application's version and build, for the platform context and the user agent.

#include <filesystem>
#include <optional>
#include <string>

namespace lumar {

// The operating system's human-readable version, read from /etc/os-release on every call.
std::string getOSVersion();
// The same from a given os-release file: PRETTY_NAME, else NAME and VERSION, else "Linux".
std::string getOSVersion(const std::filesystem::path& osRelease);

// The application's version and build as the build system stamped them, or "0.0.0" and "0"
// when it did not. A stamped text is returned as it is, even blank.
std::string getAppVersion();
std::string getBuildNumber();
// The same rule for a given stamped value (absent when missing).
std::string appVersionOr(const std::optional<std::string>& stamped);
std::string buildNumberOr(const std::optional<std::string>& stamped);

}  // namespace lumar
