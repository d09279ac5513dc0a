#pragma once
// Where the application keeps its files, by the XDG base directories. The application names
// itself once at start-up; the name is the folder under each base directory and, upper-cased,
// the prefix of the variables that move them for tests (<NAME>_DATA_HOME, <NAME>_CONFIG_HOME,
// <NAME>_CACHE_HOME, <NAME>_RUNTIME_HOME).

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

void setApplicationName(std::string name);
// "app" until set.
std::string applicationName();

// $<NAME>_DATA_HOME, else $XDG_DATA_HOME/<name>, else ~/.local/share/<name>.
std::filesystem::path applicationDataHome();
// $<NAME>_CONFIG_HOME, else $XDG_CONFIG_HOME/<name>, else ~/.config/<name>.
std::filesystem::path applicationConfigHome();
// $<NAME>_CACHE_HOME, else $XDG_CACHE_HOME/<name>, else ~/.cache/<name>.
std::filesystem::path applicationCacheHome();
// Where short-lived private files go (copies of dropped items, preview copies): never the
// shared /tmp. $<NAME>_RUNTIME_HOME, else $XDG_RUNTIME_DIR/<name>, else the cache home's "tmp".
// Only the path: callers create and check it (private_directory.hpp).
std::filesystem::path applicationRuntimeHome();

// The folder of the running executable; absent when /proc cannot tell.
std::optional<std::filesystem::path> executableFolder();

// Where a library's resource folder may be, in order: <prefix>/share/<application name> beside
// the executable's folder, the folder of the binary holding `code` (the executable for a static
// library, the shared object otherwise), the executable's folder.
std::vector<std::filesystem::path> resourceFolderCandidates(const void* code);

// The candidates one resource folder is looked for in: resourceFolderCandidates(code), unless a
// test set its own before the search. Meant as a static of the library that owns the folder.
class ResourceFolderSearch {
 public:
  explicit ResourceFolderSearch(const void* code) : code_(code) {}
  std::vector<std::filesystem::path> candidates() const;
  void setCandidates(std::vector<std::filesystem::path> candidates);

 private:
  const void* code_;
  mutable std::mutex mutex_;
  std::optional<std::vector<std::filesystem::path>> injected_;
};

}  // namespace platform
