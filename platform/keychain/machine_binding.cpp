/*
 * Ties an item to a machine by comparing the id recorded with it to one read afresh from a file.
 * The path of that file is process-wide state behind one mutex; the scoped override swaps it in
 * and later puts the earlier path back.
 */
#include "platform/keychain/machine_binding.hpp"

#include <fstream>
#include <mutex>
#include <utility>
#include "platform/core/process_static.hpp"

namespace platform {

namespace {

std::mutex& fileMutex() {
  static std::mutex mutex;  // trivially destructible: nothing to destroy at exit
  return mutex;
}

std::filesystem::path& fileSlot() {
  static ProcessStatic<std::filesystem::path> path("/etc/machine-id");
  return *path;
}

std::filesystem::path machineIdFile() {
  std::lock_guard lock(fileMutex());
  return fileSlot();
}

}  // namespace

bool isDeviceBound(std::string_view accessible) {
  constexpr std::string_view kSuffix = "ThisDeviceOnly";
  // The size test comes first: for a text shorter than the 14-character suffix the subtraction
  // would wrap and substr would throw.
  return accessible.size() >= kSuffix.size() && accessible.substr(accessible.size() - kSuffix.size()) == kSuffix;
}

std::optional<std::string> currentMachineId() {
  std::ifstream in(machineIdFile());
  if (!in) return std::nullopt;
  std::string line;
  std::getline(in, line);
  const auto first = line.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::nullopt;
  const auto last = line.find_last_not_of(" \t\r\n");
  return line.substr(first, last - first + 1);
}

std::optional<std::string> machineBindingFor(std::string_view accessible) {
  if (!isDeviceBound(accessible)) return std::nullopt;
  return currentMachineId();
}

bool isVisibleHere(const std::optional<std::string>& machine) {
  if (!machine) return true;
  // An absent current id equals no recorded one, so a bound item is hidden while the id file is
  // missing or blank.
  return currentMachineId() == machine;
}

ScopedMachineIdFile::ScopedMachineIdFile(std::filesystem::path file) {
  std::lock_guard lock(fileMutex());
  previous_ = std::exchange(fileSlot(), std::move(file));
}

// Puts back the path found at construction, so nested overrides must end in reverse order of their
// creation.
ScopedMachineIdFile::~ScopedMachineIdFile() {
  std::lock_guard lock(fileMutex());
  fileSlot() = std::move(previous_);
}

}  // namespace platform
