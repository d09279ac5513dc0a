/*
 * Builds the version texts from two sources: an os-release file for the operating system and the
 * main bundle for the application. The os-release lines go into a map first and the choice is made
 * afterwards, so the order of keys in the file does not matter. Nothing is cached between calls.
 */
#include "shared/lumar/utilities/platform_metadata.hpp"

#include <fstream>
#include <map>

#include "platform/bundle/bundle_info.hpp"
#include "platform/text/whitespace.hpp"

namespace lumar {

namespace {

// One os-release value: surrounding quotes removed, backslash escapes resolved.
std::string unquote(std::string value) {
  // Only a matching pair is removed; the size check keeps a lone quote character as text.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  std::string result;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // Skipping the backslash lets the next character through as it is, so a\$b becomes a$b. A
    // backslash at the very end has nothing to escape and stays.
    if (value[i] == '\\' && i + 1 < value.size()) ++i;
    result += value[i];
  }
  return result;
}

}  // namespace

std::string getOSVersion() { return getOSVersion("/etc/os-release"); }

std::string getOSVersion(const std::filesystem::path& osRelease) {
  // A file that cannot be opened ends the loop at once and leaves the map empty, which leads to
  // "Linux".
  std::ifstream in(osRelease);
  std::map<std::string, std::string> values;
  for (std::string line; std::getline(in, line);) {
    const auto equals = line.find('=');
    if (equals == std::string::npos || line.starts_with('#')) continue;
    // The split is at the first equals sign, so a value may contain more of them. A repeated key
    // keeps its last value.
    values[platform::trim(line.substr(0, equals))] = unquote(platform::trim(line.substr(equals + 1)));
  }
  auto valueOf = [&](const std::string& key) -> std::string {
    auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
  };
  if (!platform::isBlank(valueOf("PRETTY_NAME"))) return valueOf("PRETTY_NAME");
  std::string name = valueOf("NAME");
  std::string version = valueOf("VERSION");
  if (!platform::isBlank(name)) return platform::isBlank(version) ? name : name + " " + version;
  return "Linux";
}

std::string appVersionOr(const std::optional<std::string>& stamped) { return stamped.value_or("0.0.0"); }

std::string buildNumberOr(const std::optional<std::string>& stamped) { return stamped.value_or("0"); }

std::string getAppVersion() { return appVersionOr(platform::mainBundle()->text(platform::kBundleShortVersionKey)); }
std::string getBuildNumber() { return buildNumberOr(platform::mainBundle()->text(platform::kBundleVersionKey)); }

std::string getPlatform() { return "Linux"; }

}  // namespace lumar
