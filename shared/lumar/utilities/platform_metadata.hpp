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

// The application's version and build from the bundle's information (the build's stamps or
// the information file), or "0.0.0" and "0" when missing or not a text. A blank value is
// returned as it is.
std::string getAppVersion();
std::string getBuildNumber();
// "Linux" on this platform.
std::string getPlatform();
// The same rule for a given bundle value (absent when missing).
std::string appVersionOr(const std::optional<std::string>& stamped);
std::string buildNumberOr(const std::optional<std::string>& stamped);

}  // namespace lumar
