#pragma once
// Where an animation player finds the file of an animation by name ("chat_quib",
// "family_home"): "Story/<name>.json" in the application's resource folder.

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "app/resources/app_resources.hpp"

namespace vorla::app {

using StoryLookup = std::function<std::optional<std::filesystem::path>(std::string_view name)>;
StoryLookup appStoryLookup();
// The same over a given folder (tests).
StoryLookup storyLookupIn(std::filesystem::path resourcesFolder);

}  // namespace vorla::app
