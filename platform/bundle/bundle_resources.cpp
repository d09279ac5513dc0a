#include "platform/bundle/bundle_resources.hpp"

#include <mutex>
#include <string>
#include <system_error>

#include "platform/core/app_paths.hpp"

namespace platform {

namespace {

std::mutex& resourcesOverrideMutex() {
  static std::mutex mutex;
  return mutex;
}

std::optional<std::filesystem::path>& installedOverride() {
  static std::optional<std::filesystem::path> folder;
  return folder;
}

}  // namespace

std::optional<std::filesystem::path> mainBundleResourcesFolder() {
  {
    const std::lock_guard lock(resourcesOverrideMutex());
    if (installedOverride()) return installedOverride();
  }
  const auto folder = executableFolder();
  if (!folder) return std::nullopt;
  return *folder / "Resources";
}

std::optional<std::filesystem::path> mainBundleResource(std::string_view name, std::string_view extension) {
  const auto folder = mainBundleResourcesFolder();
  if (!folder || name.empty() || name.find('/') != std::string_view::npos ||
      extension.find('/') != std::string_view::npos) {
    return std::nullopt;
  }
  std::string file(name);
  if (!extension.empty()) file.append(".").append(extension);
  const auto path = *folder / file;
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  return path;
}

ScopedBundleResourcesOverride::ScopedBundleResourcesOverride(std::filesystem::path folder) {
  const std::lock_guard lock(resourcesOverrideMutex());
  previous_ = installedOverride();
  installedOverride() = std::move(folder);
}

ScopedBundleResourcesOverride::~ScopedBundleResourcesOverride() {
  const std::lock_guard lock(resourcesOverrideMutex());
  installedOverride() = previous_;
}

}  // namespace platform
