/*
 * Checks that secure storages made through the shared preparation touch nothing until first used,
 * and that two first uses started together both find the platform prepared. The test points
 * process-wide state at a temporary directory, namely the data directory variable, the machine id
 * file, the bundle info and the default keychain, and undoes this at the end.
 */
#include "shared/services/prepared_secure_storage.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/async/scope.hpp"
#include "platform/bundle/bundle_info.hpp"
#include "platform/keychain/default_keychain.hpp"
#include "platform/keychain/file_keychain.hpp"
#include "platform/keychain/machine_binding.hpp"
#include "shared/desktop/app_group_storage.hpp"
#include "shared/services/storage/secure_storage_names.hpp"

namespace vorla::services::prepared_secure_storage_test {
namespace {

namespace fs = std::filesystem;

TEST(PreparedSecureStorageTest, TheProcessGatePreparesThisPlatformOnFirstUse) {
  std::string pattern = (fs::temp_directory_path() / "vorla-prepared-XXXXXX").string();
  const fs::path tmp = ::mkdtemp(pattern.data());
  // Copied into a string because setenv may invalidate the pointer from getenv. An empty optional
  // records that the variable was not set, so that it is unset again later and not left empty.
  std::optional<std::string> oldDataHome;
  if (const char* old = std::getenv("XDG_DATA_HOME")) oldDataHome = old;
  ::setenv("XDG_DATA_HOME", (tmp / "data").c_str(), 1);
  {
    platform::ScopedMachineIdFile machine(tmp / "machine-id");
    platform::ScopedBundleOverride bundle(
        platform::BundleInfo(platform::OrderedJson{{"VorlaAppGroupIdentifier", "grp"}}));
    // Drops an app group id remembered from before the override, so that "grp" is the one that
    // names the directory checked below.
    desktop::forgetMacAppGroupIdForTesting();
    auto keychain = std::make_shared<platform::FileKeychain>(tmp / "kc");
    platform::setDefaultKeychainBackend(keychain);

    auto auth = createPreparedSecureStorage(std::string(SecureStorageNamespaces::AUTH),
                                            lumar::SecureStoragePolicy::STANDARD);
    auto vault = createPreparedSecureStorage(std::string(SecureStorageNamespaces::LOCAL_VAULT),
                                             lumar::SecureStoragePolicy::DEVICE_ONLY);
    EXPECT_FALSE(platformStoragePreparation()->isPrepared());
    EXPECT_FALSE(fs::exists(tmp / "data"));  // made, not yet used

    auto scope = platform::Scope::create();
    // Both jobs may arrive before preparation has finished. They use the same key in different
    // namespaces, so the vault must find nothing even if "a" has already been stored.
    auto first = scope.async([&] { auth->storeString("k", "a"); });
    auto second = scope.async([&] { return vault->retrieveString("k"); });
    first.await();
    EXPECT_EQ(second.await(), std::nullopt);
    EXPECT_TRUE(platformStoragePreparation()->isPrepared());
    EXPECT_TRUE(fs::exists(tmp / "data" / "grp" / "Vorla" / ".vorla-installation-v1"));
    EXPECT_TRUE(fs::is_directory(tmp / "data" / "grp" / "Vorla" / "Databases"));
    EXPECT_EQ(auth->retrieveString("k"), "a");
    EXPECT_TRUE(platformStoragePreparation()->prepareAtLaunch());

    // The keychain lives in the temporary directory and the group id came from the override, so
    // neither may outlast this test.
    platform::setDefaultKeychainBackend(nullptr);
    desktop::forgetMacAppGroupIdForTesting();
  }
  if (oldDataHome) {
    ::setenv("XDG_DATA_HOME", oldDataHome->c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
  fs::remove_all(tmp);
}

}  // namespace
}  // namespace vorla::services::prepared_secure_storage_test
