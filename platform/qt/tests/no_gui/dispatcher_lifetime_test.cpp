// The main dispatcher against the life of the application object, which the harness's one
// GUI application cannot show: here each test makes and destroys its own core application.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <memory>
#include <thread>

#include "platform/qt/qt_main_dispatcher.hpp"

namespace platform {
namespace {

TEST(QtMainDispatcherLifetime, PostsAfterTheApplicationIsGoneAreDropped) {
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
  dispatcher->dispatch([&] { ++ran; });
  std::thread([&] { dispatcher->dispatch([&] { ++ran; }); }).join();
  EXPECT_EQ(ran.load(), 1);

  // A new application and a new dispatcher work as before.
  application = std::make_unique<QCoreApplication>(argc, argv);
  auto next = std::make_shared<QtMainDispatcher>(*application);
  next->dispatch([&] { ++ran; });
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(ran.load(), 2);
}

}  // namespace
}  // namespace platform
