#pragma once
// The application's resource folder, "Resources" (the committed artwork under "Story"; more
// folders as screens bring them). Located once per process as the kit's bundle is: over
// <prefix>/share/<application name>, the folder of the binary holding this code, the
// executable's folder. A missing folder is no error: every lookup is then absent.

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace vorla::app {

inline constexpr std::string_view kAppResourcesFolderName = "Resources";

// The file "<folder>/<subdirectory>/<name>.<extension>", when it exists. Only plain names are
// looked up (no separators, no "." or ".."), so a name can never leave the folder.
std::optional<std::filesystem::path> resourceFile(const std::filesystem::path& folder, std::string_view subdirectory,
                                                  std::string_view name, std::string_view extension);

// The process's resource folder, or none.
const std::optional<std::filesystem::path>& appResourcesFolder();

// Tests: the candidates the first appResourcesFolder() searches. Has an effect only before then.
void setAppResourceCandidatesForProcess(std::vector<std::filesystem::path> candidates);

// Where an animation player finds the file of an animation by name ("chat_quib",
// "family_home"): "Story/<name>.json" in the resource folder.
using StoryLookup = std::function<std::optional<std::filesystem::path>(std::string_view name)>;
StoryLookup appStoryLookup();
// The same over a given folder (tests).
StoryLookup storyLookupIn(std::filesystem::path resourcesFolder);

}  // namespace vorla::app
