/*
 * Gives each store test its own disposable storage and the means to disturb it. StoreFixture
 * builds the managers over wrappers that forward to the real keychain and platform, while a test
 * uses fileKeychain or the folders directly to arrange and inspect state without being counted or
 * hooked. The hooks run before the real operation, so one that throws leaves the real data as it
 * was.
 */
#pragma once
// A temporary storage root with the real store platform, the file keychain, the real cipher
// and database, and seams that count keychain calls and make a file operation fail.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/errors.hpp"
#include "platform/keychain/file_keychain.hpp"
#include "shared/desktop/store_platform.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/lumar/security/keychain_secure_storage.hpp"
#include "shared/lumar/service/errorreporting/error_reporting_service.hpp"
#include "shared/persistence/store/store_manager.hpp"
#include "shared/lumar/tests/recording_error_reporting.hpp"

namespace vorla::desktop::testing {

namespace fs = std::filesystem;

// Both ids are in lower case with digits and hyphens, a form the manager accepts as a cache id.
inline const std::string kVaultA = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
inline const std::string kVaultB = "1b2c3d4e-5f60-4b7c-9d8e-0f1a2b3c4d5e";

class TempRoot {
 public:
  TempRoot() {
    // mkdtemp replaces the trailing X characters in place, so the pattern has to live in a
    // writable string.
    std::string pattern = (fs::temp_directory_path() / "vorla-store-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempRoot() {
    // The overloads taking an error code report failure without throwing, which matters in a
    // destructor.
    std::error_code error;
    // Owner rights come back first, because a folder that lost them could not be listed or
    // emptied.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(path_, error);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

inline void touch(const fs::path& file, const std::string& content = "x") {
  // An output stream does not create missing folders, so the parents are made first.
  fs::create_directories(file.parent_path());
  // The stream is a temporary and closes at the end of the statement, so the content is written
  // out when the function returns. An existing file is overwritten.
  std::ofstream(file, std::ios::binary) << content;
}

// Forwards to the real storage; counts every call and can fail chosen operations.
class CountingStorage final : public lumar::ISecureStorage {
 public:
  explicit CountingStorage(std::shared_ptr<lumar::ISecureStorage> inner) : inner_(std::move(inner)) {}

  // Atomic because a manager may be used from several threads in one test.
  std::atomic<int> calls{0};
  // Called with the operation's name ("exists", "delete", "clear", "retrieve", "store") and key.
  std::function<void(const std::string&, const std::string&)> beforeCall;

  // The overrides below all pass through here. The count rises before the hook runs, so a call
  // that the hook fails is still counted. The deduced return type lets one helper serve operations
  // with and without a result.
  template <class F>
  auto call(const std::string& operation, const std::string& key, F fn) {
    ++calls;
    if (beforeCall) beforeCall(operation, key);
    return fn();
  }
  void clear() override { call("clear", "", [&] { inner_->clear(); }); }
  void deleteItem(const std::string& key) override { call("delete", key, [&] { inner_->deleteItem(key); }); }
  bool exists(const std::string& key) override { return call("exists", key, [&] { return inner_->exists(key); }); }
  std::optional<platform::Bytes> retrieve(const std::string& key) override {
    return call("retrieve", key, [&] { return inner_->retrieve(key); });
  }
  // Shares the name "retrieve" with the byte version, as storeString shares "store", so a hook can
  // tell them apart by key but not by operation.
  std::optional<std::string> retrieveString(const std::string& key) override {
    return call("retrieve", key, [&] { return inner_->retrieveString(key); });
  }
  void store(const std::string& key, const platform::Bytes& data) override {
    call("store", key, [&] { inner_->store(key, data); });
  }
  void storeString(const std::string& key, const std::string& value) override {
    call("store", key, [&] { inner_->storeString(key, value); });
  }

 private:
  std::shared_ptr<lumar::ISecureStorage> inner_;
};

using RecordingReporter = lumar::testing::RecordingErrorReporting;

// Blob files whose clear can be made to fail.
class HookedBlobFiles final : public persistence::IAttachmentBlobFiles {
 public:
  HookedBlobFiles(std::shared_ptr<persistence::IAttachmentBlobFiles> inner, std::function<void()> beforeClear)
      : inner_(std::move(inner)), beforeClear_(std::move(beforeClear)) {}
  void clear() override {
    // A throw here leaves the files in place, since the real clear comes after it.
    if (beforeClear_) beforeClear_();
    inner_->clear();
  }
  bool exists(const std::string& id) override { return inner_->exists(id); }
  std::optional<platform::Bytes> read(const std::string& id) override { return inner_->read(id); }
  void write(const std::string& id, const platform::Bytes& bytes) override { inner_->write(id, bytes); }

 private:
  std::shared_ptr<persistence::IAttachmentBlobFiles> inner_;
  std::function<void()> beforeClear_;
};

// The real platform, with a hook before the blob files of a vault are cleared.
class HookedPlatform final : public persistence::IStorePlatform {
 public:
  explicit HookedPlatform(std::shared_ptr<MacOSStorePlatform> inner) : inner_(std::move(inner)) {}

  // Looked up when a clear happens, not when the blob files are handed out, so a test can set or
  // replace it after a store has been opened.
  std::function<void(const std::string& vaultId)> beforeClear;
  std::vector<std::string> deletedBundles;

  std::shared_ptr<persistence::IAttachmentBlobFiles> attachmentBlobFiles(const std::string& vaultId) override {
    auto files = inner_->attachmentBlobFiles(vaultId);
    // The callback keeps a plain pointer to this platform, so the platform has to outlive the blob
    // files it returns.
    return std::make_shared<HookedBlobFiles>(files, [this, vaultId] {
      if (beforeClear) beforeClear(vaultId);
    });
  }
  std::vector<std::string> attachmentDirectoryNames() override { return inner_->attachmentDirectoryNames(); }
  std::vector<std::string> databaseFileNames() override { return inner_->databaseFileNames(); }
  void deleteBundle(const std::string& name) override {
    // The name is noted before the deletion, so an attempt that fails is listed as well.
    deletedBundles.push_back(name);
    inner_->deleteBundle(name);
  }
  void deleteRetiredExports() override { inner_->deleteRetiredExports(); }
  std::shared_ptr<persistence::VorlaDatabase> openDatabase(const std::string& name, const std::string& vault) override {
    return inner_->openDatabase(name, vault);
  }

 private:
  std::shared_ptr<MacOSStorePlatform> inner_;
};

class StoreFixture : public ::testing::Test {
 protected:
  // The storage root's folders exist before the store is used (the platform makes none).
  StoreFixture() { fs::create_directories(databases()); }

  // These paths repeat the layout the real platform uses under its root. If the two drift apart,
  // checks that a file is absent would pass for the wrong reason.
  fs::path databases() const { return root.path() / "Storage" / "Databases"; }
  fs::path attachments(const std::string& vault) const {
    return root.path() / "Storage" / "Models" / "attachments" / vault;
  }
  // Each call makes a manager with no open session over the same keychain, platform and reporter,
  // so state left by an earlier manager is found again.
  std::shared_ptr<persistence::StoreManager> newManager() {
    return std::make_shared<persistence::StoreManager>(platform, keychain, crypto, reporter);
  }

  // Members are built in this order and destroyed in reverse, so the folder exists before the
  // others take paths from it and is removed after they are released.
  TempRoot root;
  std::shared_ptr<MacOSStorePlatform> realPlatform =
      std::make_shared<MacOSStorePlatform>(root.path() / "Storage", root.path() / "tmp");
  std::shared_ptr<HookedPlatform> platform = std::make_shared<HookedPlatform>(realPlatform);
  std::shared_ptr<lumar::KeychainSecureStorage> fileKeychain = std::make_shared<lumar::KeychainSecureStorage>(
      "com.vorla.app.local-vault", lumar::SecureStoragePolicy::DEVICE_ONLY, true,
      std::make_shared<platform::FileKeychain>(root.path() / "keychain"));
  // Wraps the keychain above, so entries written through either one are visible through both.
  std::shared_ptr<CountingStorage> keychain = std::make_shared<CountingStorage>(fileKeychain);
  std::shared_ptr<encryption::LibsodiumCryptoBox> crypto = std::make_shared<encryption::LibsodiumCryptoBox>();
  std::shared_ptr<RecordingReporter> reporter = std::make_shared<RecordingReporter>();
};

// An error without a message becomes an empty string, which keeps comparisons plain.
inline std::string messageOf(const std::exception_ptr& error) { return platform::messageOf(error).value_or(""); }

// The message of what `fn` throws, or "no failure".
template <class F>
std::string failureMessageOf(F fn) {
  try {
    fn();
  } catch (...) {
    return messageOf(std::current_exception());
  }
  return "no failure";
}

}  // namespace vorla::desktop::testing
