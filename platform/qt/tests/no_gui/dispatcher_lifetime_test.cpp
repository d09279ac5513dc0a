// The main dispatcher against the life of the application object, which the harness's one
// GUI application cannot show: here each test makes and destroys its own core application.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <memory>
#include <thread>

#include "platform/async/scope.hpp"
#include "platform/core/errors.hpp"
#include "platform/qt/qt_main_dispatcher.hpp"

namespace platform::dispatcher_lifetime_test {
namespace {

TEST(QtMainDispatcherLifetime, PostsAfterTheApplicationIsGoneAreRefused) {
  int argc = 1;
  char name[] = "dispatcher_lifetime_test";
  char* argv[] = {name, nullptr};
  auto application = std::make_unique<QCoreApplication>(argc, argv);
  auto dispatcher = std::make_shared<QtMainDispatcher>(*application);
  std::atomic<int> ran{0};

  dispatcher->dispatch([&] { ++ran; });
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(ran.load(), 1);

  dispatcher->dispatch([&] { ++ran; });  // still queued when the application goes
  application.reset();
  EXPECT_THROW(dispatcher->dispatch([&] { ++ran; }), IllegalStateError);
  std::thread([&] { EXPECT_THROW(dispatcher->dispatch([&] { ++ran; }), IllegalStateError); }).join();
  EXPECT_EQ(ran.load(), 1);

  // A new application and a new dispatcher work as before.
  application = std::make_unique<QCoreApplication>(argc, argv);
  auto next = std::make_shared<QtMainDispatcher>(*application);
  next->dispatch([&] { ++ran; });
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(ran.load(), 2);
}

// Jobs on the main dispatcher end when the application goes: nobody waits on them for ever.
TEST(QtMainDispatcherLifetime, JobsWhoseBodiesCannotRunEndWhenTheApplicationGoes) {
  int argc = 1;
  char name[] = "dispatcher_lifetime_test";
  char* argv[] = {name, nullptr};
  auto application = std::make_unique<QCoreApplication>(argc, argv);
  auto dispatcher = std::make_shared<QtMainDispatcher>(*application);
  auto scope = Scope::create(Job::Kind::Supervisor, dispatcher);
  std::atomic<int> ran{0};

  auto queued = scope.launch([&] { ++ran; });
  auto atomic = scope.launch([&] { ++ran; }, Start::Atomic);
  application.reset();
  // The bodies were discarded with the application's queue: both jobs end cancelled.
  withTimeout(std::chrono::seconds(10), [&] {
    queued->join();
    atomic->cancelAndJoin();
  });
  EXPECT_TRUE(queued->isCancelled());
  EXPECT_TRUE(atomic->isCancelled());

  // Later work is refused at once.
  auto later = scope.launch([&] { ++ran; });
  withTimeout(std::chrono::seconds(10), [&] { later->join(); });
  EXPECT_TRUE(later->isCancelled());
  EXPECT_THROW(withTimeout(std::chrono::seconds(10), [&] { withDispatcher(dispatcher, [&] { ++ran; }); }),
               IllegalStateError);
  EXPECT_EQ(ran.load(), 0);
  scope.cancel();
  scope.job()->joinNonCancellable();
}

}  // namespace
}  // namespace platform::dispatcher_lifetime_test
