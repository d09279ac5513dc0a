#pragma once
// What the family pages' offscreen tests share: a page of the settings sheet (or any content)
// shown while the harness's `shows` holds, hidden and waited for, and its visible items and row
// options read back.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

#include <string>

#include "app/components/row_option.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::testing_support {

inline QByteArray familyPageHarness(const QByteArray& content) {
  return R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Settings
import Vorla.Family
Item {
  width: 640; height: 900
  Environment.theme: AppTheme.theme
  property bool shows: true
  Loader { anchors.fill: parent; active: parent.shows; sourceComponent: Component { )" +
         content + R"( } }
}
)";
}

// The settings sheet at `name`.
inline QByteArray settingsStep(const char* name) {
  return QByteArray("SettingsFlowView { anchors.fill: parent; step: \"") + name + "\" }";
}

inline void showFamilyPage(platform::uitest::QmlView& view, const QByteArray& content) {
  ASSERT_TRUE(view.loadText(familyPageHarness(content))) << view.errors().toStdString();
  ASSERT_TRUE(platform::uitest::activate(view.window()));
}

// Hides the page and waits until it is gone.
inline void hideFamilyPage(platform::uitest::QmlView& view) {
  view.root()->setProperty("shows", false);
  ASSERT_TRUE(platform::uitest::waitUntil([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return platform::uitest::findItem(view.root(), "settingsFlowView") == nullptr &&
           platform::uitest::findItem(view.root(), "familySection") == nullptr;
  }));
}

// The option titled `title` of the row named `row`.
inline RowOption* rowOption(const platform::uitest::QmlView& view, const QString& row, const QString& title) {
  QQuickItem* found = platform::uitest::findItem(view.root(), row);
  if (!found) return nullptr;
  for (auto* item : found->findChildren<RowOption*>()) {
    if (item->title() == title) return item;
  }
  return nullptr;
}

// The item that holds the keyboard of `window`, by its class and object name ("nothing": none).
inline std::string focusName(const QQuickWindow* window) {
  QQuickItem* focus = window->activeFocusItem();
  return focus ? focus->metaObject()->className() + std::string("(") + focus->objectName().toStdString() + ")"
               : std::string("nothing");
}

}  // namespace vorla::app::testing_support
