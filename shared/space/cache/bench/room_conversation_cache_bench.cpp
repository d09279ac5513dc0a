// Replacing a 5,000-conversation directory in the space cache (sealed JSON, sealed titles,
// pruning and upserts in one transaction), as is and with one entry changed each time, against
// two plain baselines in a fresh database of the same schema, each in one transaction:
// - PackAndPlainInserts: one seal of the JSON (encoded beforehand, and not stored) plus the
//   5,000 rows with their names unsealed;
// - PlainFullRewrite: the whole work done the plain way with the raw libraries: the same JSON
//   text built with nlohmann, sealed with libsodium and stored as the directory row, and the
//   5,000 rows inserted, each name sealed.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sodium.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keychain/file_keychain.hpp"
#include "shared/desktop/store_platform.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/lumar/security/keychain_secure_storage.hpp"
#include "shared/lumar/tests/recording_error_reporting.hpp"
#include "shared/persistence/store/store_manager.hpp"
#include "shared/persistence/vorla_database.hpp"
#include "shared/space/cache/cache_json.hpp"
#include "shared/space/cache/room_conversation_cache.hpp"

namespace {

using namespace vorla;
namespace fs = std::filesystem;

// insertPlainRows runs to this count and indexes the directory's entries with it, so a directory
// passed there must hold at least this many.
constexpr int kEntries = 5000;
const std::string kAccount = "a1000000-0000-4000-8000-000000000001";
const std::string kPersonal = "b2000000-0000-4000-8000-000000000002";
const std::string kFamily = "f3000000-0000-4000-8000-000000000003";
const model::account_access::SpaceReady kOwner{kAccount, "device-key-1", kPersonal};

// The result depends on the count alone, so two calls with the same count give equal directories.
// Each entry gets a title, a revision and a record revision, which plainJson reads without
// checking that they are set.
space::SpaceConversationDirectory directoryOf(int entries) {
  space::SpaceConversationDirectory directory{{kAccount, kPersonal, kFamily}, {}, false};
  for (int i = 0; i < entries; ++i) {
    space::SpaceConversationEntry entry;
    entry.row.id = fmt::format("c5000000-0000-4000-8000-{:012x}", i);
    entry.row.name = fmt::format("Conversation number {} about something", i);
    entry.row.createdAt = "2026-01-01T00:00:00Z";
    // Entry 3725 gets minute 3725 / 60 % 60 = 2, second 5 and millisecond 725, so
    // "2026-01-02T00:02:05.725Z". The remainders keep each field in its range for any count.
    entry.row.lastActivityAt = fmt::format("2026-01-02T00:{:02}:{:02}.{:03}Z", i / 60 % 60, i % 60, i % 1000);
    entry.row.revision = i + 1;
    entry.spaceId = kPersonal;
    entry.title = entry.row.name;
    entry.recordRevision = i + 2;
    directory.entries.push_back(std::move(entry));
  }
  return directory;
}

// A store manager, a ready owner and the cache on a temporary root, removed at the end.
struct CacheWorld {
  CacheWorld() {
    // mkdtemp writes the final name over the six X characters in place, so the pattern has to be a
    // writable string and not a literal.
    std::string pattern = (fs::temp_directory_path() / "vorla-cache-bench-XXXXXX").string();
    root = mkdtemp(pattern.data());
    fs::create_directories(root / "Storage" / "Databases");
    auto platform = std::make_shared<desktop::MacOSStorePlatform>(root / "Storage", root / "tmp");
    auto keychain = std::make_shared<lumar::KeychainSecureStorage>(
        "com.vorla.app.local-vault", lumar::SecureStoragePolicy::DEVICE_ONLY, true,
        std::make_shared<platform::FileKeychain>(root / "keychain"));
    crypto = std::make_shared<encryption::LibsodiumCryptoBox>();
    stores = std::make_shared<persistence::StoreManager>(platform, keychain, crypto,
                                                         std::make_shared<lumar::testing::RecordingErrorReporting>());
    cache = std::make_shared<space::RoomConversationCache>(
        stores, owner.asStateStream(), [] { return std::optional<std::string>(kAccount); }, crypto, nullptr,
        [] { return std::optional<std::string>(kAccount); });
  }
  ~CacheWorld() {
    // The cache holds a reference to the store manager, so it goes first, and both go before their
    // files are removed. Left to the members' own destruction, they would still be alive during
    // the removal.
    cache.reset();
    stores.reset();
    std::error_code error;
    // With the error code given, a failed removal is reported there and not thrown out of the
    // destructor.
    fs::remove_all(root, error);
  }

  fs::path root;
  // Declared before the cache and holding its ready state from the start, so the constructor can
  // hand out its stream at once.
  platform::MutableStateStream<space::AccountAccessStatePtr> owner{
      std::make_shared<const model::AccountAccessState>(kOwner)};
  std::shared_ptr<encryption::LibsodiumCryptoBox> crypto;
  std::shared_ptr<persistence::StoreManager> stores;
  std::shared_ptr<space::RoomConversationCache> cache;
};

void ReplaceDirectory(benchmark::State& state) {
  CacheWorld world;
  const space::SpaceConversationDirectory directory = directoryOf(kEntries);
  // This first write fills the cache outside the timed loop, so each timed pass replaces an equal
  // directory that is already there and none measures filling an empty one.
  world.cache->replaceDirectory(directory);
  for (auto _ : state) world.cache->replaceDirectory(directory);
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(ReplaceDirectory)->Unit(benchmark::kMillisecond);

void ReplaceDirectoryOneChanged(benchmark::State& state) {
  CacheWorld world;
  const space::SpaceConversationDirectory directory = directoryOf(kEntries);
  space::SpaceConversationDirectory changed = directory;
  // Entry 2500 alone differs, and only in its row's name; its separate title keeps the old text.
  changed.entries[kEntries / 2].row.name = "Renamed";
  world.cache->replaceDirectory(directory);
  bool flip = false;
  for (auto _ : state) {
    // The cache starts with the original, so the first pass writes the changed copy, the second
    // the original, and so on. Writing the same copy each time would make a real change only in
    // the first pass.
    flip = !flip;
    world.cache->replaceDirectory(flip ? changed : directory);
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(ReplaceDirectoryOneChanged)->Unit(benchmark::kMillisecond);

// The directory's rows through the C API in the schema's insert, each title as `titleOf` gives
// it (a byte container kept until the row is stepped).
template <class TitleOf>
void insertPlainRows(sqlite3* db, const space::SpaceConversationDirectory& directory, TitleOf&& titleOf) {
  // One statement serves all rows and is reset after each. The caller opens the transaction around
  // this call; without it every insert would commit by itself.
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO `conversations` (`id`,`vault_id`,`title`,`last_activity_at`,`pinned_at`,"
                     "`pending_delete_at`,`created_at`,`updated_at`) VALUES (?,?,?,?,?,?,?,?)",
                     -1, &stmt, nullptr);
  for (int i = 0; i < kEntries; ++i) {
    const auto& row = directory.entries[i].row;
    // SQLITE_STATIC tells SQLite not to copy the bytes, so a title made by value needs this local
    // to stay alive until the step is done.
    const auto title = titleOf(row);
    sqlite3_bind_text(stmt, 1, row.id.c_str(), static_cast<int>(row.id.size()), SQLITE_STATIC);
    sqlite3_bind_text(stmt, 2, "vault", 5, SQLITE_STATIC);
    // Bound as a blob with its length, since a sealed title can contain zero bytes.
    sqlite3_bind_blob(stmt, 3, title.data(), static_cast<int>(title.size()), SQLITE_STATIC);
    // Activity times rise by one per row, from 1767312000000 for row 0 to 1767312004999 for row
    // 4999, while the other two times are the same in all rows.
    sqlite3_bind_int64(stmt, 4, 1767312000000 + i);
    sqlite3_bind_null(stmt, 5);
    sqlite3_bind_null(stmt, 6);
    sqlite3_bind_int64(stmt, 7, 1767225600000);
    sqlite3_bind_int64(stmt, 8, 1767398400000);
    sqlite3_step(stmt);
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);
}

// One seal of the directory's JSON, then the rows through the C API into a fresh database of
// the same schema, in one transaction.
void PackAndPlainInserts(benchmark::State& state) {
  CacheWorld world;
  const space::SpaceConversationDirectory directory = directoryOf(kEntries);
  const std::string json = space::cacheRecordJson().encodeToString(directory);
  std::shared_ptr<encryption::ContentCipher> cipher;
  // The callback copies the shared pointer out, so the loop can seal with the cipher of the
  // owner's space cache after the call has returned.
  world.stores->withSpaceCache(
      space::RoomConversationCache::cacheIdFor(*world.crypto, kOwner), [] { return true; },
      [&](const persistence::VorlaStorePtr&, const persistence::ContentCipherPtr& c) { cipher = c; });
  const std::string path = (world.root / "plain.db").string();
  for (auto _ : state) {
    state.PauseTiming();
    // Each pass starts from empty tables, otherwise the same ids would be inserted again. On the
    // first pass there is no file, which remove accepts without an error.
    fs::remove(path);
    { persistence::VorlaDatabaseBuilder(path).build(); }
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    state.ResumeTiming();

    // Nothing else uses the sealed bytes, so the result is handed to the benchmark library to keep
    // the work from being optimized away.
    benchmark::DoNotOptimize(cipher->pack(platform::asBytes(json)));
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    insertPlainRows(db, directory, [](const model::dto::ConversationListRow& row) { return std::string_view(row.name); });
    // The commit is inside the timed part, so the cost of writing the transaction out is counted.
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);

    state.PauseTiming();
    // Closing is left out of the time and comes before the next pass removes the file.
    sqlite3_close(db);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(PackAndPlainInserts)->Unit(benchmark::kMillisecond);

// The directory's text built field by field with nlohmann, in the order the cache writes it.
std::string plainJson(const space::SpaceConversationDirectory& directory) {
  // The ordered variant keeps keys as inserted; the default nlohmann object sorts them, and the
  // text would then differ from the cache's.
  nlohmann::ordered_json entries = nlohmann::ordered_json::array();
  for (const auto& entry : directory.entries) {
    // A braced list made only of pairs that start with a string becomes a JSON object, not an
    // array of arrays.
    nlohmann::ordered_json row = {{"id", entry.row.id},
                                  {"name", entry.row.name},
                                  {"created_at", entry.row.createdAt},
                                  {"last_activity_at", entry.row.lastActivityAt},
                                  {"revision", *entry.row.revision}};
    entries.push_back({{"row", std::move(row)},
                       {"spaceId", entry.spaceId},
                       {"shared", entry.shared},
                       {"title", *entry.title},
                       {"recordRevision", *entry.recordRevision}});
  }
  const auto& access = directory.access;
  nlohmann::ordered_json document = {
      {"access",
       {{"accountId", access.accountId}, {"personalSpaceId", access.personalSpaceId}, {"familyId", *access.familyId}}},
      {"entries", std::move(entries)}};
  return document.dump();
}

// The cipher's packed form: version byte, fresh nonce, secret box.
std::vector<unsigned char> plainSeal(const unsigned char* key, const void* text, std::size_t size) {
  // A 37-byte name gives 1 + 24 + 16 + 37 = 78 bytes: the version at 0, the nonce from 1, and from
  // 25 the box, which is the authentication tag followed by the encrypted text.
  std::vector<unsigned char> out(1 + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + size);
  out[0] = 1;
  // One key seals the document and all the names, so every call needs its own nonce; repeating one
  // under the same key would expose how the texts relate.
  randombytes_buf(out.data() + 1, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(out.data() + 1 + crypto_secretbox_NONCEBYTES, static_cast<const unsigned char*>(text), size,
                        out.data() + 1, key);
  return out;
}

void PlainFullRewrite(benchmark::State& state) {
  CacheWorld world;
  const space::SpaceConversationDirectory directory = directoryOf(kEntries);
  // Checked once before timing: a field added to the cache's encoding, or a changed order, stops
  // this benchmark instead of letting it measure different text.
  if (plainJson(directory) != space::cacheRecordJson().encodeToString(directory)) {
    state.SkipWithError("the plain JSON differs from the cache's");
    return;
  }
  // A return of 1 means the library was already initialized, which is fine here; only a negative
  // value is a failure.
  if (sodium_init() < 0) std::abort();
  unsigned char key[crypto_secretbox_KEYBYTES];
  randombytes_buf(key, sizeof key);
  const std::string path = (world.root / "plain.db").string();
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(path);
    { persistence::VorlaDatabaseBuilder(path).build(); }
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    state.ResumeTiming();

    // Building the text is timed here, unlike in PackAndPlainInserts, where it is encoded before
    // the loop.
    const std::string json = plainJson(directory);
    const std::vector<unsigned char> sealed = plainSeal(key, json.data(), json.size());
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* document = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO `space_cache` (`id`,`payload`) VALUES ('directory',?)", -1, &document,
                       nullptr);
    // The sealed vector is bound without a copy and outlives the step below.
    sqlite3_bind_blob(document, 1, sealed.data(), static_cast<int>(sealed.size()), SQLITE_STATIC);
    sqlite3_step(document);
    sqlite3_finalize(document);
    // Each name is sealed as its row is inserted, so the 5,000 seals fall inside the open
    // transaction.
    insertPlainRows(db, directory, [&](const model::dto::ConversationListRow& row) {
      return plainSeal(key, row.name.data(), row.name.size());
    });
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);

    state.PauseTiming();
    sqlite3_close(db);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(PlainFullRewrite)->Unit(benchmark::kMillisecond);

}  // namespace
