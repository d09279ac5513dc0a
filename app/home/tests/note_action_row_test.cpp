// A row of the note screen's cards alone: the icon's tint or the row's, the chevron, the hint
// only when given, a click anywhere and Return running the action once, a long title wrapping
// beside the chevron, and nothing run inside a disabled card.

#include <gtest/gtest.h>

#include <QColor>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::note_action_row_test {
namespace {

using platform::uitest::findItem;
using platform::uitest::QmlView;
namespace ui = platform::uitest;

TEST(NoteActionRowView, TheIconTakesItsOwnTintOrTheRowsAndADisabledRowRunsNothing) {
  QmlView view;
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Home
Item {
  id: root
  width: 400; height: 400
  property int runs: 0
  property bool cardEnabled: true
  Environment.theme: AppTheme.theme
  Column {
    width: parent.width
    NoteActionRow { objectName: "plain"; width: parent.width; title: "Archive"; icon: "ic_archive"; tint: "#112233"
                    action: () => root.runs += 1 }
    NoteActionRow { objectName: "tinted"; width: parent.width; title: "Linked"; icon: "ic_quib"; tint: "#112233"
                    iconTint: "#d97757"; showsChevron: true; accessibilityHint: "Opens the conversation" }
    Item {
      objectName: "card"
      width: parent.width; height: 60
      enabled: root.cardEnabled
      NoteActionRow { objectName: "inCard"; width: parent.width
                      title: "A title long enough to wrap over more than one line of this narrow row"
                      icon: "ic_pin"; showsChevron: true; action: () => root.runs += 10 }
    }
  }
}
)")) << view.errors().toStdString();
  view.window()->grabWindow();
  QQuickItem* plain = findItem(view.root(), "plain");
  QQuickItem* tinted = findItem(view.root(), "tinted");
  EXPECT_EQ(plain->property("shownIconTint").value<QColor>(), QColor("#112233"));
  EXPECT_EQ(findItem(plain, "noteActionRowTitle")->property("color").value<QColor>(), QColor("#112233"));
  EXPECT_EQ(tinted->property("shownIconTint").value<QColor>(), QColor("#d97757"));
  EXPECT_EQ(findItem(tinted, "noteActionRowTitle")->property("color").value<QColor>(), QColor("#112233"));
  EXPECT_FALSE(findItem(plain, "noteActionRowChevron")->isVisible());
  EXPECT_TRUE(findItem(tinted, "noteActionRowChevron")->isVisible());
  EXPECT_EQ(findItem(plain, "noteActionRowIcon")->width(), 20);
  EXPECT_EQ(findItem(tinted, "noteActionRowChevron")->width(), 16);
  // The hint only when given.
  EXPECT_FALSE(plain->property("hasHint").toBool());
  EXPECT_TRUE(tinted->property("hasHint").toBool());

  // A click anywhere on the row, near its edge too, and Return run the action once each.
  QTest::mouseClick(view.window(), Qt::LeftButton, Qt::NoModifier, plain->mapToScene(QPointF(2, 2)).toPoint());
  plain->forceActiveFocus();
  QTest::keyClick(view.window(), Qt::Key_Return);
  EXPECT_EQ(view.root()->property("runs").toInt(), 2);

  // The long title wraps and the chevron stays at the trailing edge.
  QQuickItem* inCard = findItem(view.root(), "inCard");
  QQuickItem* title = findItem(inCard, "noteActionRowTitle");
  EXPECT_GT(title->property("lineCount").toInt(), 1);
  QQuickItem* chevron = findItem(inCard, "noteActionRowChevron");
  EXPECT_NEAR(chevron->mapToItem(inCard, QPointF(chevron->width(), 0)).x(), inCard->width() - 14, 0.5);
  EXPECT_GE(chevron->mapToItem(inCard, QPointF(0, 0)).x() - title->mapToItem(inCard, QPointF(title->width(), 0)).x(), 8);

  // Inside a disabled card neither a click nor Return runs it.
  view.root()->setProperty("runs", 0);
  view.root()->setProperty("cardEnabled", false);
  ui::click(inCard);
  inCard->forceActiveFocus();
  QTest::keyClick(view.window(), Qt::Key_Return);
  EXPECT_EQ(view.root()->property("runs").toInt(), 0);
  view.root()->setProperty("cardEnabled", true);
  ui::click(inCard);
  EXPECT_EQ(view.root()->property("runs").toInt(), 10);
}

}  // namespace
}  // namespace vorla::app::note_action_row_test
