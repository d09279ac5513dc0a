/*
 * Runs two shared sets of checks, the basic contract and the group and machine rules, against the
 * memory, file and Secret Service backends. Further tests cover what only the file backend has:
 * persistence, file modes, an interrupted write, undecodable content and the default directory.
 * The shared checks are ordered scripts in which each step relies on the items left by earlier
 * ones. Moving to another machine is played by rewriting the file that the machine id is read
 * from.
 */
#include "platform/keychain/file_keychain.hpp"

#include <gtest/gtest.h>

#include "platform/core/app_paths.hpp"
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/keychain/machine_binding.hpp"
#include "platform/keychain/memory_keychain.hpp"
#include "platform/keychain/secret_service_keychain.hpp"

namespace platform::file_keychain_test {
namespace {

class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the X characters in place, so the pattern has to be a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "keychain-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Masks off the file type bits, so the result compares directly with a value such as 0600.
unsigned modeOf(const std::filesystem::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mode & 0777;
}

// The contract every backend keeps, run against each of them.
void checkContract(KeychainBackend& keychain) {
  // Expects a store with no items under "svc" or "other". It ends with ("other", "a") still
  // stored, which the file test reads back after reopening and the Secret Service test removes.
  KeychainQuery one{"svc", std::string("a")};
  std::optional<Bytes> out;
  std::optional<std::size_t> n;
  EXPECT_EQ(keychain.copyOne(one, out), kKeychainItemNotFound);
  EXPECT_EQ(keychain.count(one, n), kKeychainItemNotFound);
  EXPECT_EQ(keychain.update(one, bytes("x")), kKeychainItemNotFound);
  EXPECT_EQ(keychain.remove(one), kKeychainItemNotFound);

  EXPECT_EQ(keychain.add({"svc", "a", bytes("first"), "AfterFirstUnlock"}), kKeychainSuccess);
  EXPECT_EQ(keychain.add({"svc", "a", bytes("again"), "AfterFirstUnlock"}), kKeychainDuplicateItem);
  // An item with empty data, read back further down to tell an empty value from a missing one.
  EXPECT_EQ(keychain.add({"svc", "b", Bytes{}, "AfterFirstUnlock"}), kKeychainSuccess);
  EXPECT_EQ(keychain.add({"other", "a", bytes("theirs"), "AfterFirstUnlock"}), kKeychainSuccess);

  ASSERT_EQ(keychain.copyOne(one, out), kKeychainSuccess);
  EXPECT_EQ(out, bytes("first"));
  EXPECT_EQ(keychain.update(one, bytes("second")), kKeychainSuccess);
  // Cleared so that a call that reports Success without setting `out` cannot pass on the earlier
  // value.
  out.reset();
  ASSERT_EQ(keychain.copyOne(one, out), kKeychainSuccess);
  EXPECT_EQ(out, bytes("second"));
  out.reset();
  ASSERT_EQ(keychain.copyOne({"svc", std::string("b")}, out), kKeychainSuccess);
  EXPECT_EQ(out, Bytes{});  // empty, not absent

  ASSERT_EQ(keychain.count({"svc", std::nullopt}, n), kKeychainSuccess);
  // Items "a" and "b"; the refused duplicate and the item of "other" are not counted.
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(keychain.remove({"svc", std::nullopt}), kKeychainSuccess);
  EXPECT_EQ(keychain.count({"svc", std::nullopt}, n), kKeychainItemNotFound);
  out.reset();
  // Removing all of "svc" must leave the same account name under another service alone.
  ASSERT_EQ(keychain.copyOne({"other", std::string("a")}, out), kKeychainSuccess);
  EXPECT_EQ(out, bytes("theirs"));
}

// The temporary stream closes at the end of the statement, so the text, which replaces any earlier
// content, is in the file before the next keychain call reads it.
void writeText(const std::filesystem::path& file, const std::string& text) { std::ofstream(file) << text; }

// Access groups narrow a query that names one; an item of a group is another item than one
// without. A "ThisDeviceOnly" item stays on its machine: elsewhere it reads as absent, an add
// replaces it and a remove deletes it while reporting nothing found.
void checkGroupsAndMachineBinding(KeychainBackend& keychain, const std::filesystem::path& machineIdFile) {
  // The trailing newline must not become part of the id. The file is written before the override
  // is installed, and the override ends when this function returns.
  writeText(machineIdFile, "machine-one\n");
  ScopedMachineIdFile machine(machineIdFile);
  std::optional<Bytes> out;
  std::optional<std::size_t> n;

  ASSERT_EQ(keychain.add({"grp", "a", bytes("plain"), "AfterFirstUnlock"}), kKeychainSuccess);
  // Same service and account as the item above, yet not a duplicate, because the group is part of
  // the identity.
  ASSERT_EQ(keychain.add({"grp", "a", bytes("grouped"), "AfterFirstUnlock", std::string("g")}), kKeychainSuccess);
  EXPECT_EQ(keychain.add({"grp", "a", bytes("again"), "AfterFirstUnlock", std::string("g")}), kKeychainDuplicateItem);
  // The `true` sets the data-protection flag, which must make no difference to what is found.
  ASSERT_EQ(keychain.copyOne({"grp", std::string("a"), true, std::string("g")}, out), kKeychainSuccess);
  EXPECT_EQ(out, bytes("grouped"));
  EXPECT_EQ(keychain.copyOne({"grp", std::string("a"), true, std::string("h")}, out), kKeychainItemNotFound);
  ASSERT_EQ(keychain.count({"grp", std::string("a")}, n), kKeychainSuccess);
  // A query without a group reaches both the plain and the grouped item.
  EXPECT_EQ(n, 2u);
  ASSERT_EQ(keychain.remove({"grp", std::string("a"), false, std::string("g")}), kKeychainSuccess);
  out.reset();
  ASSERT_EQ(keychain.copyOne({"grp", std::string("a")}, out), kKeychainSuccess);
  EXPECT_EQ(out, bytes("plain"));
  EXPECT_EQ(keychain.remove({"grp", std::nullopt}), kKeychainSuccess);

  // "id" gets bound to machine-one, while "other" records no machine and serves as the control
  // that stays visible.
  ASSERT_EQ(keychain.add({"dev", "id", bytes("here"), "AfterFirstUnlockThisDeviceOnly"}), kKeychainSuccess);
  ASSERT_EQ(keychain.add({"dev", "other", bytes("anywhere"), "AfterFirstUnlock"}), kKeychainSuccess);
  // From here on the same store is seen from another machine. This works without a new keychain
  // object because the id is read on every call.
  writeText(machineIdFile, "machine-two\n");
  out.reset();
  EXPECT_EQ(keychain.copyOne({"dev", std::string("id")}, out), kKeychainItemNotFound);
  EXPECT_EQ(keychain.update({"dev", std::string("id")}, bytes("x")), kKeychainItemNotFound);
  ASSERT_EQ(keychain.count({"dev", std::nullopt}, n), kKeychainSuccess);
  // Two items are stored under "dev", but "id" is hidden here, which leaves "other".
  EXPECT_EQ(n, 1u);
  // The hidden item must not count as a duplicate; it is replaced by one bound to machine-two.
  ASSERT_EQ(keychain.add({"dev", "id", bytes("new"), "AfterFirstUnlockThisDeviceOnly"}), kKeychainSuccess);
  ASSERT_EQ(keychain.copyOne({"dev", std::string("id")}, out), kKeychainSuccess);
  EXPECT_EQ(out, bytes("new"));
  writeText(machineIdFile, "machine-one\n");
  // The first machine's item was replaced, not kept beside the new one.
  EXPECT_EQ(keychain.copyOne({"dev", std::string("id")}, out), kKeychainItemNotFound);
  // The item now belongs to machine-two, so from machine-one the remove deletes it and still
  // reports ItemNotFound. Going back to machine-two below shows that it is really gone and not
  // just hidden.
  EXPECT_EQ(keychain.remove({"dev", std::string("id")}), kKeychainItemNotFound);
  writeText(machineIdFile, "machine-two\n");
  EXPECT_EQ(keychain.copyOne({"dev", std::string("id")}, out), kKeychainItemNotFound);

  // Without a machine id an item is unbound and seen on every machine.
  std::filesystem::remove(machineIdFile);
  // With the id file removed there is nothing to record, so the accessibility text alone does not
  // bind the item. It must then be readable once the machine has an id again.
  ASSERT_EQ(keychain.add({"dev", "unbound", bytes("u"), "AfterFirstUnlockThisDeviceOnly"}), kKeychainSuccess);
  writeText(machineIdFile, "machine-three\n");
  out.reset();
  ASSERT_EQ(keychain.copyOne({"dev", std::string("unbound")}, out), kKeychainSuccess);
  EXPECT_EQ(out, bytes("u"));
  // "other" and "unbound" are both visible, so this remove reports Success and leaves no item of
  // "dev" behind.
  EXPECT_EQ(keychain.remove({"dev", std::nullopt}), kKeychainSuccess);
  EXPECT_EQ(keychain.count({"dev", std::nullopt}, n), kKeychainItemNotFound);
}

TEST(MemoryKeychainTest, KeepsTheContract) {
  MemoryKeychain keychain;
  checkContract(keychain);
}

TEST(MemoryKeychainTest, AccessGroupsAndMachineBinding) {
  TempDir dir;
  MemoryKeychain keychain;
  checkGroupsAndMachineBinding(keychain, dir.path() / "machine-id");
  // size() also counts hidden items, so zero proves that the removes deleted them.
  EXPECT_EQ(keychain.size(), 0u);
}

TEST(MemoryKeychainTest, HookCanReplaceAStatus) {
  MemoryKeychain keychain;
  // Answers Add alone; for other calls the empty result lets the fake do its normal work.
  keychain.setHook([](KeychainCall call, const KeychainQuery&) -> std::optional<KeychainStatus> {
    if (call == KeychainCall::Add) return kKeychainIoError;
    return std::nullopt;
  });
  EXPECT_EQ(keychain.add({"svc", "a", bytes("x"), ""}), kKeychainIoError);
  // The hook's status took the place of the work, so nothing was stored.
  EXPECT_EQ(keychain.size(), 0u);
}

TEST(FileKeychainTest, KeepsTheContractAndPersists) {
  TempDir dir;
  {
    // The inner scope destroys this keychain before the next one opens, so what is read later must
    // come from disk.
    FileKeychain keychain(dir.path() / "kc");
    checkContract(keychain);
  }
  FileKeychain reopened(dir.path() / "kc");
  std::optional<Bytes> out;
  ASSERT_EQ(reopened.copyOne({"other", std::string("a")}, out), kKeychainSuccess);
  EXPECT_EQ(out, bytes("theirs"));
}

TEST(FileKeychainTest, AccessGroupsAndMachineBindingPersist) {
  TempDir dir;
  FileKeychain keychain(dir.path() / "kc");
  checkGroupsAndMachineBinding(keychain, dir.path() / "machine-id");

  // No newline this time: an id that ends at the end of the file must work too. The override is
  // installed again because the one inside the shared checks has ended.
  writeText(dir.path() / "machine-id", "m1");
  ScopedMachineIdFile machine(dir.path() / "machine-id");
  ASSERT_EQ(keychain.add({"s", "a", bytes("v"), "WhenUnlockedThisDeviceOnly", std::string("g")}), kKeychainSuccess);
  FileKeychain reopened(dir.path() / "kc");
  std::optional<Bytes> out;
  ASSERT_EQ(reopened.copyOne({"s", std::string("a"), false, std::string("g")}, out), kKeychainSuccess);
  EXPECT_EQ(out, bytes("v"));
  writeText(dir.path() / "machine-id", "m2");
  // The query names no group and would match the grouped item, so only the binding to m1 can hide
  // it.
  EXPECT_EQ(reopened.copyOne({"s", std::string("a")}, out), kKeychainItemNotFound);
}

TEST(FileKeychainTest, FileIsPrivateInAPrivateDirectory) {
  TempDir dir;
  // A subdirectory that does not exist yet, so that the mode checked is the one the keychain gives
  // it. mkdtemp already creates the outer directory with mode 0700, which would prove nothing.
  FileKeychain keychain(dir.path() / "kc");
  ASSERT_EQ(keychain.add({"svc", "a", bytes("secret"), ""}), kKeychainSuccess);
  EXPECT_EQ(modeOf(keychain.file()), 0600u);
  EXPECT_EQ(modeOf(dir.path() / "kc"), 0700u);
}

TEST(FileKeychainTest, WriteInterruptedBeforeRenameKeepsEarlierItems) {
  TempDir dir;
  FileKeychain keychain(dir.path());
  ASSERT_EQ(keychain.add({"svc", "a", bytes("one"), ""}), kKeychainSuccess);
  ASSERT_EQ(keychain.add({"svc", "b", bytes("two"), ""}), kKeychainSuccess);
  // Stands in for a crash after the new content is written but before it takes the place of the
  // old file.
  keychain.setBeforeRenameHook([] { throw std::runtime_error("crash"); });
  EXPECT_THROW(keychain.add({"svc", "c", bytes("three"), ""}), std::runtime_error);

  // A fresh keychain has to load from disk, so it shows what a restart after the crash would find.
  FileKeychain afterCrash(dir.path());
  std::optional<Bytes> out;
  ASSERT_EQ(afterCrash.copyOne({"svc", std::string("a")}, out), kKeychainSuccess);
  EXPECT_EQ(out, bytes("one"));
  out.reset();
  ASSERT_EQ(afterCrash.copyOne({"svc", std::string("b")}, out), kKeychainSuccess);
  EXPECT_EQ(out, bytes("two"));
  EXPECT_EQ(afterCrash.copyOne({"svc", std::string("c")}, out), kKeychainItemNotFound);
  // The next write succeeds over the leftover temporary file.
  EXPECT_EQ(afterCrash.add({"svc", "c", bytes("three"), ""}), kKeychainSuccess);
}

TEST(FileKeychainTest, UnreadableFileIsADecodeFailureAndIsNotOverwritten) {
  TempDir dir;
  // Uses the existing directory itself, because the stream below creates a file but no
  // directories.
  FileKeychain keychain(dir.path());
  { std::ofstream(keychain.file()) << "{not json"; }
  std::optional<Bytes> out;
  EXPECT_EQ(keychain.copyOne({"svc", std::string("a")}, out), kKeychainDecodeError);
  // add has to give up when the existing content cannot be decoded. Starting from an empty table
  // instead would replace the file and lose what it held.
  EXPECT_EQ(keychain.add({"svc", "a", bytes("x"), ""}), kKeychainDecodeError);
  std::ifstream in(keychain.file());
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "{not json");
}

// Runs where a Secret Service is reachable, e.g. under
// `dbus-run-session -- sh -c 'echo | gnome-keyring-daemon --unlock; <tests>'`. Skipped
// elsewhere, unless KEYCHAIN_TESTS_REQUIRE_SECRET_SERVICE is set (run_secret_service_tests.sh
// sets it): a pass meant to check this backend must not succeed without it.
TEST(SecretServiceKeychainTest, KeepsTheContract) {
  auto keychain = SecretServiceKeychain::connect();
  if (!keychain) {
    const char* required = std::getenv("KEYCHAIN_TESTS_REQUIRE_SECRET_SERVICE");
    // An empty variable counts as not set. FAIL and GTEST_SKIP both return from the test, so the
    // code below has a non-null keychain.
    if (required != nullptr && *required != '\0') FAIL() << "The Secret Service is required but cannot be reached";
    GTEST_SKIP() << "No Secret Service on the session bus; its contract is not checked here";
  }
  KeychainQuery all{"svc", std::nullopt};
  // The service's collection may outlive a test run, so leftovers of an earlier run are cleared
  // first. The statuses are ignored because ItemNotFound is the normal case.
  keychain->remove(all);
  keychain->remove({"other", std::nullopt});
  checkContract(*keychain);
  keychain->remove({"other", std::nullopt});
  // An aborted earlier run may have left these behind, and the group checks would then see
  // duplicates or wrong counts.
  keychain->remove({"grp", std::nullopt});
  keychain->remove({"dev", std::nullopt});
  std::string pattern = (std::filesystem::temp_directory_path() / "keychain-machine-XXXXXX").string();
  const std::filesystem::path dir = ::mkdtemp(pattern.data());
  checkGroupsAndMachineBinding(*keychain, dir / "machine-id");
  std::filesystem::remove_all(dir);
}

TEST(FileKeychainTest, DefaultDirectoryFollowsTheOverride) {
  // The name supplies both the prefix of the override variable, DEMO_, and the directory "demo" in
  // the XDG path.
  platform::setApplicationName("demo");
  ::setenv("DEMO_DATA_HOME", "/tmp/demo-data-test", 1);
  // The override already belongs to one application, so only "keychain" is appended, without the
  // name.
  EXPECT_EQ(FileKeychain::defaultDirectory(), std::filesystem::path("/tmp/demo-data-test/keychain"));
  ::unsetenv("DEMO_DATA_HOME");
  ::setenv("XDG_DATA_HOME", "/tmp/xdg-data", 1);
  // With the override unset, XDG_DATA_HOME is used; applications share that directory, so the name
  // comes in between.
  EXPECT_EQ(FileKeychain::defaultDirectory(), std::filesystem::path("/tmp/xdg-data/demo/keychain"));
  ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace platform::file_keychain_test
