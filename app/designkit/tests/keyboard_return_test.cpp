// The rules that give the keyboard back follow the window their item is shown in; a window torn
// down while one follows it (the main window closed by Ctrl+W with a card shown, its content made
// apart from it) is not read as anything it no longer is as its last events come: the program
// runs on.
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::keyboard_return_test {
namespace {

using platform::uitest::waitUntil;

// A card's rule (KeyboardBackOnClose) over the card, in content made apart from its window.
constexpr const char* kCard = R"(
import QtQuick
import Vorla.DesignKit
Item {
  width: 300; height: 200
  Item {
    id: card
    anchors.fill: parent
    TextInput { objectName: "field"; width: 200; height: 30; text: "a" }
  }
  KeyboardBackOnClose { holder: card; takesKeyboard: true }
}
)";

TEST(FollowedWindowTest, AWindowTornDownWhileACardsRuleFollowsItIsReadAsNothingItNoLongerIs) {
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  QQmlComponent component(&engine);
  component.setData(kCard, QUrl(QStringLiteral("qrc:/followed_window_test.qml")));
  // The content is the view's, the window its frame: the content and its rules live on as the
  // window is torn down (the window's own teardown runs its last events past them).
  std::unique_ptr<QQuickItem> content(qobject_cast<QQuickItem*>(component.create()));
  ASSERT_NE(content, nullptr) << component.errorString().toStdString();
  auto window = std::make_unique<QQuickWindow>();
  window->resize(300, 200);
  content->setParentItem(window->contentItem());
  window->show();
  ASSERT_TRUE(platform::uitest::activate(window.get()));
  auto* field = content->findChild<QQuickItem*>(QStringLiteral("field"));
  ASSERT_NE(field, nullptr);
  field->forceActiveFocus(Qt::OtherFocusReason);
  ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
  // A key and a press in the window, which the rule watches for.
  QTest::keyClick(window.get(), Qt::Key_Shift);
  QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  // Torn down while shown: its last events (its hiding) come once it is a Qt Quick window no more.
  window.reset();
  EXPECT_EQ(content->window(), nullptr);
}

}  // namespace
}  // namespace vorla::app::keyboard_return_test
