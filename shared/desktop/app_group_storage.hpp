#pragma once
// Where the shared core's files live on this machine, and the preparation that runs once at
// launch before any of its keychain storages is read. The files live in the app-group
// container the application shares with its extensions ($XDG_DATA_HOME/<group>, else
// ~/.local/share/<group>), under one storage root, "Vorla". The preparation records the
// installation with a marker file that must agree with a device-only keychain item, clears
// credentials a former or copied installation left, and creates the database and models
// folders.

#include <memory>
#include <optional>
#include <string>

#include "shared/lumar/security/secure_storage.hpp"
#include "shared/persistence/store/retired_local_data_cleanup.hpp"
#include "shared/services/storage/platform_storage_preparation.hpp"

namespace vorla::desktop {

// The bundle's "VorlaAppGroupIdentifier", trimmed; computed once per process (a failure is
// not kept). IllegalArgumentError "The Vorla app's Info.plist has no
// VorlaAppGroupIdentifier." when absent, not a text, blank, or holding "$".
std::string macAppGroupId();
std::string platformSettingsSuiteName();
// None without a data base directory, or when the group is not one plain file name.
std::optional<std::string> macAppContainerRootPathOrNull();
// The container + "/Vorla"; IllegalArgumentError "The Vorla app-group container is
// unavailable." without a container.
std::string macAppStoragePath();
std::string macAppDatabasePath(const std::string& name);
std::string macAppModelsPath();
std::string modelStorageDirectory();
// None when any step fails.
std::optional<std::string> modelStorageDirectoryOrNull();
bool fileExistsAtPath(const std::string& path);

// A keychain storage of the data-protection keychain; touches nothing until used.
std::shared_ptr<lumar::ISecureStorage> createPlatformSecureStorage(const std::string& serviceName,
                                                                   lumar::SecureStoragePolicy policy);
// The retired services, each through a STANDARD storage; nothing shared with current ones.
persistence::RetiredSecureStorage retiredSecureStorage();

// The installation facts of one preparation run, in the storage root `directory`.
class MacInstallationState : public services::IInstallationState {
 public:
  explicit MacInstallationState(std::string directory);

  const std::string& directory() const { return directory_; }
  // A new identifier per run: 36 characters, upper-case hexadecimal digits with dashes.
  const std::string& freshIdentifier() const { return freshIdentifier_; }
  const std::string& markerPath() const { return markerPath_; }

  // The database folder exists.
  bool hasExistingData() override;
  // The marker exists.
  bool isInitialized() override;
  // Creates the root (IllegalStateError "Could not create the Vorla app storage
  // directory.") and writes freshIdentifier to the marker atomically (IllegalStateError "Could
  // not record the Vorla installation after preparing credentials.").
  void markInitialized() override;

 private:
  std::string directory_;
  std::string freshIdentifier_;
  std::string markerPath_;
};

// Records this installation in the root `root`, clearing what a former installation left.
void prepareMacInstallation(const std::string& root);

// The launch preparation: storage root, installation, then the database and models folders.
// Blocks until done; every failure is an argument or state error with the texts above, or the
// keychain's own failure.
void preparePlatformStorage();

// Tests: forget the app-group identifier computed so far.
void forgetMacAppGroupIdForTesting();

}  // namespace vorla::desktop
