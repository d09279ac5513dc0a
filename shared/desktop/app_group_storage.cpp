/*
 * Works out where the application keeps its data and prepares that place at start-up. The bundle's
 * group identifier names a folder under the user's data directory, and the database and model
 * paths are built below it without touching the disk. preparePlatformStorage() then settles the
 * installation's identity and credentials before it creates the folders, an order the check for
 * existing data depends on. The identity lives in two places, a marker file and the installation
 * secure store, which recordInstallation() keeps in step.
 */
#include "shared/desktop/app_group_storage.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/bundle/bundle_info.hpp"
#include "platform/core/atomic_file.hpp"
#include "platform/core/errors.hpp"
#include "platform/core/process_static.hpp"
#include "platform/text/case_and_normalization.hpp"
#include "platform/text/utf16.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/desktop/push_preview_keychain.hpp"
#include "shared/lumar/security/keychain_secure_storage.hpp"
#include "shared/model/uuid.hpp"
#include "shared/services/storage/secure_storage_names.hpp"

namespace vorla::desktop {

namespace {

using services::SecureStorageNamespaces;

constexpr const char* kNoGroupText = "The Vorla app's Info.plist has no VorlaAppGroupIdentifier.";
constexpr const char* kNoContainerText = "The Vorla app-group container is unavailable.";
constexpr const char* kDirectoryText = "Could not create the Vorla app storage directory.";
constexpr const char* kRecordText = "Could not record the Vorla installation after preparing credentials.";
constexpr const char* kReadText = "Could not read the installation identifier.";

std::mutex& groupMutex() {
  static std::mutex mutex;  // trivially destructible: nothing to destroy at exit
  return mutex;
}

// Read and written only with groupMutex() held.
std::optional<std::string>& groupSlot() {
  static platform::ProcessStatic<std::optional<std::string>> slot;
  return *slot;
}

// One path component naming a folder of its own: no separator, not "." or "..".
bool isPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// Relative values are passed over: with XDG_DATA_HOME unset or "data" and HOME "/home/user", the
// result is /home/user/.local/share. With neither absolute there is no base.
std::optional<std::filesystem::path> dataBaseDirectory() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') return std::filesystem::path(xdg);
  if (const char* home = std::getenv("HOME"); home && *home == '/') {
    return std::filesystem::path(home) / ".local" / "share";
  }
  return std::nullopt;
}

// Creates `path` and its missing parents with `mode`; an existing folder is left as it is.
bool createDirectories(const std::filesystem::path& path, mode_t mode) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return true;
  // The recursion climbs to the nearest existing folder, then creates downwards. The comparison
  // with the parent ends it at the root, which is its own parent.
  if (path.has_parent_path() && path.parent_path() != path && !createDirectories(path.parent_path(), mode)) {
    return false;
  }
  if (::mkdir(path.c_str(), mode) == 0) return true;
  // Another process may have created the folder since the check above; that counts as success if
  // it is a directory. errno is read first, before another call can change it.
  return errno == EEXIST && std::filesystem::is_directory(path, error);
}

// The database and models folders get the process's default permissions.
void createFolderIfMissing(const std::string& path) {
  if (fileExistsAtPath(path)) return;
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error || !std::filesystem::is_directory(path, error)) throw platform::IllegalStateError(kDirectoryText);
}

std::string databaseFolder(const std::string& root) { return root + "/Databases"; }

// The marker's text, strict UTF-8.
std::string readMarker(const std::string& path) {
  std::error_code error;
  // Rules out a directory, which a stream may open and then fail to read.
  if (!std::filesystem::is_regular_file(path, error)) throw platform::IllegalStateError(kReadText);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw platform::IllegalStateError(kReadText);
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad() || (!in.good() && !in.eof())) throw platform::IllegalStateError(kReadText);
  std::string content = text.str();
  if (!platform::isValidUtf8(content)) throw platform::IllegalStateError(kReadText);
  // An empty marker comes back as an empty text; recordInstallation() rejects it.
  return content;
}

// Stores the identifier of this installation under "installation.id"; when `restored`, first
// checks it against the marker and, on a mismatch, clears the credentials of the former
// installation and records a new identifier instead.
void recordInstallation(MacInstallationState& state, lumar::ISecureStorage& installation, bool restored) {
  // The fresh identifier serves only while there is no marker. Once one exists its text wins, and
  // a blank one is an error, not a reason to change identity.
  std::string identifier = state.freshIdentifier();
  if (state.isInitialized()) {
    identifier = readMarker(state.markerPath());
    if (platform::isBlank(identifier)) throw platform::IllegalStateError();
  }
  if (restored) {
    auto auth = createPlatformSecureStorage(std::string(SecureStorageNamespaces::AUTH),
                                            lumar::SecureStoragePolicy::STANDARD);
    auto localVault = createPlatformSecureStorage(std::string(SecureStorageNamespaces::LOCAL_VAULT),
                                                  lumar::SecureStoragePolicy::DEVICE_ONLY);
    // The fresh identifier passed here is also what markInitialized() writes to the marker, so the
    // store and the marker agree after a change of identity.
    if (services::prepareRestoredInstallation(installation, identifier, state.freshIdentifier(), {auth, localVault},
                                              [&] { state.markInitialized(); })) {
      // The new identifier is already recorded; going on would overwrite it with the one read from
      // the old marker.
      return;
    }
  }
  installation.storeString(services::kInstallationIdKey, identifier);
}

}  // namespace

// The lock is held through the bundle read, so concurrent first callers read it once. Only a good
// value is kept: after a failure the next call reads the bundle again.
std::string macAppGroupId() {
  std::lock_guard lock(groupMutex());
  if (groupSlot()) return *groupSlot();
  std::optional<std::string> value;
  try {
    value = platform::mainBundle()->text(platform::kBundleAppGroupIdentifierKey);
  } catch (const platform::BundleInfoFileError&) {
    // A damaged bundle file holds no group either; its own error would get past the launch gate.
    throw platform::IllegalArgumentError(kNoGroupText, std::current_exception());
  }
  if (!value) throw platform::IllegalArgumentError(kNoGroupText);
  auto group = platform::trim(*value);
  // A value with a "$", such as an unfilled "$(GROUP)", counts as no group.
  if (group.empty() || group.find('$') != std::string::npos) throw platform::IllegalArgumentError(kNoGroupText);
  groupSlot() = group;
  return group;
}

void forgetMacAppGroupIdForTesting() {
  std::lock_guard lock(groupMutex());
  groupSlot().reset();
}

std::string platformSettingsSuiteName() { return macAppGroupId(); }

// Null means that the group is no plain folder name or that there is no base directory. A missing
// group identifier still throws, from macAppGroupId(). The folder itself need not exist.
std::optional<std::string> macAppContainerRootPathOrNull() {
  const auto group = macAppGroupId();
  if (!isPlainFileName(group)) return std::nullopt;
  const auto base = dataBaseDirectory();
  if (!base) return std::nullopt;
  return (*base / group).string();
}

std::string macAppStoragePath() {
  auto container = macAppContainerRootPathOrNull();
  if (!container) throw platform::IllegalArgumentError(kNoContainerText);
  return *container + "/Vorla";
}

// With the container /home/user/.local/share/group, the name "main.db" gives
// /home/user/.local/share/group/Vorla/Databases/main.db.
std::string macAppDatabasePath(const std::string& name) { return databaseFolder(macAppStoragePath()) + "/" + name; }

std::string macAppModelsPath() { return macAppStoragePath() + "/Models"; }

std::string modelStorageDirectory() { return macAppModelsPath(); }

// Turns both failures, no group identifier and no container, into nullopt for callers that can do
// without the folder.
std::optional<std::string> modelStorageDirectoryOrNull() {
  try {
    return macAppModelsPath();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The error_code overload does not throw; a path that cannot be examined counts as missing.
bool fileExistsAtPath(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

// Each call makes a new object, also for a service name used before.
std::shared_ptr<lumar::ISecureStorage> createPlatformSecureStorage(const std::string& serviceName,
                                                                   lumar::SecureStoragePolicy policy) {
  return std::make_shared<lumar::KeychainSecureStorage>(serviceName, policy, true);
}

persistence::RetiredSecureStorage retiredSecureStorage() {
  persistence::RetiredSecureStorage retired;
  for (auto service : SecureStorageNamespaces::RETIRED) {
    retired.namespaces.push_back(createPlatformSecureStorage(std::string(service), lumar::SecureStoragePolicy::STANDARD));
  }
  return retired;
}

// The identifier is made once per object, so repeated uses of it in one start-up agree.
// markerPath_ reads directory_, which must therefore be declared before it in the class.
MacInstallationState::MacInstallationState(std::string directory)
    : directory_(std::move(directory)),
      freshIdentifier_(platform::toUpperCase(model::randomMessageId())),
      markerPath_(directory_ + "/.vorla-installation-v1") {}

// The folder's mere presence counts, whatever is in it.
bool MacInstallationState::hasExistingData() { return fileExistsAtPath(databaseFolder(directory_)); }

bool MacInstallationState::isInitialized() { return fileExistsAtPath(markerPath_); }

// Replaces a marker that is already there with the fresh identifier. Write errors of either kind
// come out as IllegalStateError with the original as cause, so callers have one type to handle.
void MacInstallationState::markInitialized() {
  // Private to this user: others could otherwise list the container's folders.
  if (!createDirectories(directory_, 0700)) throw platform::IllegalStateError(kDirectoryText);
  try {
    platform::writeFileAtomically(markerPath_, freshIdentifier_);
  } catch (const platform::IoError&) {
    throw platform::IllegalStateError(kRecordText, std::current_exception());
  } catch (const std::filesystem::filesystem_error&) {
    throw platform::IllegalStateError(kRecordText, std::current_exception());
  }
}

void prepareMacInstallation(const std::string& root) {
  auto state = std::make_shared<MacInstallationState>(root);
  auto installation = createPlatformSecureStorage(std::string(SecureStorageNamespaces::INSTALLATION),
                                                  lumar::SecureStoragePolicy::DEVICE_ONLY);
  std::vector<std::shared_ptr<lumar::ISecureStorage>> credentials;
  for (auto service : {SecureStorageNamespaces::AUTH, SecureStorageNamespaces::ACCOUNT_VAULT,
                       SecureStorageNamespaces::LOCAL_VAULT, SecureStorageNamespaces::LEGACY_LOCAL_VAULT,
                       SecureStorageNamespaces::ACCOUNT_VAULT_BACKUP, SecureStorageNamespaces::LOCAL_VAULT_BACKUP,
                       SecureStorageNamespaces::BACKUP_AUTHORIZATION, SecureStorageNamespaces::INSTALLATION,
                       SecureStorageNamespaces::SPACE_IDENTITY}) {
    credentials.push_back(createPlatformSecureStorage(std::string(service), lumar::SecureStoragePolicy::STANDARD));
  }
  auto pushPreview = platformPushPreviewSecrets(installation);
  // The callbacks hold references to the locals above; guard is declared after them and so is
  // destroyed first.
  services::InstallationCredentialGuard guard(
      state, std::move(credentials), [&] { recordInstallation(*state, *installation, false); },
      {[&] { pushPreview->forget(); }});
  // The guard's callback records without the restore check. When prepare() returns true, the
  // identifier is compared with the marker first, and credentials may be cleared.
  if (guard.prepare()) recordInstallation(*state, *installation, true);
}

void preparePlatformStorage() {
  const auto root = macAppStoragePath();
  // Must come before the folders are created: hasExistingData() looks for the Databases folder,
  // and a new installation would otherwise seem to have data. If this throws, neither folder is
  // made, so the next start does not mistake the failed one for existing data.
  prepareMacInstallation(root);
  createFolderIfMissing(databaseFolder(root));
  createFolderIfMissing(root + "/Models");
}

}  // namespace vorla::desktop
