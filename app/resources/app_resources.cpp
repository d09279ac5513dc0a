/*
 * Finds the application's "Resources" folder once per process and checks single files inside a
 * given folder. The first candidate that contains such a directory wins, and the answer, even
 * none, is kept. File system errors count as "not there".
 */
#include "app/resources/app_resources.hpp"

#include <string>

#include "platform/core/app_paths.hpp"

namespace vorla::app {
namespace fs = std::filesystem;
namespace {

// A NUL is refused along with the separator, because the system's file calls would end the name at
// it.
bool isPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

platform::ResourceFolderSearch& search() {
  // Within its own initialiser `search` means this static object, so the address passed lies in
  // the binary that holds this code.
  static platform::ResourceFolderSearch search(reinterpret_cast<const void*>(&search));
  return search;
}

}  // namespace

std::optional<fs::path> resourceFile(const fs::path& folder, std::string_view subdirectory, std::string_view name,
                                     std::string_view extension) {
  if (!isPlainName(subdirectory) || !isPlainName(name) || !isPlainName(extension)) return std::nullopt;
  fs::path file = folder / std::string(subdirectory) / (std::string(name) + "." + std::string(extension));
  std::error_code error;
  if (!fs::is_regular_file(file, error)) return std::nullopt;
  return file;
}

const std::optional<fs::path>& appResourcesFolder() {
  static const std::optional<fs::path> folder = []() -> std::optional<fs::path> {
    for (const fs::path& candidate : search().candidates()) {
      std::error_code error;
      const fs::path resources = candidate / std::string(kAppResourcesFolderName);
      if (fs::is_directory(resources, error)) return resources;
    }
    return std::nullopt;
  }();
  return folder;
}

void setAppResourceCandidatesForProcess(std::vector<fs::path> candidates) {
  search().setCandidates(std::move(candidates));
}

}  // namespace vorla::app
