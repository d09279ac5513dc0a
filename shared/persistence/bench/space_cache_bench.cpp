// Caching many space-cache rows through the data-access layer against the same inserts made
// directly through the C API in one transaction.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "shared/persistence/migrations.hpp"
#include "shared/persistence/space_cache_dao.hpp"
#include "shared/persistence/vorla_database.hpp"

namespace {

using namespace vorla::persistence;

// Times 10,000 inserts of 256-byte payloads, once through the access object inside a single write
// call and once with a reused prepared statement. Each iteration starts on a newly built database,
// prepared while the timer is paused.
constexpr int kRows = 10000;

std::string freshPath() {
  auto path = std::filesystem::temp_directory_path() / "vorla-space-cache-bench.db";
  std::filesystem::remove(path);
  // SQLite could try to roll a leftover journal back into the new file of the same name. Removing
  // a missing file is not an error.
  std::filesystem::remove(path.string() + "-journal");
  return path.string();
}

void DataAccessLayer(benchmark::State& state) {
  Bytes payload(256, 0x5a);
  for (auto _ : state) {
    state.PauseTiming();
    auto path = freshPath();
    VorlaDatabaseBuilder builder(path);
    auto db = builder.build();
    state.ResumeTiming();
    auto& dao = db->spaceCacheDao();
    db->database().write([&](Connection&) {
      for (int i = 0; i < kRows; ++i) dao.put({"row-" + std::to_string(i), payload});
    });
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(DataAccessLayer)->Unit(benchmark::kMillisecond);

void RawCApi(benchmark::State& state) {
  Bytes payload(256, 0x5a);
  for (auto _ : state) {
    state.PauseTiming();
    // Building and dropping the database here leaves a file that already has the space_cache table
    // the raw insert needs.
    auto path = freshPath();
    { VorlaDatabaseBuilder(path).build(); }
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    state.ResumeTiming();
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO `space_cache` (`id`,`payload`) VALUES (?,?)", -1, &stmt, nullptr);
    for (int i = 0; i < kRows; ++i) {
      std::string id = "row-" + std::to_string(i);
      // id dies at the end of each turn, so SQLite must copy it; payload outlives the statement
      // and can be bound in place.
      sqlite3_bind_text(stmt, 1, id.c_str(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
      sqlite3_bind_blob(stmt, 2, payload.data(), static_cast<int>(payload.size()), SQLITE_STATIC);
      sqlite3_step(stmt);
      sqlite3_reset(stmt);
    }
    // sqlite3_close refuses to close a connection that still has an unfinalized statement.
    sqlite3_finalize(stmt);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    state.PauseTiming();
    sqlite3_close(db);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(RawCApi)->Unit(benchmark::kMillisecond);

}  // namespace
