/*
 * Exercises storage preparation end to end on a temporary data home, with a file keychain that
 * logs its writing calls and a machine id the tests can change. An installation is recorded twice,
 * in a marker file under the group's folder and as an item in the keychain, and
 * preparePlatformStorage() chooses its path by comparing the two. The tests plant one state of
 * that pair, run the preparation and check which credentials, folders and records remain.
 * Environment variables, the default keychain and the bundle are shared by the whole process, so
 * the fixture puts them back after each test.
 */
#include "shared/desktop/app_group_storage.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/bundle/bundle_info.hpp"
#include "platform/core/atomic_file.hpp"
#include "platform/keychain/default_keychain.hpp"
#include "platform/keychain/file_keychain.hpp"
#include "platform/keychain/machine_binding.hpp"
#include "platform/keychain/memory_keychain.hpp"
#include "shared/desktop/push_preview_keychain.hpp"
#include "shared/lumar/security/keychain_secure_storage.hpp"
#include "shared/services/storage/secure_storage_names.hpp"

namespace vorla::desktop::app_group_storage_test {
namespace {

namespace fs = std::filesystem;
using platform::Bytes;
using platform::KeychainQuery;
using platform::KeychainStatus;
using services::SecureStorageNamespaces;

// The file keychain, with a log of the services each writing call touched.
class LoggingKeychain : public platform::KeychainBackend {
 public:
  // Items live in files below the given directory, so storages built one after another over this
  // backend find what earlier ones stored.
  explicit LoggingKeychain(fs::path directory) : inner_(std::move(directory)) {}
  KeychainStatus add(const platform::KeychainNewItem& item) override {
    // Noted before the call is forwarded, so the log holds attempts and not successes: an add that
    // fails because the item exists still appears, followed by the update that replaces it.
    note("add " + item.service);
    return inner_.add(item);
  }
  KeychainStatus update(const KeychainQuery& query, const Bytes& data) override {
    note("update " + query.service);
    return inner_.update(query, data);
  }
  // Reading is not logged. A test can therefore look up items after a preparation and still
  // compare the log with what the preparation itself wrote.
  KeychainStatus copyOne(const KeychainQuery& query, std::optional<Bytes>& out) override {
    return inner_.copyOne(query, out);
  }
  KeychainStatus count(const KeychainQuery& query, std::optional<std::size_t>& out) override {
    return inner_.count(query, out);
  }
  KeychainStatus remove(const KeychainQuery& query) override {
    // Must stay outside the block below: note() takes the same non-recursive mutex, and calling it
    // with the lock held would deadlock.
    note("remove " + query.service);
    {
      std::lock_guard lock(mutex_);
      // Returns before the inner keychain is asked, so a refused removal leaves its items in
      // place. An unset optional equals no string, which is why nothing fails by default.
      if (failRemovalOf_ == query.service) return platform::kKeychainIoError;
    }
    return inner_.remove(query);
  }
  void failRemovalOf(std::optional<std::string> service) {
    std::lock_guard lock(mutex_);
    failRemovalOf_ = std::move(service);
  }
  std::vector<std::string> takeLog() {
    std::lock_guard lock(mutex_);
    // The exchange leaves an empty log behind, so each call yields the entries since the previous
    // one. Some tests call it just to drop what their set-up wrote.
    return std::exchange(log_, {});
  }

 private:
  void note(std::string entry) {
    std::lock_guard lock(mutex_);
    log_.push_back(std::move(entry));
  }
  platform::FileKeychain inner_;
  // Guards log_ and failRemovalOf_; the calls into inner_ run without it.
  std::mutex mutex_;
  std::vector<std::string> log_;
  std::optional<std::string> failRemovalOf_;
};

// The order is part of the expectations: a fresh install must clear the services in this sequence,
// and tests pick entries by index (0 auth, 2 local vault, 4 account vault backup, 7 the
// installation identifier). An entry inserted in the middle shifts those indexes.
const std::vector<std::string> kNine = {
    "ai.vorlaapp.vorla.auth",          "com.vorla.app.account-vault",          "ai.vorlaapp.vorla.local-vault",
    "com.vorla.app.vault",             "com.vorla.app.account-vault-backup",   "ai.vorlaapp.vorla.local-vault-backup",
    "com.vorla.app.backup-authorization", "ai.vorlaapp.vorla.installation", "com.vorla.family.identity"};
constexpr const char* kPushService = "ai.vorlaapp.vorla.push-preview";

// A file that cannot be opened reads as an empty string, so a missing marker shows up as an
// identifier of the wrong length rather than as an exception.
std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The mask drops the file type and special bits: a folder's mode of 040700 becomes 0700. If stat
// fails, the expectation is recorded and the zeroed struct gives 0.
unsigned modeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mode & 0777;
}

// Catches E and types derived from it; another exception leaves the function and fails the test.
// When nothing is thrown, the placeholder text makes the comparison fail visibly.
template <class E, class F>
std::string failureText(F&& fn) {
  try {
    fn();
  } catch (const E& error) {
    return error.what();
  }
  return "<no failure>";
}

class AppGroupStorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters in place, so it needs a mutable buffer
    // and not a literal.
    std::string pattern = (fs::temp_directory_path() / "vorla-appgroup-XXXXXX").string();
    tmp_ = ::mkdtemp(pattern.data());
    // Copied into a string before setenv replaces the value, as the pointer need not stay valid.
    // The optional stays empty if the variable was not set, and TearDown() then unsets it instead
    // of leaving an empty value.
    if (const char* old = std::getenv("XDG_DATA_HOME")) oldDataHome_ = old;
    ::setenv("XDG_DATA_HOME", (tmp_ / "data").c_str(), 1);
    // The id file is written before the override below names it, so a reading through the override
    // finds it there.
    setMachine("machine-a");
    machine_ = std::make_unique<platform::ScopedMachineIdFile>(tmp_ / "machine-id");
    keychain_ = std::make_shared<LoggingKeychain>(tmp_ / "kc");
    // preparePlatformStorage() takes no keychain argument. Registering the same object that
    // storage() uses lets the checks see what the preparation did.
    platform::setDefaultKeychainBackend(keychain_);
    useBundle("grp");
  }
  void TearDown() override {
    // The override ends before the identifier is forgotten, so an identifier read from this test's
    // bundle cannot be carried into the next one.
    bundle_.reset();
    forgetMacAppGroupIdForTesting();
    platform::setDefaultKeychainBackend(nullptr);
    machine_.reset();
    if (oldDataHome_) {
      ::setenv("XDG_DATA_HOME", oldDataHome_->c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
    // With an error code the removal cannot throw, so a failed clean-up does not turn into a test
    // failure.
    std::error_code error;
    fs::remove_all(tmp_, error);
  }

  // Takes JSON and not a string so that tests can supply values of the wrong kind, such as 7 or an
  // array.
  void useBundle(platform::OrderedJson group) {
    // Assigning alone would build the new override before destroying the old one, and the two
    // lifetimes would overlap. Resetting first keeps at most one alive.
    bundle_.reset();
    forgetMacAppGroupIdForTesting();
    bundle_ = std::make_unique<platform::ScopedBundleOverride>(platform::BundleInfo(platform::OrderedJson{
        {"VorlaAppGroupIdentifier", std::move(group)}, {"VorlaSharedKeychainGroup", "shared.group"}}));
  }
  // The temporary stream is destroyed at the end of the statement, so the file is flushed and
  // closed on return. Opening it truncates the previous id.
  void setMachine(const std::string& id) { std::ofstream(tmp_ / "machine-id") << id << "\n"; }

  // Fits the data home and the group "grp" set in SetUp(); a test that changes either has to build
  // its own paths.
  fs::path root() const { return tmp_ / "data" / "grp" / "Vorla"; }
  fs::path marker() const { return root() / ".vorla-installation-v1"; }

  // Builds a new storage object for each use, so a check reads from the keychain and not from the
  // object that stored the value.
  lumar::KeychainSecureStorage storage(const std::string& service,
                                       lumar::SecureStoragePolicy policy = lumar::SecureStoragePolicy::STANDARD) {
    return lumar::KeychainSecureStorage(service, policy, true, keychain_);
  }
  std::optional<std::string> installationId() { return storage(kNine[7]).retrieveString("installation.id"); }
  void plantEverywhere() {
    // The installation service gets a "stale" item here too, besides the identifier planted next.
    for (const auto& service : kNine) storage(service).storeString("stale", "old");
    storage(kNine[7], lumar::SecureStoragePolicy::DEVICE_ONLY).storeString("installation.id", "STALE");
    // Added directly because storage() has no parameter for the access group this item belongs to.
    keychain_->add({kPushService, "push-preview.v1", Bytes(49, 1), "AfterFirstUnlockThisDeviceOnly",
                    std::string("shared.group")});
    // An item of a service outside the list. It must outlive a fresh install, which shows that the
    // clearing goes by service and does not empty the keychain.
    storage("unrelated").storeString("keep", "me");
    keychain_->takeLog();
  }
  bool pushItemPresent() {
    std::optional<Bytes> out;
    // Only the status counts; the data is dropped. A status other than success, an input/output
    // error included, reads as absent.
    return keychain_->copyOne({kPushService, std::string("push-preview.v1"), true, std::string("shared.group")},
                              out) == platform::kKeychainSuccess;
  }

  fs::path tmp_;
  std::optional<std::string> oldDataHome_;
  std::unique_ptr<platform::ScopedMachineIdFile> machine_;
  std::unique_ptr<platform::ScopedBundleOverride> bundle_;
  std::shared_ptr<LoggingKeychain> keychain_;
};

// Checks the form alone: 36 characters in groups of 8, 4, 4, 4 and 12, which puts the hyphens at
// 8, 13, 18 and 23. Hex digits must be upper case, and the planted "STALE" fails on its length.
bool isFreshIdentifier(const std::string& text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

TEST_F(AppGroupStorageTest, PathsFollowTheGroupAndTheDataHome) {
  EXPECT_EQ(macAppGroupId(), "grp");
  EXPECT_EQ(platformSettingsSuiteName(), "grp");
  EXPECT_EQ(macAppContainerRootPathOrNull(), (tmp_ / "data" / "grp").string());
  EXPECT_EQ(macAppStoragePath(), root().string());
  EXPECT_EQ(macAppDatabasePath("a.db"), (root() / "Databases" / "a.db").string());
  EXPECT_EQ(macAppModelsPath(), (root() / "Models").string());
  EXPECT_EQ(modelStorageDirectoryOrNull(), (root() / "Models").string());
  EXPECT_FALSE(fs::exists(tmp_ / "data"));  // the path operations create nothing

  // The factory returns a base type; the cast shows which storage stands behind it and gives
  // access to its policy.
  auto created = std::dynamic_pointer_cast<lumar::KeychainSecureStorage>(
      createPlatformSecureStorage("svc", lumar::SecureStoragePolicy::DEVICE_ONLY));
  ASSERT_TRUE(created);
  EXPECT_TRUE(created->useDataProtectionKeychain());
  EXPECT_EQ(created->policy(), lumar::SecureStoragePolicy::DEVICE_ONLY);
  auto retired = retiredSecureStorage();
  // An ASSERT and not an EXPECT, because the loop below indexes six entries and a shorter list
  // would be read past its end.
  ASSERT_EQ(retired.namespaces.size(), 6u);
  EXPECT_TRUE(retired.sharedWithCurrent.empty());
  for (std::size_t i = 0; i < 6; ++i) {
    auto keychainStorage = std::dynamic_pointer_cast<lumar::KeychainSecureStorage>(retired.namespaces[i]);
    ASSERT_TRUE(keychainStorage);
    EXPECT_EQ(keychainStorage->service(), SecureStorageNamespaces::RETIRED[i]);
    EXPECT_EQ(keychainStorage->policy(), lumar::SecureStoragePolicy::STANDARD);
  }
  // Building storages must not add, update or remove anything in the keychain.
  EXPECT_TRUE(keychain_->takeLog().empty());

  // Without a base directory there is no container.
  ::unsetenv("XDG_DATA_HOME");
  // Copied before HOME is overwritten, since the pointer from getenv may not survive setenv.
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("HOME", "relative", 1);
  // A relative HOME counts as no base directory, while an absolute one gets ".local/share" and the
  // group appended.
  EXPECT_EQ(macAppContainerRootPathOrNull(), std::nullopt);
  ::setenv("HOME", "/h", 1);
  EXPECT_EQ(macAppContainerRootPathOrNull(), "/h/.local/share/grp");
  ::setenv("HOME", home.c_str(), 1);
}

TEST_F(AppGroupStorageTest, TheGroupIdentifierIsTrimmedAndChecked) {
  useBundle(" g\t");
  EXPECT_EQ(macAppGroupId(), "g");
  // Asked twice so that a repeated use is covered as well as the first reading.
  EXPECT_EQ(macAppGroupId(), "g");
  // An unexpanded build variable, a number, an empty text, blanks alone and an array must all end
  // in the same message as a missing entry.
  for (const auto& bad : {platform::OrderedJson("$(APP_GROUP)"), platform::OrderedJson(7), platform::OrderedJson(""),
                          platform::OrderedJson("  "), platform::OrderedJson::array()}) {
    useBundle(bad);
    EXPECT_EQ(failureText<platform::IllegalArgumentError>([] { macAppGroupId(); }),
              "The Vorla app's Info.plist has no VorlaAppGroupIdentifier.")
        << bad.dump();
    // The two forms part here: the OrNull function turns the missing identifier into an empty
    // result, while the preparation lets the exception out.
    EXPECT_EQ(modelStorageDirectoryOrNull(), std::nullopt);
    EXPECT_THROW(preparePlatformStorage(), platform::IllegalArgumentError);
  }
  // A failure is not kept: the next use reads the bundle again.
  useBundle("$");
  EXPECT_THROW(macAppGroupId(), platform::IllegalArgumentError);
  // The override is swapped by hand because useBundle() also forgets the identifier, which would
  // hide a failure that had been kept.
  bundle_.reset();
  bundle_ = std::make_unique<platform::ScopedBundleOverride>(
      platform::BundleInfo(platform::OrderedJson{{"VorlaAppGroupIdentifier", "later"}}));
  EXPECT_EQ(macAppGroupId(), "later");

  // Accepted as identifiers but not usable as a single folder name: "a/b" would nest and the dots
  // would point elsewhere. The message is therefore the one about the container, not the one about
  // Info.plist.
  for (const std::string notAName : {"a/b", "..", "."}) {
    useBundle(notAName);
    EXPECT_EQ(macAppContainerRootPathOrNull(), std::nullopt);
    EXPECT_EQ(failureText<platform::IllegalArgumentError>([] { modelStorageDirectory(); }),
              "The Vorla app-group container is unavailable.");
    EXPECT_EQ(modelStorageDirectoryOrNull(), std::nullopt);
  }
  EXPECT_FALSE(fs::exists(tmp_ / "data"));
  EXPECT_TRUE(keychain_->takeLog().empty());
}

TEST_F(AppGroupStorageTest, FreshInstallClearsEveryCredentialThenRecords) {
  plantEverywhere();
  preparePlatformStorage();

  for (const auto& service : kNine) EXPECT_FALSE(storage(service).exists("stale")) << service;
  EXPECT_FALSE(pushItemPresent());
  EXPECT_EQ(storage("unrelated").retrieveString("keep"), "me");
  const auto identifier = readFile(marker());
  EXPECT_TRUE(isFreshIdentifier(identifier)) << identifier;
  // Both records must hold the same identifier, or the next launch would be taken for a restored
  // installation.
  EXPECT_EQ(installationId(), identifier);
  EXPECT_TRUE(fs::is_directory(root() / "Databases"));
  EXPECT_TRUE(fs::is_directory(root() / "Models"));
  EXPECT_EQ(modeOf(root()), 0700u);
  EXPECT_EQ(modeOf(root().parent_path()), 0700u);

  // The nine in order, then the push-preview item, then the record.
  std::vector<std::string> removes;
  for (const auto& entry : keychain_->takeLog()) {
    // Neighbouring repeats are folded because one service may take several removal calls: "remove
    // a, remove a, remove b" becomes two entries. rfind from position 0 matches only at the start
    // of the entry, so adds and updates are skipped.
    if (entry.rfind("remove ", 0) == 0 && (removes.empty() || removes.back() != entry)) removes.push_back(entry);
  }
  std::vector<std::string> expected;
  for (const auto& service : kNine) expected.push_back("remove " + service);
  expected.push_back(std::string("remove ") + kPushService);
  EXPECT_EQ(removes, expected);
}

TEST_F(AppGroupStorageTest, AFailedFreshInstallLeavesNoFoldersAndClearsAgainNextTime) {
  plantEverywhere();
  // The fifth service refuses removal, which splits the list into four services cleared before it
  // and five that are not reached or not removed.
  keychain_->failRemovalOf(kNine[4]);
  services::PlatformStoragePreparation gate(preparePlatformStorage);
  EXPECT_FALSE(gate.prepareAtLaunch());  // a keychain failure is absorbed at launch
  // Called without the gate, the same failure reaches the caller. This is also a second failed
  // attempt, and it must leave the same state as the first.
  EXPECT_THROW(preparePlatformStorage(), lumar::SecureStorageException);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_FALSE(storage(kNine[i]).exists("stale")) << kNine[i];
  // Clearing stops at the first failure, so the services from index 4 on and the push-preview
  // item, which comes last, are untouched.
  for (std::size_t i = 4; i < kNine.size(); ++i) EXPECT_TRUE(storage(kNine[i]).exists("stale")) << kNine[i];
  EXPECT_TRUE(pushItemPresent());
  // Marker and folders come only after all clearing has succeeded. A Databases folder without a
  // marker would be taken for older data, and the credentials left over would be kept.
  EXPECT_FALSE(fs::exists(marker()));
  EXPECT_FALSE(fs::exists(root() / "Databases"));  // so the next launch is a fresh install again
  EXPECT_FALSE(fs::exists(root() / "Models"));

  keychain_->failRemovalOf(std::nullopt);
  // A failed attempt does not settle the gate: the same object runs the preparation again.
  EXPECT_TRUE(gate.prepareAtLaunch());
  for (const auto& service : kNine) EXPECT_FALSE(storage(service).exists("stale")) << service;
  EXPECT_FALSE(pushItemPresent());
  EXPECT_EQ(installationId(), readFile(marker()));
  EXPECT_TRUE(fs::is_directory(root() / "Databases"));
}

TEST_F(AppGroupStorageTest, DataFromBeforeTheMarkerIsKept) {
  plantEverywhere();
  // The folder without a marker is what sets this case apart from a fresh install.
  fs::create_directories(root() / "Databases");
  preparePlatformStorage();
  for (const auto& service : kNine) {
    // The installation service is left out because its identifier is replaced in this case; the
    // end of the test compares it with the new marker.
    if (service != kNine[7]) EXPECT_EQ(storage(service).retrieveString("stale"), "old") << service;
  }
  EXPECT_TRUE(pushItemPresent());
  const auto identifier = readFile(marker());
  EXPECT_TRUE(isFreshIdentifier(identifier));
  EXPECT_EQ(installationId(), identifier);
}

TEST_F(AppGroupStorageTest, AgreeingMarkerIsANormalLaunch) {
  preparePlatformStorage();
  const auto identifier = readFile(marker());
  storage(kNine[0]).storeString("token", "t");
  struct stat before {};
  ASSERT_EQ(::stat(marker().c_str(), &before), 0);
  // Drops the first launch and the token from the log, leaving the second launch alone for the
  // comparison below.
  keychain_->takeLog();

  preparePlatformStorage();
  struct stat after {};
  ASSERT_EQ(::stat(marker().c_str(), &after), 0);
  // An atomic rewrite puts a new file in the old one's place, so an unchanged inode shows that the
  // marker was not written even with equal content.
  EXPECT_EQ(before.st_ino, after.st_ino);  // not rewritten
  EXPECT_EQ(readFile(marker()), identifier);
  EXPECT_EQ(installationId(), identifier);
  EXPECT_EQ(storage(kNine[0]).retrieveString("token"), "t");
  EXPECT_EQ(keychain_->takeLog(),
            (std::vector<std::string>{"add " + kNine[7], "update " + kNine[7]}));  // stored again
}

TEST_F(AppGroupStorageTest, DisagreeingMarkerIsARestoredInstallation) {
  preparePlatformStorage();
  const auto first = readFile(marker());
  for (const auto& service : kNine) storage(service).storeString("k", "v");
  // Well formed but different from the identifier in the keychain, as when files come back without
  // the matching keychain item.
  platform::writeFileAtomically(marker(), "11111111-2222-3333-4444-555555555555");

  preparePlatformStorage();
  const auto second = readFile(marker());
  EXPECT_TRUE(isFreshIdentifier(second));
  EXPECT_NE(second, first);
  EXPECT_EQ(installationId(), second);
  EXPECT_FALSE(storage(kNine[0]).exists("k"));  // auth
  EXPECT_FALSE(storage(kNine[2]).exists("k"));  // local vault
  // Only auth and the local vault are cleared after a restore. Index 7 is missing from the list
  // because it holds the new identifier.
  for (std::size_t i : {1, 3, 4, 5, 6, 8}) EXPECT_TRUE(storage(kNine[i]).exists("k")) << kNine[i];
}

TEST_F(AppGroupStorageTest, ACopyOnAnotherMachineIsARestoredInstallation) {
  preparePlatformStorage();
  const auto first = readFile(marker());
  storage(kNine[0]).storeString("k", "v");
  storage(kNine[2], lumar::SecureStoragePolicy::DEVICE_ONLY).storeString("vault", "v");
  storage(kNine[4]).storeString("k", "v");

  // Just the machine id changes; the data home and the keychain files stay, as in a copied home
  // folder.
  setMachine("machine-b");
  EXPECT_EQ(installationId(), std::nullopt);  // the device-only item stayed behind
  preparePlatformStorage();
  const auto second = readFile(marker());
  EXPECT_NE(second, first);
  EXPECT_EQ(installationId(), second);
  EXPECT_FALSE(storage(kNine[0]).exists("k"));
  // Stored under the standard policy, so the item can still be read on the second machine, and a
  // restore does not clear this service.
  EXPECT_TRUE(storage(kNine[4]).exists("k"));
  // Back on the first machine, its old device-only item was replaced.
  setMachine("machine-a");
  // The second preparation stored its identifier on machine-b, so the item is out of reach here
  // again.
  EXPECT_EQ(installationId(), std::nullopt);
}

TEST_F(AppGroupStorageTest, MarkerFailuresChangeNothing) {
  preparePlatformStorage();
  const auto identifier = readFile(marker());
  struct Case {
    std::string content;
    std::string text;
  };
  // Contents without a visible character fail a check, while a byte that is not valid UTF-8 fails
  // the reading, hence the different text.
  for (const auto& c : std::vector<Case>{{"\n", "Check failed."},
                                         {"", "Check failed."},
                                         {" \t", "Check failed."},
                                         {std::string("A\xFF"), "Could not read the installation identifier."}}) {
    platform::writeFileAtomically(marker(), c.content);
    keychain_->takeLog();
    // The failure must come before any write: marker, keychain identifier and log are all compared
    // with their state before the call.
    EXPECT_EQ(failureText<platform::IllegalStateError>([] { preparePlatformStorage(); }), c.text);
    EXPECT_EQ(readFile(marker()), c.content);
    EXPECT_EQ(installationId(), identifier);
    EXPECT_TRUE(keychain_->takeLog().empty());
  }
  // Compared untrimmed: an identifier with a line end is another identifier.
  platform::writeFileAtomically(marker(), identifier + "\n");
  preparePlatformStorage();
  EXPECT_NE(readFile(marker()), identifier + "\n");
  EXPECT_EQ(installationId(), readFile(marker()));

  // The file has to go first, as a folder cannot be created at a path that is taken.
  fs::remove(marker());
  fs::create_directory(marker());
  EXPECT_EQ(failureText<platform::IllegalStateError>([] { preparePlatformStorage(); }),
            "Could not read the installation identifier.");
}

TEST_F(AppGroupStorageTest, FolderAndMarkerFailuresUseTheirTexts) {
  // The data home is a file: nothing can be created under it.
  std::ofstream(tmp_ / "file") << "x";
  ::setenv("XDG_DATA_HOME", (tmp_ / "file").c_str(), 1);
  EXPECT_EQ(failureText<platform::IllegalStateError>([] { preparePlatformStorage(); }),
            "Could not create the Vorla app storage directory.");
  // The failed attempt must not have replaced or changed the file standing in its way.
  EXPECT_EQ(readFile(tmp_ / "file"), "x");
  ::setenv("XDG_DATA_HOME", (tmp_ / "data").c_str(), 1);

  // A marker that cannot be written: its place is taken by a folder that is not empty.
  MacInstallationState state(root().string());
  fs::create_directories(marker() / "inside");
  // Called on the state directly because preparePlatformStorage() would fail earlier, when it
  // tries to read this folder as a marker, and with another text.
  EXPECT_EQ(failureText<platform::IllegalStateError>([&] { state.markInitialized(); }),
            "Could not record the Vorla installation after preparing credentials.");
  EXPECT_TRUE(fs::is_directory(marker() / "inside"));
}

TEST_F(AppGroupStorageTest, TheGateRunsTheRealPreparation) {
  services::PlatformStoragePreparation preparation(preparePlatformStorage);
  // The empty deleter lets the shared pointer borrow the gate on the stack. It is declared after
  // the gate, so it is destroyed before it.
  auto prepared = std::make_shared<services::PreparedSecureStorage>(
      createPlatformSecureStorage(std::string(SecureStorageNamespaces::AUTH), lumar::SecureStoragePolicy::STANDARD),
      std::shared_ptr<services::PlatformStoragePreparation>(&preparation, [](auto*) {}));
  // The first use triggers the preparation. It has to finish before the value is stored, since a
  // fresh install clears the auth service and would take "k" with it.
  prepared->storeString("k", "v");
  EXPECT_TRUE(preparation.isPrepared());
  EXPECT_TRUE(fs::exists(marker()));
  EXPECT_EQ(prepared->retrieveString("k"), "v");
}

// Runs in a copy of this program beside an unreadable bundle file (see the test below): the
// bundle is read once per process, so the damaged file cannot be shown to this one.
TEST(AppGroupStorageBrokenBundleTest, ChildReadsNoGroupFromADamagedBundleFile) {
  // In an ordinary run the variable is missing and the test skips itself; the copy started below
  // has it set.
  if (!std::getenv("VORLA_TEST_DAMAGED_BUNDLE")) GTEST_SKIP() << "run by DamagedBundleFileIsNoGroup";
  EXPECT_EQ(failureText<platform::IllegalArgumentError>([] { macAppGroupId(); }),
            "The Vorla app's Info.plist has no VorlaAppGroupIdentifier.");
  // At launch the gate absorbs it instead of letting it end start-up.
  services::PlatformStoragePreparation gate(preparePlatformStorage);
  EXPECT_FALSE(gate.prepareAtLaunch());
  // Memory keychains keep this part off the real default keychain, as no fixture has replaced it
  // here.
  auto storage = std::make_shared<lumar::KeychainSecureStorage>("fallback", lumar::SecureStoragePolicy::STANDARD,
                                                                true, std::make_shared<platform::MemoryKeychain>());
  // Without a group identifier the push-preview secrets fall back to the given secure storage.
  EXPECT_TRUE(std::dynamic_pointer_cast<services::SecureStoragePushPreviewSecrets>(
      platformPushPreviewSecrets(storage, std::make_shared<platform::MemoryKeychain>())));
}

TEST(AppGroupStorageBrokenBundleTest, DamagedBundleFileIsNoGroup) {
  std::error_code error;
  // On Linux this link names the running program, wherever it was started from.
  const auto self = fs::read_symlink("/proc/self/exe", error);
  ASSERT_FALSE(error);
  std::string pattern = (fs::temp_directory_path() / "vorla-bundle-XXXXXX").string();
  const fs::path folder = ::mkdtemp(pattern.data());
  const auto copy = folder / self.filename();
  // A hard link costs no copying but fails across file systems, so a real copy follows. A symbolic
  // link would not do: the child's own path would resolve back to the folder without the damaged
  // file.
  fs::create_hard_link(self, copy, error);
  if (error) fs::copy_file(self, copy, error);
  ASSERT_FALSE(error) << error.message();
  std::ofstream(folder / "Info.json") << "{ not json";
  // The filter names the child test alone, so the copy does not start further copies. A skipped
  // test also exits with 0, so it is the variable that makes the child check anything.
  const std::string command = "VORLA_TEST_DAMAGED_BUNDLE=1 '" + copy.string() +
                              "' --gtest_filter=AppGroupStorageBrokenBundleTest.ChildReadsNoGroupFromADamagedBundleFile"
                              " > '" + (folder / "out.txt").string() + "' 2>&1";
  const int status = std::system(command.c_str());
  // The child's output is read before the folder that holds it is removed.
  EXPECT_EQ(status, 0) << readFile(folder / "out.txt");
  fs::remove_all(folder, error);
}

}  // namespace
}  // namespace vorla::desktop::app_group_storage_test
