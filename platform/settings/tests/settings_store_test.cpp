/*
 * Checks the settings store against real files in a temporary directory that the fixture makes for
 * each test and deletes afterwards. Most tests write through one store, then open the suite again
 * and compare what comes back, which covers the typed getters and the JSON file together. The
 * fixture sets the configuration directory before a test body runs, because suite paths are
 * resolved under it.
 */
#include "platform/settings/settings_store.hpp"

#include <gtest/gtest.h>

#include "platform/core/app_paths.hpp"
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "platform/core/errors.hpp"

namespace platform::settings_store_test {
namespace {

class SettingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer.
    std::string pattern = (std::filesystem::temp_directory_path() / "settings-test-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    platform::setApplicationName("demo");
    ::setenv("DEMO_CONFIG_HOME", root_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("DEMO_CONFIG_HOME");
    std::filesystem::remove_all(root_);
  }
  std::filesystem::path root_;
};

TEST_F(SettingsStoreTest, TypedValuesPersistPerSuite) {
  {
    auto store = SettingsStore::openSuite("group.test");
    ASSERT_TRUE(store);
    // The suffix is appended to the whole name: the dot in "group.test" does not make ".test" an
    // extension to be replaced.
    EXPECT_EQ(store->file(), root_ / "group.test.json");
    store->putBoolean("flag", true);
    store->putInt("count", -7);
    store->putLong("big", 9'000'000'000'000LL);
    store->putString("name", "Zoë");
  }
  auto store = SettingsStore::openSuite("group.test");
  EXPECT_EQ(store->getBoolean("flag"), true);
  EXPECT_EQ(store->getInt("count"), -7);
  EXPECT_EQ(store->getLong("big"), 9'000'000'000'000LL);
  EXPECT_EQ(store->getInt("big"), std::nullopt);  // out of 32-bit range
  EXPECT_EQ(store->getString("name"), "Zoë");
  EXPECT_EQ(store->getString("flag"), std::nullopt);  // wrong type
  EXPECT_TRUE(store->contains("name"));

  store->remove("name");
  EXPECT_FALSE(store->contains("name"));
  store->clear();
  EXPECT_TRUE(store->keys().empty());
  EXPECT_TRUE(SettingsStore::openSuite("group.test")->keys().empty());
  EXPECT_TRUE(SettingsStore::openSuite("other")->keys().empty());
}

TEST_F(SettingsStoreTest, DoublesReadAnyNumberAndNothingElse) {
  {
    auto store = SettingsStore::openSuite("group.test");
    // 1.15 has no exact binary form, so the equality check after reopening holds only if the file
    // keeps enough digits to give back the same double.
    store->putDouble("scale", 1.15);
    store->putInt("whole", 3);
    store->putString("text", "1.5");
    store->putBoolean("flag", true);
    EXPECT_THROW(store->putDouble("nan", std::nan("")), IllegalArgumentError);
    EXPECT_THROW(store->putDouble("inf", HUGE_VAL), IllegalArgumentError);
    EXPECT_FALSE(store->contains("nan"));
  }
  auto store = SettingsStore::openSuite("group.test");
  EXPECT_EQ(store->getDouble("scale"), 1.15);  // round-trips exactly through the file
  EXPECT_EQ(store->getDouble("whole"), 3.0);
  EXPECT_EQ(store->getDouble("text"), std::nullopt);
  EXPECT_EQ(store->getDouble("flag"), std::nullopt);
  EXPECT_EQ(store->getDouble("missing"), std::nullopt);
  EXPECT_EQ(store->getInt("scale"), std::nullopt);
}

TEST_F(SettingsStoreTest, StringArraysReadOnlyArraysOfStrings) {
  {
    auto store = SettingsStore::openSuite("group.test");
    store->putStringArray("names", {"b", "a"});
    // An empty array is a stored value and reads back as an empty vector, while a missing key
    // gives nullopt.
    store->putStringArray("none", {});
    store->putString("text", "a");
  }
  auto store = SettingsStore::openSuite("group.test");
  EXPECT_EQ(store->getStringArray("names"), (std::vector<std::string>{"b", "a"}));  // order kept through the file
  EXPECT_EQ(store->getStringArray("none"), std::vector<std::string>{});
  EXPECT_TRUE(store->contains("none"));
  EXPECT_EQ(store->getStringArray("text"), std::nullopt);
  EXPECT_EQ(store->getStringArray("missing"), std::nullopt);
  std::filesystem::path file = store->file();
  // Written by hand because putStringArray() cannot produce a mixed array. The temporary stream
  // closes at the end of this statement, so the text is in the file before openFile() reads it.
  std::ofstream(file) << R"({"mixed": ["a", 1]})";
  EXPECT_EQ(SettingsStore::openFile(file)->getStringArray("mixed"), std::nullopt);
}

TEST_F(SettingsStoreTest, SuiteNamesThatAreNotOneFileNameAreRefused) {
  // The explicit length 5 keeps the NUL and the x after it. A 250-byte name plus ".json" makes 255
  // bytes, the usual limit for a file name; 251 makes 256.
  for (const std::string& name : std::vector<std::string>{"", ".", "..", "a/b", "../escape", std::string("nul\0x", 5), std::string(251, 'x')}) {
    EXPECT_EQ(SettingsStore::openSuite(name), nullptr) << name;
  }
  EXPECT_NE(SettingsStore::openSuite("group.com.vorla.shared"), nullptr);
}

TEST_F(SettingsStoreTest, FailedTransactionWritesNothing) {
  auto store = SettingsStore::openSuite("s");
  store->putString("a", "old-a");
  store->putString("b", "old-b");
  EXPECT_THROW(store->transaction([&] {
    store->putString("a", "new-a");
    EXPECT_EQ(store->getString("a"), "new-a");  // visible inside
    throw std::runtime_error("save failed half way");
  }),
               std::runtime_error);
  EXPECT_EQ(store->getString("a"), "old-a");

  // A failing file write leaves memory and disk as they were.
  store->setBeforeRenameHook([] { throw IoError("disk full"); });
  // This callback runs to its end; the error comes from the hook in the single write that follows,
  // before the rename, so the old file is still in place.
  EXPECT_THROW(store->transaction([&] {
    store->putString("a", "new-a");
    store->putString("b", "new-b");
  }),
               IoError);
  EXPECT_EQ(store->getString("a"), "old-a");
  EXPECT_EQ(store->getString("b"), "old-b");
  auto reopened = SettingsStore::openSuite("s");
  EXPECT_EQ(reopened->getString("a"), "old-a");
  EXPECT_EQ(reopened->getString("b"), "old-b");
}

TEST_F(SettingsStoreTest, ListenersHearCommittedChangesUntilRemoved) {
  auto store = SettingsStore::openSuite("s");
  std::vector<std::vector<std::string>> heard;
  // The token must be kept, since destroying it removes the listener. Declared after `heard`, it
  // is destroyed first if the test returns early, while the vector the listener refers to still
  // exists.
  auto token = store->addChangeListener([&](const std::vector<std::string>& keys) { heard.push_back(keys); });
  store->putInt("x", 1);
  store->putInt("x", 1);  // unchanged: no write, no call
  store->transaction([&] {
    store->putInt("y", 2);
    store->putInt("x", 3);
  });
  token.reset();
  store->putInt("x", 4);
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0], std::vector<std::string>{"x"});
  // y was written first, yet x leads here: keys are not reported in writing order.
  EXPECT_EQ(heard[1], (std::vector<std::string>{"x", "y"}));
}

TEST_F(SettingsStoreTest, UnreadableFileStartsEmptyAndIsKeptAside) {
  std::filesystem::create_directories(root_);
  { std::ofstream(root_ / "s.json") << "[broken"; }
  auto store = SettingsStore::openSuite("s");
  EXPECT_TRUE(store->keys().empty());
  // The old bytes are looked for only after this write, so the test shows that they survive it,
  // not when they are set aside.
  store->putBoolean("ok", true);
  std::ifstream aside(root_ / "s.json.corrupt");
  std::string content((std::istreambuf_iterator<char>(aside)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "[broken");
  EXPECT_EQ(SettingsStore::openSuite("s")->getBoolean("ok"), true);
}

}  // namespace
}  // namespace platform::settings_store_test
