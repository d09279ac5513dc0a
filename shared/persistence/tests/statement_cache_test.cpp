// Statements are compiled once per connection and handed out again; these cases check that a
// reused statement never carries state (a failed step, old bindings, a half-read result) into
// its next use, and that change tracking stays one re-run per committed transaction.

#include <gtest/gtest.h>

#include <atomic>

#include "shared/persistence/tests/encrypted_test_support.hpp"
#include "shared/persistence/tests/test_support.hpp"
#include "shared/persistence/upsert.hpp"

namespace vorla::persistence::testing::statement_cache_test {
namespace {

class StatementCache : public ::testing::Test {
 protected:
  void SetUp() override {
    connection.execute("CREATE TABLE t (id TEXT PRIMARY KEY, note TEXT)");
    connection.execute("CREATE TABLE source (id TEXT)");
  }
  std::vector<std::string> column(const std::string& sql) {
    auto s = connection.prepare(sql);
    std::vector<std::string> out;
    while (s.step()) out.push_back(s.isNull(0) ? "NULL" : s.text(0));
    return out;
  }

  Connection connection{":memory:"};
};

TEST_F(StatementCache, StatementThatFailedMidStepIsResetAndReusable) {
  constexpr const char* kInsert = "INSERT INTO t (id, note) VALUES (?, ?)";
  // Copies rows one by one; the second source row collides, so the step fails after the
  // first row was already inserted by it.
  constexpr const char* kCopy = "INSERT INTO t (id) SELECT id FROM source";
  connection.prepare(kInsert).bind(1, "a").bind(2, "first").run();
  EXPECT_THROW(connection.prepare(kInsert).bind(1, "a").bind(2, "again").run(), SqliteError);
  // Reused without binding the note: the old binding must be gone, and the failed step reset.
  connection.prepare(kInsert).bind(1, "b").run();
  EXPECT_EQ(column("SELECT coalesce(note, 'NULL') FROM t ORDER BY id"), (std::vector<std::string>{"first", "NULL"}));

  connection.execute("INSERT INTO source VALUES ('c'), ('a')");
  try {
    connection.prepare(kCopy).run();
    FAIL() << "the copy should hit the primary key";
  } catch (const SqliteError& error) {
    EXPECT_TRUE(error.isUniqueViolation()) << error.what();
  }
  EXPECT_EQ(column("SELECT id FROM t ORDER BY id"), (std::vector<std::string>{"a", "b"})) << "statement rolled back";
  connection.execute("DELETE FROM source WHERE id = 'a'");
  connection.prepare(kCopy).run();
  EXPECT_EQ(column("SELECT id FROM t ORDER BY id"), (std::vector<std::string>{"a", "b", "c"}));

  // The duplicate-tolerant run reports the refusal without throwing and leaves the statement usable.
  EXPECT_FALSE(connection.prepare(kInsert).bind(1, "c").runUnlessDuplicate());
  EXPECT_TRUE(connection.prepare(kInsert).bind(1, "d").runUnlessDuplicate());
  EXPECT_EQ(column("SELECT id FROM t ORDER BY id"), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(connection.cachedStatementCount(), 4u) << "two inserts and two queries, each kept once";
}

TEST_F(StatementCache, NestedUseOfOneTextAndAHalfReadResultStayIndependent) {
  connection.execute("INSERT INTO t (id) VALUES ('a'), ('b'), ('c')");
  constexpr const char* kAll = "SELECT id FROM t ORDER BY id";
  std::vector<std::string> pairs;
  {
    auto outer = connection.prepare(kAll);
    while (outer.step()) {
      // Same text while the outer statement is mid-result: must not be the same statement.
      auto inner = connection.prepare(kAll);
      ASSERT_TRUE(inner.step());
      pairs.push_back(outer.text(0) + inner.text(0));
    }
  }
  EXPECT_EQ(pairs, (std::vector<std::string>{"aa", "ba", "ca"}));
  {
    auto half = connection.prepare(kAll);
    ASSERT_TRUE(half.step());  // abandoned after one row
  }
  EXPECT_EQ(column(kAll), (std::vector<std::string>{"a", "b", "c"})) << "the next use starts from the first row";
  // A schema change recompiles a cached statement instead of failing it.
  connection.execute("ALTER TABLE t ADD COLUMN extra INTEGER");
  EXPECT_EQ(column(kAll).size(), 3u);
}

TEST_F(StatementCache, GeneratedTextsDoNotGrowTheCacheWithoutBound) {
  for (int n = 1; n <= 300; ++n) {
    auto s = connection.prepare("SELECT id FROM t WHERE id IN (" + placeholders(static_cast<std::size_t>(n)) + ")");
    for (int i = 1; i <= n; ++i) s.bind(i, "x");
    EXPECT_FALSE(s.step());
  }
  EXPECT_LE(connection.cachedStatementCount(), 128u);
}

class ObservedRuns : public DatabaseTest {};

TEST_F(ObservedRuns, QueryRerunsOncePerCommittedTransactionAndNeverAfterRollback) {
  std::atomic<int> runs{0};
  auto count = [&](Connection& c) {
    ++runs;
    auto s = c.prepare("SELECT count(*) FROM space_cache");
    return s.step() ? s.int64(0) : std::int64_t{-1};
  };
  Bytes payload(16, 0x11);
  Collector<std::int64_t> observed(db->database().observe<std::int64_t>({"space_cache"}, count));
  EXPECT_EQ(observed.next(), 0);
  db->database().write([&](Connection&) {
    for (int i = 0; i < 50; ++i) cache().put({"row-" + std::to_string(i), payload});
    for (int i = 0; i < 50; ++i) cache().put({"row-" + std::to_string(i), payload});  // updates
  });
  EXPECT_EQ(observed.next(), 50);
  EXPECT_THROW(db->database().write([&](Connection&) {
    cache().put({"rolled-back", payload});
    throw std::runtime_error("abandon");
  }),
               std::runtime_error);
  cache().put({"row-50", payload});
  EXPECT_EQ(observed.next(), 51) << "neither the rollback nor the 100 rows of one commit emitted again";
  EXPECT_EQ(runs.load(), 3);
  writer().upsertConversation(conversation("c1"));  // an unwatched table
  cache().remove("row-0");
  EXPECT_EQ(observed.next(), 50);
  EXPECT_EQ(runs.load(), 4);
}

}  // namespace
}  // namespace vorla::persistence::testing::statement_cache_test
