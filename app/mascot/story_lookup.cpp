/*
 * Builds the functions that turn an animation's name into a JSON file under "Story", in a given
 * folder or the application's own.
 */
#include "app/mascot/story_lookup.hpp"

namespace vorla::app {
namespace fs = std::filesystem;

StoryLookup storyLookupIn(fs::path resourcesFolder) {
  return [folder = std::move(resourcesFolder)](std::string_view name) { return resourceFile(folder, "Story", name, "json"); };
}

StoryLookup appStoryLookup() {
  return [](std::string_view name) -> std::optional<fs::path> {
    // The folder is asked for at each lookup, not when the function is made; without a folder no
    // name finds a file.
    const auto& folder = appResourcesFolder();
    if (!folder) return std::nullopt;
    return resourceFile(*folder, "Story", name, "json");
  };
}

}  // namespace vorla::app
