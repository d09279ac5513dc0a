#include "platform/core/app_paths.hpp"

#include <cctype>
#include <cstdlib>
#include <mutex>

namespace platform {
namespace {

std::mutex& nameMutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}

std::string& nameSlot() {
  static auto* name = new std::string("app");
  return *name;
}

std::string variablePrefix(const std::string& name) {
  std::string prefix;
  for (char c : name) prefix += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : '_';
  return prefix;
}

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

}  // namespace platform
