/*
 * Runs SecureSessionManager over a file-backed keychain in a temporary directory and checks what
 * is stored, what is deleted and which error the caller sees. The manager works with three things
 * the fixture controls: the secure storage, a cleaner that removes legacy keys from a settings
 * file, and a callback that says whether a session may be kept. Load and save ask that callback
 * more than once, so tests change its answer midway. Failures are judged by the error and by what
 * is left in storage.
 */
#include "shared/lumar/auth/secure_session_manager.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <filesystem>

#include "platform/keychain/file_keychain.hpp"
#include "shared/lumar/security/keychain_secure_storage.hpp"

namespace lumar::secure_session_manager_test {
namespace {

using platform::BackendSession;
using platform::BackendUser;
using platform::NoSessionError;
using platform::OrderedJson;

// The user's id, aud and email appear both as fields and in the raw record, and the two must agree
// for a loaded session to equal this one. The null "factors" shows that nulls in the record
// survive storage.
BackendSession sampleSession() {
  OrderedJson user = {{"id", "u-1"}, {"aud", "authenticated"}, {"email", "ada@example.test"}, {"factors", nullptr}};
  return BackendSession{"access", "refresh", std::nullopt, std::nullopt, 3600, "bearer",
                        BackendUser{"u-1", "authenticated", "ada@example.test", user}, std::nullopt, 1'700'000'000};
}

// A storage whose reads fail, as a locked Secret Service does.
class FailingReads final : public ISecureStorage {
 public:
  explicit FailingReads(std::shared_ptr<ISecureStorage> inner) : inner_(std::move(inner)) {}
  void clear() override { inner_->clear(); }
  void deleteItem(const std::string& key) override { inner_->deleteItem(key); }
  bool exists(const std::string& key) override { return inner_->exists(key); }
  // Only the reads fail. Deletes reach the inner storage, so a test can see there whether the
  // manager removed the item.
  std::optional<platform::Bytes> retrieve(const std::string&) override { throw SecureStorageException("locked"); }
  std::optional<std::string> retrieveString(const std::string&) override { throw SecureStorageException("locked"); }
  void store(const std::string& key, const platform::Bytes& data) override { inner_->store(key, data); }
  void storeString(const std::string& key, const std::string& value) override { inner_->storeString(key, value); }

 private:
  std::shared_ptr<ISecureStorage> inner_;
};

class SecureSessionManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorla-session-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs the string's own writable buffer. Each test
    // gets a new directory, which TearDown removes.
    root_ = ::mkdtemp(pattern.data());
    storage_ = std::make_shared<KeychainSecureStorage>(
        "svc", SecureStoragePolicy::STANDARD, false, std::make_shared<platform::FileKeychain>(root_ / "keychain"));
    settings_ = platform::SettingsStore::openFile(root_ / "settings.json");
    // Shares settings_ with the tests, so keys planted through it are the ones the cleaner finds.
    cleaner_ = std::make_shared<SettingsLegacySessionCleaner>(settings_, "https://a.b.c/");
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  // The callback reads allowed_ through the fixture at each call, so a test can assign a new
  // function after the manager is built. The manager must not outlive the fixture.
  SecureSessionManager manager(std::shared_ptr<ISecureStorage> storage = nullptr) {
    return SecureSessionManager(storage ? storage : storage_, cleaner_, sessionJson, "session",
                                [this] { return allowed_(); });
  }

  void putLegacyKeys() {
    for (const auto& key : cleaner_->legacyKeys()) settings_->putString(key, "old");
  }
  bool anyLegacyKey() const {
    for (const auto& key : cleaner_->legacyKeys())
      if (settings_->contains(key)) return true;
    return false;
  }

  std::filesystem::path root_;
  std::shared_ptr<ISecureStorage> storage_;
  std::shared_ptr<platform::SettingsStore> settings_;
  std::shared_ptr<SettingsLegacySessionCleaner> cleaner_;
  std::function<bool()> allowed_ = [] { return true; };
};

TEST_F(SecureSessionManagerTest, StoresEveryKeyAndReadsSkippingUnknownOnes) {
  auto store = manager();
  store.saveSession(sampleSession());
  auto text = storage_->retrieveString("session");
  ASSERT_TRUE(text);
  // Pins the stored text: absent fields are written as null, and expiresAt is spelled unlike its
  // neighbours. Changing a name or the order fails here.
  EXPECT_EQ(*text,
            R"({"access_token":"access","refresh_token":"refresh","provider_refresh_token":null,"provider_token":null,)"
            R"("expires_in":3600,"token_type":"bearer","user":{"id":"u-1","aud":"authenticated",)"
            R"("email":"ada@example.test","factors":null},"type":null,"expiresAt":1700000000})");
  EXPECT_EQ(store.loadSession(), sampleSession());

  // "later" is unknown at the top level and is skipped, while the unknown "extra" inside the user
  // is kept in the raw record. Missing optional fields read as absent.
  storage_->storeString("session", R"({"access_token":"a","refresh_token":"r","expires_in":1,"token_type":"bearer",)"
                                   R"("later":{"x":1},"user":{"id":"u","aud":"x","extra":[1]}})");
  auto loaded = store.loadSession();
  EXPECT_EQ(loaded.accessToken, "a");
  ASSERT_TRUE(loaded.user);
  EXPECT_EQ(loaded.user->record["extra"], OrderedJson::array({1}));
  EXPECT_EQ(loaded.user->email, std::nullopt);
}

TEST_F(SecureSessionManagerTest, AnUnreadableItemIsDeletedAndReadsAsNoSession) {
  auto store = manager();
  // Not JSON, an array, an empty object, no access_token, and a user without "aud": bad syntax and
  // missing required fields are treated alike.
  for (const char* stored : {"garbage", "[]", "{}", R"({"refresh_token":"r","expires_in":1,"token_type":"bearer"})",
                             R"({"access_token":"a","refresh_token":"r","expires_in":1,"token_type":"bearer","user":{"id":"u"}})"}) {
    SCOPED_TRACE(stored);
    storage_->storeString("session", stored);
    try {
      store.loadSession();
      ADD_FAILURE() << "loaded";
    } catch (const NoSessionError& e) {
      EXPECT_STREQ(e.what(), "No session found in storage");
    }
    EXPECT_FALSE(storage_->exists("session"));
  }
  // Nothing stored: no session, nothing deleted, none from the lenient read.
  EXPECT_EQ(store.loadSessionOrNull(), std::nullopt);
}

TEST_F(SecureSessionManagerTest, AKeychainReadFailureDeletesTheSession) {
  // Written through the working storage; the manager below sees the same item through reads that
  // throw. It deletes the item and reports no session, so SecureStorageException does not reach
  // the caller.
  storage_->storeString("session", sessionJson.encode(sampleSession()));
  auto store = manager(std::make_shared<FailingReads>(storage_));
  EXPECT_THROW(store.loadSession(), NoSessionError);
  EXPECT_FALSE(storage_->exists("session"));
}

TEST_F(SecureSessionManagerTest, APendingDeletionHidesTheSessionButAllowsDelete) {
  auto store = manager();
  store.saveSession(sampleSession());
  const auto before = storage_->retrieveString("session");
  allowed_ = [] { return false; };
  putLegacyKeys();

  EXPECT_THROW(store.loadSession(), NoSessionError);
  EXPECT_EQ(store.loadSessionOrNull(), std::nullopt);
  auto other = sampleSession();
  // A different token makes the comparison below meaningful: had the refused save written
  // anything, the stored text would have changed.
  other.accessToken = "other";
  EXPECT_THROW(store.saveSession(other), NoSessionError);
  EXPECT_EQ(storage_->retrieveString("session"), before);
  // Refused at the first check: the legacy keys stay too.
  EXPECT_TRUE(anyLegacyKey());

  // Deleting does not depend on the callback, so a session that may no longer be kept can still be
  // removed along with its legacy keys.
  store.deleteSession();
  EXPECT_FALSE(storage_->exists("session"));
  EXPECT_FALSE(anyLegacyKey());
}

TEST_F(SecureSessionManagerTest, PersistenceEndingDuringASaveDeletesTheWrite) {
  auto store = manager();
  std::atomic<int> asked{0};
  // Allows the first question and refuses the second. saveSession asks before it writes and again
  // afterwards; on the late refusal it takes its own write back.
  allowed_ = [&] { return ++asked == 1; };
  putLegacyKeys();
  EXPECT_THROW(store.saveSession(sampleSession()), NoSessionError);
  EXPECT_EQ(asked.load(), 2);
  EXPECT_FALSE(storage_->exists("session"));
  EXPECT_FALSE(anyLegacyKey());

  // While loading: no session, and the stored one stays.
  asked = 0;
  allowed_ = [] { return true; };
  store.saveSession(sampleSession());
  // The load passes its first check and is refused at the next one. Unlike the save, it has
  // written nothing, so it leaves the item alone.
  allowed_ = [&] { return ++asked == 1; };
  EXPECT_THROW(store.loadSession(), NoSessionError);
  EXPECT_TRUE(storage_->exists("session"));

  // A callback that throws is not read as a refusal: even loadSessionOrNull lets the error
  // through, and the item stays.
  allowed_ = []() -> bool { throw std::runtime_error("marker unreadable"); };
  EXPECT_THROW(store.loadSessionOrNull(), std::runtime_error);
  EXPECT_TRUE(storage_->exists("session"));
}

TEST_F(SecureSessionManagerTest, EveryOperationPastTheFirstCheckRemovesTheLegacyKeys) {
  // The host gives "sb-a-b-c-session" with dots turned into dashes. The full address without its
  // last slash gives the third key, its slashes and dots replaced too. A bare "a.b.c" yields the
  // same key both ways, so it is listed once.
  EXPECT_EQ(cleaner_->legacyKeys(), (std::vector<std::string>{"session", "sb-a-b-c-session", "sb-https:--a-b-c-session"}));
  EXPECT_EQ(SettingsLegacySessionCleaner(settings_, "a.b.c").legacyKeys(),
            (std::vector<std::string>{"session", "sb-a-b-c-session"}));

  auto store = manager();
  // The order matters: the load in round 1 needs the session saved in round 0, and round 2 deletes
  // it. The legacy keys are planted anew each time, so each operation must clear them itself.
  for (int operation = 0; operation < 3; ++operation) {
    SCOPED_TRACE(operation);
    putLegacyKeys();
    settings_->putString("unrelated", "kept");
    if (operation == 0) store.saveSession(sampleSession());
    if (operation == 1) store.loadSession();
    if (operation == 2) store.deleteSession();
    EXPECT_FALSE(anyLegacyKey());
    EXPECT_EQ(settings_->getString("unrelated"), "kept");
  }
  // Absent keys are no failure.
  EXPECT_NO_THROW(store.deleteSession());
}

}  // namespace
}  // namespace lumar::secure_session_manager_test
