#pragma once
// The application bundle's resources: the folder "Resources" beside the executable (the build
// copies the application's fonts, icons, artwork and notices there), or the folder a test
// installs; a resource is looked up by name and extension.

#include <filesystem>
#include <optional>
#include <string_view>

namespace platform {

// The resources folder of the running application (the test override when one is installed);
// none when the executable's folder is unknown.
std::optional<std::filesystem::path> mainBundleResourcesFolder();

// The file `name`.`extension` in that folder when it exists as a regular file, else none.
std::optional<std::filesystem::path> mainBundleResource(std::string_view name, std::string_view extension);

// Replaces the resources folder while it lives (tests); overrides nest, the innermost wins.
class ScopedBundleResourcesOverride {
 public:
  explicit ScopedBundleResourcesOverride(std::filesystem::path folder);
  ~ScopedBundleResourcesOverride();
  ScopedBundleResourcesOverride(const ScopedBundleResourcesOverride&) = delete;
  ScopedBundleResourcesOverride& operator=(const ScopedBundleResourcesOverride&) = delete;

 private:
  std::optional<std::filesystem::path> previous_;
};

}  // namespace platform
