/*
 * Runs a counter's view model both behind its real QML view and on its own, against a state stream
 * that each test owns. Values reach the view by way of Qt's event loop, so the first test polls
 * with waitUntil instead of reading the text at once. The other two capture the log and take an
 * empty one as the sign that nothing failed on the way.
 */
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QUrl>

#include <cstdlib>

#include "app/bridge/tests/sample/counter_view_model.hpp"
#include "platform/log/system_log.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::sample::sample_counter_test {
namespace {

const QUrl kCounterView(QStringLiteral("qrc:/Vorla/Sample/Counter.qml"));

// Gives an empty string while the item is missing, so a poll on it goes on waiting instead of
// dereferencing null.
QString shownText(QObject* root) {
  QQuickItem* text = platform::uitest::findItem(root, "countText");
  return text ? text->property("text").toString() : QString();
}

TEST(SampleCounter, OpensAWindowAndAClickCallsTheActionOnce) {
  platform::MutableStateStream<int> counter(5);
  CounterViewModel viewModel(counter);
  // Declared after the view model, so it is destroyed first and its bindings never outlive the
  // object they read.
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.load(kCounterView, {{"viewModel", QVariant::fromValue(&viewModel)}})) << view.errors().toStdString();
  ASSERT_TRUE(view.window()->isVisible());
  ASSERT_TRUE(platform::uitest::waitUntil([&] { return shownText(view.root()) == "Count: 5"; }))
      << shownText(view.root()).toStdString();

  QQuickItem* button = platform::uitest::findItem(view.root(), "incrementButton");
  ASSERT_NE(button, nullptr);
  platform::uitest::click(button);
  ASSERT_TRUE(platform::uitest::waitUntil([&] { return shownText(view.root()) == "Count: 6"; }));
  EXPECT_EQ(viewModel.incrementCalls(), 1);
  EXPECT_EQ(counter.value(), 6);

  // For people: a picture of the sample when asked for one.
  if (const char* folder = std::getenv("VORLA_UI_SNAPSHOT_DIR")) {
    platform::uitest::saveWindowPng(view.window(), QString::fromUtf8(folder) + "/sample-counter.png");
  }
}

TEST(SampleCounter, AViewModelDestroyedWithValuesOnTheirWayIsNeverCalled) {
  auto log = std::make_shared<platform::CapturingLogSink>();
  platform::ScopedLogSink scopedLog(log);
  platform::MutableStateStream<int> counter(0);
  for (int round = 0; round < 20; ++round) {
    auto viewModel = std::make_unique<CounterViewModel>(counter);
    counter.set(round + 1);
    viewModel.reset();  // its deliveries may still be queued on Qt's loop
  }
  bool drained = false;
  // Posted once the last view model is gone; waiting for it turns the event loop, which gives
  // leftover deliveries their turn before the log is read.
  platform::Dispatchers::main()->dispatch([&] { drained = true; });
  ASSERT_TRUE(platform::uitest::waitUntil([&] { return drained; }));
  EXPECT_TRUE(log->records().empty());
}

TEST(SampleCounter, ActionsFromQmlRunInsideTheGuard) {
  auto log = std::make_shared<platform::CapturingLogSink>();
  platform::ScopedLogSink scopedLog(log);
  platform::MutableStateStream<int> counter(1);
  CounterViewModel viewModel(counter);
  // Called by name through the meta-object and directly on this thread, so the new value can be
  // checked without waiting.
  QMetaObject::invokeMethod(&viewModel, "increment");
  EXPECT_EQ(counter.value(), 2);
  EXPECT_TRUE(log->records().empty());
}

}  // namespace
}  // namespace vorla::app::sample::sample_counter_test
