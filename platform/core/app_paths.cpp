/*
 * Works out where the application keeps its files and where its resources may lie. The storage
 * folders are derived on each call from the environment and the application name, so a later
 * change of either changes the answer. The name is shared by the whole process behind a mutex.
 * These functions only compute paths and create no folder.
 */
#include "platform/core/app_paths.hpp"

#include <dlfcn.h>

#include <cctype>
#include <cstdlib>
#include <mutex>
#include "platform/core/process_static.hpp"

namespace platform {
namespace {

std::mutex& nameMutex() {
  static std::mutex mutex;  // trivially destructible: nothing to destroy at exit
  return mutex;
}

// Returns a reference to shared state, so callers hold nameMutex() for as long as they use it.
std::string& nameSlot() {
  static ProcessStatic<std::string> name("app");
  return *name;
}

// "my-app" becomes "MY_APP". The casts matter because the cctype functions are undefined for
// negative char values.
std::string variablePrefix(const std::string& name) {
  std::string prefix;
  for (char c : name) prefix += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : '_';
  return prefix;
}

// An override is returned as it stands, while the XDG and HOME folders get the application name
// appended. A variable set to empty counts as unset, and without any of them the system's
// temporary folder is the base.
std::filesystem::path baseDirectory(const char* overrideSuffix, const char* xdgVariable, const char* homeFallback) {
  const auto name = applicationName();
  const auto overrideVariable = variablePrefix(name) + overrideSuffix;
  if (const char* over = std::getenv(overrideVariable.c_str()); over && *over) return over;
  if (const char* xdg = std::getenv(xdgVariable); xdg && *xdg) return std::filesystem::path(xdg) / name;
  if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / homeFallback / name;
  return std::filesystem::temp_directory_path() / name;
}

}  // namespace

void setApplicationName(std::string name) {
  std::lock_guard lock(nameMutex());
  nameSlot() = std::move(name);
}

// Returns a copy, which stays valid after the lock is released.
std::string applicationName() {
  std::lock_guard lock(nameMutex());
  return nameSlot();
}

std::filesystem::path applicationDataHome() {
  return baseDirectory("_DATA_HOME", "XDG_DATA_HOME", ".local/share");
}

std::filesystem::path applicationConfigHome() {
  return baseDirectory("_CONFIG_HOME", "XDG_CONFIG_HOME", ".config");
}

std::filesystem::path applicationCacheHome() {
  return baseDirectory("_CACHE_HOME", "XDG_CACHE_HOME", ".cache");
}

std::filesystem::path applicationRuntimeHome() {
  const auto name = applicationName();
  const auto overrideVariable = variablePrefix(name) + "_RUNTIME_HOME";
  if (const char* over = std::getenv(overrideVariable.c_str()); over && *over) return over;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) return std::filesystem::path(runtime) / name;
  return applicationCacheHome() / "tmp";
}

std::optional<std::filesystem::path> executableFolder() {
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return exe.parent_path();
}

std::vector<std::filesystem::path> resourceFolderCandidates(const void* code) {
  std::vector<std::filesystem::path> candidates;
  const auto exeFolder = executableFolder();
  // An executable in /opt/x/bin leads to /opt/x/share/<name>.
  if (exeFolder) candidates.push_back(exeFolder->parent_path() / "share" / applicationName());
  Dl_info info{};
  if (dladdr(code, &info) != 0 && info.dli_fname != nullptr) {
    std::error_code error;
    // Resolves symbolic links; if the path does not exist, this candidate is left out. When the
    // code is in the executable itself, its folder can appear twice in the list.
    const auto binary = std::filesystem::canonical(info.dli_fname, error);
    if (!error) candidates.push_back(binary.parent_path());
  }
  if (exeFolder) candidates.push_back(*exeFolder);
  return candidates;
}

std::vector<std::filesystem::path> ResourceFolderSearch::candidates() const {
  {
    // The inner scope drops the lock before the default search, which takes the name mutex and
    // touches the file system.
    std::lock_guard lock(mutex_);
    if (injected_) return *injected_;
  }
  return resourceFolderCandidates(code_);
}

void ResourceFolderSearch::setCandidates(std::vector<std::filesystem::path> candidates) {
  std::lock_guard lock(mutex_);
  // An empty list still counts as set, and then candidates() returns nothing.
  injected_ = std::move(candidates);
}

}  // namespace platform
