#include "platform/qt/testing/ui_testing.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>

#include <chrono>
#include <thread>

namespace platform::ui_testing_test {
namespace {

using namespace std::chrono_literals;

// A wait gives up only once it has looked at what came within its bound. One turn of the loop
// can outlast the bound (a window's first load on a busy machine builds its whole content in
// one); what another thread posted meanwhile waits in the queue behind that turn, and the wait
// handles it before its last look instead of reporting that it never came.
TEST(UiTestingWait, WhatCameDuringATurnLongerThanTheBoundIsSeen) {
  constexpr auto kBound = 50ms;
  QObject sender;
  // The long turn: the rename is posted from another thread as it begins, and the turn goes on
  // well past the bound. (Both are the sender's, dropped if it goes first.)
  QMetaObject::invokeMethod(
      &sender,
      [&] {
        std::thread([&] {
          QMetaObject::invokeMethod(&sender, [&] { sender.setObjectName(QStringLiteral("came")); },
                                    Qt::QueuedConnection);
        }).join();
        QElapsedTimer turn;
        turn.start();
        while (turn.elapsed() < 4 * kBound.count()) {
        }
      },
      Qt::QueuedConnection);
  EXPECT_TRUE(uitest::waitUntil([&] { return !sender.objectName().isEmpty(); }, kBound));
  EXPECT_EQ(sender.objectName(), QStringLiteral("came"));
}

}  // namespace
}  // namespace platform::ui_testing_test
