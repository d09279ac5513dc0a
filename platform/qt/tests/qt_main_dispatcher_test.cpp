/*
 * Checks that tasks posted to the main dispatcher run on the GUI thread in each poster's order,
 * and that a throwing one is logged without ending the loop. The test body itself occupies the GUI
 * thread, so tasks from other threads run while uitest::waitUntil turns the event loop. The log
 * tests install a capturing sink for their scope and count its records.
 */
#include "platform/qt/qt_main_dispatcher.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/core/errors.hpp"
#include "platform/log/system_log.hpp"
#include "platform/qt/main_thread_guard.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace platform::qt_main_dispatcher_test {
namespace {

TEST(QtMainDispatcher, IsInstalledAndKnowsTheGuiThread) {
  auto main = Dispatchers::main();
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(main->isMainThread());
  // Starts as true so that the check below fails unless the worker really wrote its answer.
  bool onWorker = true;
  std::thread([&] { onWorker = main->isMainThread(); }).join();
  EXPECT_FALSE(onWorker);
}

TEST(QtMainDispatcher, PostsFromManyThreadsRunOnTheGuiThreadInEachThreadsOrder) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 500;
  auto main = Dispatchers::main();
  std::vector<std::vector<int>> seen(kThreads);  // touched on the GUI thread only
  int offGuiThread = 0;
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        main->dispatch([&, t, i] {
          if (!main->isMainThread()) ++offGuiThread;
          seen[static_cast<std::size_t>(t)].push_back(i);
        });
      }
    });
  }
  // After the joins all 8 × 500 = 4000 tasks are posted; the wait then only has to drain them.
  for (auto& poster : posters) poster.join();
  ASSERT_TRUE(uitest::waitUntil([&] {
    for (const auto& list : seen) {
      if (list.size() != kPerThread) return false;
    }
    return true;
  }, std::chrono::seconds(20)));
  std::vector<int> expected(kPerThread);
  for (int i = 0; i < kPerThread; ++i) expected[static_cast<std::size_t>(i)] = i;
  for (const auto& list : seen) EXPECT_EQ(list, expected);
  EXPECT_EQ(offGuiThread, 0);
}

TEST(QtMainDispatcher, AThrowingTaskIsLoggedOnceAndTheLoopGoesOn) {
  auto capture = std::make_shared<CapturingLogSink>();
  ScopedLogSink scoped(capture);
  auto main = Dispatchers::main();
  bool after = false;
  main->dispatch([] { throw std::runtime_error("card 4242 4242 4242 4242"); });
  main->dispatch([] { throw CancellationError("screen closed"); });
  // Posted last from the same thread, so once it has run both throwing tasks have run too.
  main->dispatch([&] { after = true; });
  ASSERT_TRUE(uitest::waitUntil([&] { return after; }));
  auto records = capture->records();
  // Two tasks threw, but the cancellation leaves no record. The one record names the exception's
  // type and leaves out its text.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, LogLevel::error);
  EXPECT_EQ(records[0].category, "MainThread");
  EXPECT_NE(records[0].message.find("runtime_error"), std::string::npos) << records[0].message;
  EXPECT_EQ(records[0].message.find("4242"), std::string::npos) << records[0].message;
}

TEST(MainThreadGuard, GivesTheFallbackWhenTheEntryThrows) {
  auto capture = std::make_shared<CapturingLogSink>();
  ScopedLogSink scoped(capture);
  EXPECT_EQ(runGuarded([] { return 7; }, 0), 7);
  // The return type is spelled out because a lambda that only throws would deduce void.
  EXPECT_EQ(runGuarded([]() -> int { throw std::logic_error("no"); }, -1), -1);
  EXPECT_EQ(capture->records().size(), 1u);
}

}  // namespace
}  // namespace platform::qt_main_dispatcher_test
