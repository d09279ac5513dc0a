/*
 * Gives tests a secure storage that writes to real files and is gone when the test ends. The
 * fixture makes a fresh temporary folder, puts a file keychain in it and wraps that in a recorder,
 * which notes each key on its way to the inner storage. Reads and deletions pass straight through,
 * so what is left is found by asking the inner storage about the noted keys.
 */
#pragma once
// A file keychain in a temporary folder behind the secure-storage interface, remembering every
// key ever stored so that a test can tell what is left.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/keychain/file_keychain.hpp"
#include "shared/lumar/security/keychain_secure_storage.hpp"

namespace vorla::family::testing {

class KeyRecordingStorage final : public lumar::ISecureStorage {
 public:
  explicit KeyRecordingStorage(std::shared_ptr<lumar::ISecureStorage> inner) : inner_(std::move(inner)) {}
  void clear() override { inner_->clear(); }
  void deleteItem(const std::string& key) override { inner_->deleteItem(key); }
  bool exists(const std::string& key) override { return inner_->exists(key); }
  std::optional<platform::Bytes> retrieve(const std::string& key) override { return inner_->retrieve(key); }
  std::optional<std::string> retrieveString(const std::string& key) override { return inner_->retrieveString(key); }
  void store(const std::string& key, const platform::Bytes& data) override {
    // Noted before the write, so a key is known even if storing it throws; liveKeys asks the inner
    // storage whether it is really there.
    remember(key);
    inner_->store(key, data);
  }
  void storeString(const std::string& key, const std::string& value) override {
    remember(key);
    inner_->storeString(key, value);
  }
  // Keys ever stored that still exist.
  std::set<std::string> liveKeys() {
    std::set<std::string> keys;
    {
      // The set is copied under the lock and the storage is asked after it is released, so slow
      // file access does not hold up other threads that store.
      std::lock_guard lock(mutex_);
      keys = written_;
    }
    std::set<std::string> live;
    for (const auto& key : keys) {
      if (inner_->exists(key)) live.insert(key);
    }
    return live;
  }

 private:
  void remember(const std::string& key) {
    std::lock_guard lock(mutex_);
    written_.insert(key);
  }
  std::shared_ptr<lumar::ISecureStorage> inner_;
  std::mutex mutex_;
  std::set<std::string> written_;
};

class StorageFixture : public ::testing::Test {
 protected:
  StorageFixture() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorla-lists-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, which is why the pattern is a modifiable
    // string and not a literal.
    root_ = ::mkdtemp(pattern.data());
    storage = std::make_shared<KeyRecordingStorage>(std::make_shared<lumar::KeychainSecureStorage>(
        "svc", lumar::SecureStoragePolicy::STANDARD, false, std::make_shared<platform::FileKeychain>(root_ / "kc")));
  }
  // The storage member is still alive here, since members are destroyed after this body; it must
  // not be written to once the folder is gone.
  ~StorageFixture() override { std::filesystem::remove_all(root_); }

  std::filesystem::path root_;
  std::shared_ptr<KeyRecordingStorage> storage;
};

}  // namespace vorla::family::testing
