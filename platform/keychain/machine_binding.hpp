#pragma once
// Items whose accessibility ends in "ThisDeviceOnly" must never follow a copied home folder to
// another machine. Every backend records the machine's id with such an item; on a machine with
// another id the item reads as absent, a new add replaces it and a remove removes it. Where the
// machine has no id the item is recorded unbound and is seen everywhere.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// True when items of `accessible` are bound to the machine that created them.
bool isDeviceBound(std::string_view accessible);

// The machine's id: the first line of /etc/machine-id (or the file a test installed), trimmed;
// absent when the file is missing, unreadable or blank. Read on every call.
std::optional<std::string> currentMachineId();

// The id to record with a new item of `accessible`: the machine's id when the item is bound
// to the device and the machine has one, else absent.
std::optional<std::string> machineBindingFor(std::string_view accessible);

// Whether an item that recorded `machine` is visible on this machine.
bool isVisibleHere(const std::optional<std::string>& machine);

// Reads the machine's id from `file` while it lives (tests); nests, the innermost wins.
class ScopedMachineIdFile {
 public:
  explicit ScopedMachineIdFile(std::filesystem::path file);
  ~ScopedMachineIdFile();
  ScopedMachineIdFile(const ScopedMachineIdFile&) = delete;
  ScopedMachineIdFile& operator=(const ScopedMachineIdFile&) = delete;

 private:
  std::filesystem::path previous_;
};

}  // namespace platform
