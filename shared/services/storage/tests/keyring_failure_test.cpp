#include "shared/services/storage/keyring_failure.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/errors.hpp"
#include "platform/keychain/memory_keychain.hpp"
#include "shared/lumar/security/keychain_secure_storage.hpp"
#include "shared/services/storage/platform_storage_preparation.hpp"

namespace vorla::services::keyring_failure_test {
namespace {

using platform::Bytes;
using platform::KeychainCall;
using platform::KeychainQuery;
using platform::KeychainStatus;

Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Every way a keychain storage fails, as the storage itself throws it, tells the keyring's own
// refusal (no keychain service, a locked or refusing collection: only unlocking it helps) from
// a failure that trying again may mend (two writers that did not settle, a set of items that
// changed while it was deleted, data that cannot be decoded); so too beneath other failures and
// behind a storage that could not be prepared.
TEST(KeyringFailure, OnlyAKeychainThatCannotBeUsedReadsAsTheKeyring) {
  struct Row {
    const char* name;
    // Scripts the keychain, then calls the storage, which throws.
    std::function<void(platform::MemoryKeychain&, lumar::KeychainSecureStorage&)> fail;
    bool keyring;
  };
  const auto failing = [](KeychainCall which, KeychainStatus status) {
    return [which, status](KeychainCall call, const KeychainQuery&) -> std::optional<KeychainStatus> {
      if (call == which) return status;
      return std::nullopt;
    };
  };
  const std::vector<Row> rows{
      {"no keychain service", [&](auto& keychain, auto& storage) {
         keychain.setHook(failing(KeychainCall::Add, platform::kKeychainNotAvailable));
         storage.store("k", bytes("v"));
       }, true},
      {"a locked collection refusing a read", [&](auto& keychain, auto& storage) {
         keychain.put("svc", "k", bytes("v"));
         keychain.setHook(failing(KeychainCall::CopyOne, platform::kKeychainIoError));
         storage.retrieve("k");
       }, true},
      {"an existence check refused", [&](auto& keychain, auto& storage) {
         keychain.setHook(failing(KeychainCall::Count, platform::kKeychainNotAvailable));
         storage.exists("k");
       }, true},
      {"writes that never settle", [](auto& keychain, auto& storage) {
         keychain.put("svc", "k", bytes("old"));
         keychain.setHook([&keychain](KeychainCall call, const KeychainQuery&) -> std::optional<KeychainStatus> {
           if (call == KeychainCall::Update) keychain.erase("svc", "k");
           if (call == KeychainCall::Add) keychain.put("svc", "k", bytes("theirs"));
           return std::nullopt;
         });
         storage.store("k", bytes("mine"));
       }, false},
      {"items added while they are deleted", [](auto& keychain, auto& storage) {
         keychain.put("svc", "k", bytes("v"));
         auto removes = std::make_shared<int>(0);
         keychain.setHook([&keychain, removes](KeychainCall call, const KeychainQuery&) -> std::optional<KeychainStatus> {
           if (call == KeychainCall::Remove && ++*removes == 2) keychain.put("svc", "k", bytes("again"));
           return std::nullopt;
         });
         storage.deleteItem("k");
       }, false},
      {"data that cannot be decoded", [&](auto& keychain, auto& storage) {
         keychain.put("svc", "k", bytes("v"));
         keychain.setHook(failing(KeychainCall::CopyOne, platform::kKeychainDecodeError));
         storage.retrieve("k");
       }, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto keychain = std::make_shared<platform::MemoryKeychain>();
    lumar::KeychainSecureStorage storage("svc", lumar::SecureStoragePolicy::STANDARD, false, keychain);
    std::exception_ptr failure;
    try {
      row.fail(*keychain, storage);
    } catch (const lumar::SecureStorageException&) {
      failure = std::current_exception();
    }
    ASSERT_NE(failure, nullptr) << "the storage did not fail";
    EXPECT_EQ(isKeyringFailure(failure), row.keyring);
    EXPECT_EQ(isKeyringFailure(std::make_exception_ptr(platform::Error("layer", failure))), row.keyring) << "beneath";
    EXPECT_EQ(keyringFailureMessage(failure).has_value(), row.keyring);
  }
  // A storage that could not be prepared is the keyring's, whatever stopped it.
  EXPECT_TRUE(isKeyringFailure(std::make_exception_ptr(PlatformStorageUnavailableException(nullptr))));
  EXPECT_FALSE(isKeyringFailure(std::make_exception_ptr(platform::IoError("reset"))));
  EXPECT_FALSE(isKeyringFailure(nullptr));
}

}  // namespace
}  // namespace vorla::services::keyring_failure_test
