#pragma once
// The application's resource folder, "Resources": the mascot's artwork ("Story"), the Figtree
// fonts ("fonts"), the template icons ("icons") and the named colours ("colors.json"). Located once per process as the kit's bundle is: over
// <prefix>/share/<application name>, the folder of the binary holding this code, the
// executable's folder. A missing folder is no error: every lookup is then absent.

#include <filesystem>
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

}  // namespace vorla::app
