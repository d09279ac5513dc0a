// The work put off until the first window's first frame: after that frame and once only, at
// once without a window, and after the bound for a window that shows no frame.
#include "app/shell/main/first_frame.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickWindow>

#include <atomic>
#include <chrono>

#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::first_frame_test {
namespace {

using platform::uitest::waitUntil;
using namespace std::chrono_literals;

TEST(AfterFirstFrame, RunsOnceRightAfterTheFirstFrameAndNeverBefore) {
  QQuickWindow window;
  window.resize(200, 120);
  std::atomic<int> frames = 0;
  QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { ++frames; }, Qt::DirectConnection);
  int runs = 0;
  int framesAtRun = -1;
  // A bound far beyond the test: only the frame can run it.
  afterFirstFrame(&window, [&] {
    ++runs;
    framesAtRun = frames.load();
  }, std::chrono::minutes(10));
  EXPECT_EQ(runs, 0);
  window.show();
  ASSERT_TRUE(waitUntil([&] { return runs == 1; }, 30s));
  EXPECT_GE(framesAtRun, 1);
  // Later frames run nothing more.
  const int seen = frames.load();
  window.update();
  ASSERT_TRUE(waitUntil([&] { return frames.load() > seen; }, 30s));
  QCoreApplication::processEvents();
  EXPECT_EQ(runs, 1);
}

TEST(AfterFirstFrame, WithoutAWindowItRunsAtOnceAndAWindowThatShowsNoFrameWaitsOnlyTheBound) {
  int runs = 0;
  afterFirstFrame(nullptr, [&] { ++runs; });
  EXPECT_EQ(runs, 1);

  QQuickWindow hidden;  // never shown: no frame comes
  int late = 0;
  afterFirstFrame(&hidden, [&] { ++late; }, 20ms);
  EXPECT_EQ(late, 0);
  ASSERT_TRUE(waitUntil([&] { return late == 1; }, 30s));
  // Shown afterwards, its first frame finds the work done.
  std::atomic<int> frames = 0;
  QObject::connect(&hidden, &QQuickWindow::frameSwapped, &hidden, [&] { ++frames; }, Qt::DirectConnection);
  hidden.resize(200, 120);
  hidden.show();
  ASSERT_TRUE(waitUntil([&] { return frames.load() > 0; }, 30s));
  QCoreApplication::processEvents();
  EXPECT_EQ(late, 1);
}

}  // namespace
}  // namespace vorla::app::first_frame_test
