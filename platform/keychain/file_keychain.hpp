#pragma once
// A keychain kept in one file for machines without a Secret Service. The file is mode 0600
// inside a 0700 directory and is replaced whole on every change (temporary file, fsync,
// rename, fsync of the directory), so a crash leaves either the old or the new set of
// items, never a torn file. It does not encrypt at rest: the file system's permissions are
// the only protection. Item values are never logged.

#include <filesystem>
#include <functional>
#include <mutex>

#include "platform/keychain/keychain_backend.hpp"

namespace platform {

class FileKeychain : public KeychainBackend {
 public:
  // Items live in `directory`/keychain.json; the directory is created (0700) when missing.
  explicit FileKeychain(std::filesystem::path directory);

  // "keychain" under the application's data directory (see app_paths.hpp).
  static std::filesystem::path defaultDirectory();

  KeychainStatus add(const KeychainNewItem& item) override;
  KeychainStatus update(const KeychainQuery& query, const Bytes& data) override;
  KeychainStatus copyOne(const KeychainQuery& query, std::optional<Bytes>& out) override;
  KeychainStatus count(const KeychainQuery& query, std::optional<std::size_t>& out) override;
  KeychainStatus remove(const KeychainQuery& query) override;

  const std::filesystem::path& file() const { return file_; }

  // For tests: runs after the temporary file is written and synced, before the rename; a
  // throwing hook stands for a crash at that moment.
  void setBeforeRenameHook(std::function<void()> hook);

 private:
  struct Items;
  KeychainStatus load(Items& items) const;
  KeychainStatus save(const Items& items);
  // Loads, runs `operation(items, changed)` and saves when it changed anything.
  template <class F>
  KeychainStatus change(F operation);

  std::mutex mutex_;
  std::filesystem::path directory_;
  std::filesystem::path file_;
  std::function<void()> beforeRename_;
};

}  // namespace platform
