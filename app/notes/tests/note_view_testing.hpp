#pragma once
// What the note views' tests share: a themed QML scene to load bodies into, clicks at a point,
// the design colours, and an opener that records what it was asked to open.

#include <gtest/gtest.h>

#include <QColor>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <string>
#include <string_view>
#include <vector>

#include "app/designkit/design_colors.hpp"
#include "app/shell/mac_text_size.hpp"
#include "platform/qt/testing/temporary_folder.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "platform/qt/url_opener.hpp"

namespace vorla::app::notetest {

// The text size is stored in the user's settings: these tests keep theirs in a folder of their own.
inline const bool kPrivateSettings = platform::uitest::useTemporaryFolderFor("VORLA_CONFIG_HOME", "vorla-notes-tests");

inline QByteArray themed(const char* body) {
  return QByteArray(R"(
import QtQuick
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Notes
Item {
  id: root
  width: 400; height: 600
  property int actions: 0
  Environment.theme: AppTheme.theme
  Environment.colorScheme: Environment.Light
)") + body + "\n}\n";
}

inline void clickAt(QQuickItem* item, QPointF local) {
  QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, item->mapToScene(local).toPoint());
}

inline void clickMiddle(QQuickItem* item) { clickAt(item, QPointF(item->width() / 2, item->height() / 2)); }

// Types `text` into the window's focus item, one key at a time.
inline void typeText(QWindow* window, const QString& text) {
  for (const QChar letter : text) QTest::keyClick(window, letter.toLatin1());
}

inline QColor asset(const char* name) { return DesignColors::asset(name).light; }

class NoteViewTest : public ::testing::Test {
 protected:
  void SetUp() override { MacTextSize::shared().setScale(1.0); }
  void TearDown() override { MacTextSize::shared().setScale(1.0); }

  QQuickItem* load(const char* body) {
    if (!view.loadText(themed(body))) {
      ADD_FAILURE() << view.errors().toStdString();
      return nullptr;
    }
    settle();
    return qobject_cast<QQuickItem*>(view.root());
  }
  void settle() {
    view.window()->grabWindow();
    QTest::qWait(0);
  }
  int actions() const { return view.root()->property("actions").toInt(); }

  platform::uitest::QmlView view;
};

}  // namespace vorla::app::notetest
