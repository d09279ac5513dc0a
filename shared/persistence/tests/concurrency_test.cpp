/*
 * Four tasks append to four conversations of one database at the same time, and after each append
 * the task reads its own conversation back. The conversations exist before a task starts, and the
 * chains are checked after the jobs are joined, so the final reads race with no append.
 */
#include <gtest/gtest.h>

#include "platform/async/scope.hpp"
#include "shared/persistence/tests/test_support.hpp"

namespace vorla::persistence::testing::concurrency_test {
namespace {

class Concurrency : public DatabaseTest {};

TEST_F(Concurrency, WritersOnSeveralTasksKeepEveryChainIntact) {
  constexpr int kTasks = 4, kMessages = 25;
  for (int t = 0; t < kTasks; ++t) writer().upsertConversation(conversation("c" + std::to_string(t)));
  auto scope = platform::Scope::create(platform::Job::Kind::Normal);
  std::vector<std::shared_ptr<platform::Job>> jobs;
  for (int t = 0; t < kTasks; ++t) {
    // t is captured by value because the loop changes it while earlier tasks are still running.
    jobs.push_back(scope.launch([this, t] {
      const std::string c = "c" + std::to_string(t);
      for (int i = 0; i < kMessages; ++i) {
        auto id = c + "-m" + std::to_string(i);
        writer().appendMessage(message(id, c, i), {event(id + "-e", id, 0)});
        // Reads from other tasks never see a message without its event.
        auto snapshot = reader().getMessageSnapshot(c);
        EXPECT_EQ(snapshot.messages.size(), snapshot.events.size());
      }
    }));
  }
  for (auto& job : jobs) job->join();
  for (int t = 0; t < kTasks; ++t) {
    auto messages = reader().getMessages("c" + std::to_string(t));
    ASSERT_EQ(messages.size(), static_cast<std::size_t>(kMessages));
    // Starts at 1 because the first message has no predecessor to compare with.
    for (int i = 1; i < kMessages; ++i) EXPECT_EQ(messages[i].previousMessageId, messages[i - 1].id);
  }
}

}  // namespace
}  // namespace vorla::persistence::testing::concurrency_test
