// The seen revisions of notes in a settings file: what is stored, what reads back from content
// written by hand or by another build, and accounts kept apart.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/settings/settings_store.hpp"
#include "shared/note/note_seen_store.hpp"

namespace vorla::note::note_seen_store_test {
namespace {

// Exercises the store of seen revisions against a real settings file in a temporary folder. Each
// account has one JSON object, from space and object to revision, under its own settings key. The
// tests save and read through the store, look at the raw text beside it, and plant text directly
// in the settings to see how foreign content reads.
constexpr const char* kAccount = "a1111111-1111-4111-8111-111111111111";
constexpr const char* kOther = "a2222222-2222-4222-8222-222222222222";

// The members build on each other in declaration order: the folder, the settings file in it, then
// the store over those settings.
class SettingsNoteSeenStoreTest : public ::testing::Test {
 protected:
  static std::filesystem::path makeFolder() {
    // mkdtemp replaces the six X in place, so the pattern has to be a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "vorla-seen-XXXXXX").string();
    return ::mkdtemp(pattern.data());
  }
  ~SettingsNoteSeenStoreTest() override {
    std::error_code ignored;
    // The overload with an error code does not throw on a file system error, which matters in a
    // destructor.
    std::filesystem::remove_all(folder, ignored);
  }
  std::optional<std::string> stored(const std::string& accountId) {
    return settings->getString("notesSeenRevisions." + accountId);
  }

  std::filesystem::path folder = makeFolder();
  std::shared_ptr<platform::SettingsStore> settings = platform::SettingsStore::openFile(folder / "suite.json");
  SettingsNoteSeenStore store{settings};
};

TEST_F(SettingsNoteSeenStoreTest, SavedMapsReadBackPerAccountInTheirCompactForm) {
  EXPECT_EQ(store.seen(kAccount), std::nullopt) << "never saved";
  store.save(kAccount, {});
  // An empty map is stored as such and stays distinct from an account never saved.
  EXPECT_EQ(stored(kAccount), "{}");
  EXPECT_EQ(store.seen(kAccount), SeenRevisions{});

  // INT64_MAX would not survive a detour through a double, so the numbers have to stay integers.
  const SeenRevisions revisions{{"s1/o1", 3}, {"s1/o2", INT64_MAX}, {"s2/o1", -4}};
  store.save(kAccount, revisions);
  EXPECT_EQ(stored(kAccount), R"({"s1/o1":3,"s1/o2":9223372036854775807,"s2/o1":-4})");
  EXPECT_EQ(store.seen(kAccount), revisions);
  EXPECT_EQ(store.seen(kOther), std::nullopt) << "another account has its own entry";

  store.save(kOther, {{"s9/o9", 1}});
  EXPECT_EQ(store.seen(kAccount), revisions) << "saving for one account leaves the other";
  store.save(kAccount, {{"s1/o1", 4}});
  EXPECT_EQ(store.seen(kAccount), (SeenRevisions{{"s1/o1", 4}})) << "a save replaces the whole map";

  // The settings file keeps it across a reopen.
  SettingsNoteSeenStore reopened(platform::SettingsStore::openFile(folder / "suite.json"));
  EXPECT_EQ(reopened.seen(kOther), (SeenRevisions{{"s9/o9", 1}}));
}

TEST_F(SettingsNoteSeenStoreTest, StoredContentNeverFailsARead) {
  // Bad entries are skipped one by one: "6" and "+7" count as whole numbers, while 1.5, 5.0 and "
  // 9" do not. Numbers outside 64 bits are dropped, not clamped. Text that is not a whole JSON
  // object gives no map at all, as if never saved.
  const struct {
    const char* text;
    std::optional<SeenRevisions> read;
  } cases[] = {
      {R"({"a/b":5,"c/d":"6","e/f":null,"g/h":1.5})", SeenRevisions{{"a/b", 5}, {"c/d", 6}}},
      {R"({"a":"+7","b":"-8","c":" 9","d":"1e3","e":5.0,"f":true,"g":[1],"h":{"x":1},"i":"","j":"+-1"})",
       SeenRevisions{{"a", 7}, {"b", -8}}},
      {R"({"max":9223372036854775807,"over":9223372036854775808,"min":-9223372036854775808,)"
       R"("under":-9223372036854775809,"text over":"9223372036854775808"})",
       SeenRevisions{{"max", INT64_MAX}, {"min", INT64_MIN}}},
      {"[]", std::nullopt},
      {"[{\"a/b\":1}]", std::nullopt},
      {"7", std::nullopt},
      {"not json", std::nullopt},
      {R"({"a/b":1)", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    settings->putString(std::string("notesSeenRevisions.") + kAccount, c.text);
    EXPECT_EQ(store.seen(kAccount), c.read) << c.text;
  }
}

TEST_F(SettingsNoteSeenStoreTest, AFailedWriteOfTheSettingsReachesTheCaller) {
  store.save(kAccount, {{"s/o", 1}});
  // The hook throws before the rename, so the save fails before the new file takes the old one's
  // place.
  settings->setBeforeRenameHook([] { throw std::runtime_error("disk full"); });
  EXPECT_ANY_THROW(store.save(kAccount, {{"s/o", 2}}));
  settings->setBeforeRenameHook({});
  // The same open settings still answer with 1, so the failed save left no trace in memory either.
  EXPECT_EQ(store.seen(kAccount), (SeenRevisions{{"s/o", 1}}));
}

TEST(SeenKey, IsTheSpaceAndTheObjectSoOneIdInTwoSpacesGivesTwoKeys) {
  NoteRecord personal;
  personal.spaceId = "b1111111-1111-4111-8111-111111111111";
  personal.objectId = "d1111111-1111-4111-8111-111111111111";
  // Copied from the personal note, so only the space can make the keys differ.
  NoteRecord family = personal;
  family.spaceId = "c1111111-1111-4111-8111-111111111111";
  EXPECT_EQ(seenKey(personal), "b1111111-1111-4111-8111-111111111111/d1111111-1111-4111-8111-111111111111");
  EXPECT_NE(seenKey(personal), seenKey(family));
}

}  // namespace
}  // namespace vorla::note::note_seen_store_test
