#include "platform/qt/quick/qml_attached.hpp"

#include <gtest/gtest.h>

#include <QQuickItem>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/qt/quick/accessible_focus.hpp"
#include "platform/qt/quick/focus_chain.hpp"
#include "platform/qt/quick/key_loop.hpp"
#include "platform/qt/quick/moving_hit_shape.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace platform::qml_attached_test {
namespace {

// What a rule reads of an item, by the attached type it reads.
struct Row {
  const char* name;
  const char* qml;                          // the item, attaching it
  std::function<bool(QQuickItem*)> reads;   // what the rule reads of it
};

const std::vector<Row>& rows() {
  static const std::vector<Row> table = {
      {"a covering card", "Item { FocusChain.covers: true }", [](QQuickItem* item) { return FocusChain::covers(item); }},
      {"a layer's default button",
       "Item { width: 100; height: 100; Button { width: 10; height: 10 } Button { y: 20; width: 10; height: 10; FocusChain.takesFirstFocus: true } }",
       [](QQuickItem* item) { return FocusChain::firstFocus(item->window()) == item->childItems().value(1); }},
      {"the composer", "Item { KeyLoop.role: KeyLoop.Composer }",
       [](QQuickItem* item) { return KeyLoop::roleOf(item) == KeyLoop::Composer; }},
      {"a list whose rows tell the focus", "Item { AccessibleFocus.tellsRows: true }",
       [](QQuickItem* item) { return AccessibleFocus::tellsRows(item); }},
      {"content that moves around", "Item { ContentMotion.moving: true; Item {} }",
       [](QQuickItem* item) { return ContentMotionAttached::movesAround(item->childItems().value(0)); }},
  };
  return table;
}

// In a process of its own (a death test run anew, not forked): a rule reads a plain item before
// any QML has imported PlatformUI (a window of plain Qt Quick, the first to take the keyboard),
// then QML attaches the type to an item. What it attached is read: the look-up kept nothing
// while the module was not there. (Qt's own cached the type it did not find, for the process:
// a test program whose earlier test opened a window without PlatformUI found no default button,
// no covering card, no composer in any later window.)
TEST(QmlAttachedTest, WhatQmlAttachesIsReadThoughARuleLookedBeforeTheModuleCame) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (std::size_t index = 0; index < rows().size(); ++index) {
    const Row& row = rows()[index];
    SCOPED_TRACE(row.name);
    EXPECT_EXIT(
        {
          int code = 1;
          {
            QQuickItem plain;
            QQuickItem inner;
            inner.setParentItem(&plain);
            for (const Row& each : rows()) (void)each.reads(&plain);
            uitest::QmlView view;
            const QByteArray qml =
                QByteArray("import QtQuick\nimport QtQuick.Controls\nimport PlatformUI\n") + row.qml;
            code = !view.loadText(qml) ? 2 : row.reads(qobject_cast<QQuickItem*>(view.root())) ? 0 : 1;
          }
          std::exit(code);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
}  // namespace platform::qml_attached_test
