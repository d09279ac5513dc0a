/*
 * Tests a command that runs the action offered in the key window. A `MacKeyWindowActionReader` is
 * one offer: it gets a command and an action, and counts once it has a parent item in a window.
 * The command picks the latest eligible offer; placements, removals and action changes take effect
 * on the next main turn, while a change of key window takes effect at once. The fixture therefore
 * runs `nextMainTurns()` between changing an offer and checking the command, and its actions write
 * their names to a shared script array that `ran()` reads and empties.
 */
#include "app/shell/mac_key_window_action.hpp"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QSignalSpy>

#include <memory>
#include <stdexcept>

#include "platform/async/dispatcher.hpp"
#include "platform/log/system_log.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::mac_key_window_action_test {
namespace {

using platform::uitest::activate;
using platform::uitest::nextMainTurns;
using platform::uitest::QmlView;
using platform::uitest::waitUntil;

// Two windows of the application, each with a place for offers, and a command over the real
// key window.
class KeyWindowActionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (QmlView* view : {&first_, &second_}) {
      ASSERT_TRUE(view->loadText("import QtQuick\nItem { width: 100; height: 100; Item { objectName: \"hidden\"; visible: false } }"))
          << view->errors().toStdString();
    }
    // Offers count only in the key window, so each test starts with the first window as the key
    // one.
    ASSERT_TRUE(activate(first_.window()));
    // The array and the actions that push to it come from the same engine, since a `QJSValue`
    // cannot be passed between engines. Offers placed in the second window use it too.
    log_ = first_.engine().newArray();
  }

  // An offer of `command_` whose action records `name` (none: no action), not yet placed.
  std::unique_ptr<MacKeyWindowActionReader> offer(const char* name) {
    auto reader = std::make_unique<MacKeyWindowActionReader>();
    reader->setCommand(&command_);
    if (name != nullptr) {
      // The outer function is called once to bind the array and the name; what it returns is the
      // action itself, which pushes that name when run.
      reader->setAction(first_.engine()
                            .evaluate("(function(log, name) { return function() { log.push(name) } })")
                            .call({log_, QJSValue(QString::fromLatin1(name))}));
    }
    return reader;
  }
  // Gives the offer its parent, either the view's root or the item named `in`. This is the step
  // that makes it eligible.
  static void place(MacKeyWindowActionReader& reader, QmlView& view, const char* in = nullptr) {
    reader.setParentItem(in == nullptr ? qobject_cast<QQuickItem*>(view.root())
                                       : platform::uitest::findItem(view.root(), QString::fromLatin1(in)));
  }
  // Returns the names recorded since the last call, joined in running order, and clears them, so
  // each check sees only the latest actions.
  QString ran() {
    QString names;
    for (int i = 0; i < log_.property("length").toInt(); ++i) names += log_.property(i).toString();
    log_.setProperty(QStringLiteral("length"), 0);  // the actions keep this very array
    return names;
  }

  QmlView first_;
  QmlView second_;
  QtWindowSystem windows_;
  // Works on `windows_`, which is declared before it and so outlives it.
  MacKeyWindowAction command_{windows_};
  QJSValue log_;
};

TEST_F(KeyWindowActionTest, TheLastPlacedOfferRunsAndRemovingItRestoresTheOther) {
  auto a = offer("a");
  auto b = offer("b");
  place(*a, first_);
  place(*b, first_);
  // A later placement gets a higher order, and the highest eligible one is chosen.
  EXPECT_LT(a->order(), b->order());
  nextMainTurns();
  ASSERT_TRUE(command_.isAvailable());
  EXPECT_EQ(command_.currentOffer(), b.get());
  EXPECT_TRUE(command_.perform());
  EXPECT_EQ(ran(), "b");

  // Removing the parent withdraws the offer although the reader itself still exists.
  b->setParentItem(nullptr);
  nextMainTurns();
  EXPECT_EQ(command_.currentOffer(), a.get());
  EXPECT_TRUE(command_.perform());
  EXPECT_EQ(ran(), "a");
}

TEST_F(KeyWindowActionTest, APlacementAndAnActionChangeCountOnTheNextTurn) {
  QSignalSpy changes(&command_, &MacKeyWindowAction::isAvailableChanged);
  auto a = offer("a");
  place(*a, first_);
  EXPECT_FALSE(command_.isAvailable());  // not during the placement
  nextMainTurns();
  EXPECT_TRUE(command_.isAvailable());
  EXPECT_EQ(changes.count(), 1);

  a->setAction(QJSValue(QJSValue::UndefinedValue));
  // The old availability stands until the next turn, even though the action is already gone.
  EXPECT_TRUE(command_.isAvailable());
  nextMainTurns();
  EXPECT_FALSE(command_.isAvailable());
  // With no current offer `perform` does nothing and reports false.
  EXPECT_FALSE(command_.perform());
  EXPECT_EQ(changes.count(), 2);

  // A refresh that finds nothing new tells nobody.
  command_.refreshAvailability();
  EXPECT_EQ(changes.count(), 2);
}

// Neither offer qualifies: one has an action but a hidden parent, the other is visible but has no
// action.
TEST_F(KeyWindowActionTest, HiddenOrActionlessOffersDoNotCount) {
  auto hidden = offer("hidden");
  place(*hidden, first_, "hidden");
  auto actionless = offer(nullptr);
  place(*actionless, first_);
  nextMainTurns();
  EXPECT_FALSE(command_.isAvailable());
  EXPECT_EQ(command_.currentOffer(), nullptr);

  // Hidden is judged at each refresh, the ancestor's visibility included.
  platform::uitest::findItem(first_.root(), "hidden")->setVisible(true);
  // An explicit refresh judges the offers right away, so no turn is needed before the check.
  command_.refreshAvailability();
  EXPECT_EQ(command_.currentOffer(), hidden.get());
}

TEST_F(KeyWindowActionTest, AnOfferInAnotherWindowCountsOnlyOnceThatWindowIsKeyThenAtOnce) {
  auto elsewhere = offer("elsewhere");
  place(*elsewhere, second_);
  nextMainTurns();
  // The turn has passed and the placement is known, but the first window is still key.
  EXPECT_FALSE(command_.isAvailable());

  ASSERT_TRUE(activate(second_.window()));
  EXPECT_TRUE(command_.isAvailable());  // no further turn needed
  EXPECT_TRUE(command_.perform());
  EXPECT_EQ(ran(), "elsewhere");

  ASSERT_TRUE(activate(first_.window()));
  EXPECT_FALSE(command_.isAvailable());
}

TEST_F(KeyWindowActionTest, AFailingActionIsLoggedAndContained) {
  auto sink = std::make_shared<platform::CapturingLogSink>();
  platform::ScopedLogSink scoped(sink);
  auto failing = offer(nullptr);
  failing->setAction(first_.engine().evaluate("(function() { throw new Error('no flow') })"));
  place(*failing, first_);
  nextMainTurns();
  // True means that an action was run, not that it succeeded: the script error goes to the log and
  // does not reach the caller.
  EXPECT_TRUE(command_.perform());
  EXPECT_EQ(sink->records().size(), 1u);
}

TEST(MacKeyWindowAction, WithoutAKeyWindowBothCommandsAreUnavailable) {
  QmlView view;
  ASSERT_TRUE(view.loadText("import QtQuick\nItem { width: 10; height: 10 }"));
  // The fake lets the test take the key window away entirely without depending on the desktop.
  FakeWindowSystem windows;
  windows.setKeyWindow(view.window());
  MacKeyWindowAction back(windows);
  MacKeyWindowAction refresh(windows);
  QJSValue action = view.engine().evaluate("(function() {})");
  MacKeyWindowActionReader backOffer;
  backOffer.setCommand(&back);
  backOffer.setAction(action);
  MacKeyWindowActionReader refreshOffer;
  refreshOffer.setCommand(&refresh);
  refreshOffer.setAction(action);
  backOffer.setParentItem(qobject_cast<QQuickItem*>(view.root()));
  refreshOffer.setParentItem(qobject_cast<QQuickItem*>(view.root()));
  nextMainTurns();
  // Both must be available first, otherwise the checks after the loss of the key window would
  // prove nothing.
  ASSERT_TRUE(back.isAvailable() && refresh.isAvailable());

  windows.setKeyWindow(nullptr);
  // No turn is run in between: losing the key window counts at once, like switching to another.
  EXPECT_FALSE(back.isAvailable());
  EXPECT_FALSE(refresh.isAvailable());
}

TEST(MacKeyWindowAction, TheTwoCommandsAreMadeOnceAndReachableFromQml) {
  // Each accessor returns one lasting object, so offers made in QML and callers in C++ meet at the
  // same command.
  EXPECT_EQ(&MacKeyWindowAction::flowBack(), &MacKeyWindowAction::flowBack());
  EXPECT_NE(&MacKeyWindowAction::flowBack(), &MacKeyWindowAction::flowRefresh());
  QmlView view;
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import Vorla.Shell
Item {
  width: 10; height: 10
  MacKeyWindowActionReader { objectName: "reader"; command: MacKeyWindowAction.flowRefresh; action: () => {} }
})")) << view.errors().toStdString();
  auto* reader = qobject_cast<MacKeyWindowActionReader*>(platform::uitest::findItem(view.root(), "reader"));
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->command(), &MacKeyWindowAction::flowRefresh());
  EXPECT_TRUE(reader->hasAction());
  // The reader is an item among the interface's items, so it must not take mouse clicks meant for
  // them.
  EXPECT_EQ(reader->acceptedMouseButtons(), Qt::NoButton);
}

}  // namespace
}  // namespace vorla::app::mac_key_window_action_test
