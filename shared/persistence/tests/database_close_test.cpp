/*
 * Closes a database while it is idle, from inside its own transaction and while another task holds
 * a transaction open, and checks what callers then see. Failures are turned into text so that type
 * and message are compared together. The concurrent case is ordered by two signals, one sent from
 * inside the transaction and one that lets it finish, and the file is then reopened to count what
 * was committed.
 */
#include <gtest/gtest.h>

#include "platform/async/completable_deferred.hpp"
#include "platform/async/scope.hpp"
#include "shared/persistence/tests/encrypted_test_support.hpp"

namespace vorla::persistence::testing::database_close_test {
namespace {

// Gives the short type name and the message of a std::exception, such as "IllegalStateError: ...",
// or "no failure" when fn returns. Anything thrown that is not a std::exception passes through.
template <class F>
std::string failureOf(F fn) {
  try {
    fn();
  } catch (const std::exception& error) {
    return platform::shortTypeName(error) + ": " + error.what();
  }
  return "no failure";
}

TEST_F(DatabaseTest, CloseEndsEveryCallAndEveryObservedQuery) {
  writer().upsertConversation(conversation("c1"));
  Collector<std::vector<ConversationEntity>> observed(reader().observeConversations());
  EXPECT_EQ(observed.next().size(), 1u);

  db->close();
  EXPECT_TRUE(db->isClosed());
  const std::string closed = "DatabaseClosedError: The database is closed.";
  EXPECT_EQ(failureOf([&] { reader().countConversations(); }), closed);
  EXPECT_EQ(failureOf([&] { writer().upsertConversation(conversation("c2")); }), closed);
  // The first emission was already taken above, so this call meets the end of a stream that was
  // open when the database closed.
  EXPECT_EQ(failureOf([&] { observed.next(); }), closed);
  EXPECT_EQ(failureOf([&] { Collector<std::vector<ConversationEntity>>(reader().observeConversations()).next(); }),
            closed);
  EXPECT_NO_THROW(db->close());
}

TEST_F(DatabaseTest, CloseWaitsForTheTransactionInProgressAndIsRefusedInsideOne) {
  // The refusal leaves the database open, and the rest of the test goes on using it.
  EXPECT_EQ(failureOf([&] { db->database().write([&](Connection&) { db->close(); }); }),
            "IllegalStateError: A database cannot be closed inside its own transaction.");

  platform::CompletableDeferred<void> inside;
  platform::CompletableDeferred<void> release;
  auto scope = platform::Scope::create();
  auto writing = scope.async([&] {
    writer().upsertConversation(conversation("c1"));
    db->database().write([&](Connection&) {
      inside.complete();
      release.asDeferred().await();
      writer().upsertConversation(conversation("c2"));
    });
  });
  // Past this point the transaction is known to be open, so the close below cannot get in before
  // it.
  platform::withTimeout(std::chrono::seconds(20), [&] { inside.asDeferred().await(); });
  auto closing = scope.async([&] { db->close(); });
  release.complete();
  platform::withTimeout(std::chrono::seconds(20), [&] {
    writing.await();
    closing.await();
  });
  EXPECT_TRUE(db->isClosed());
  // The transaction finished before the close: both rows are in the file.
  auto reopened = openDatabase(dir.file("test.db"));
  EXPECT_EQ(reopened->rawSyncDao().countConversations(), 2);
}

}  // namespace
}  // namespace vorla::persistence::testing::database_close_test
