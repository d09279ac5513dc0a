#pragma once
// A screen of a reader table, loaded as the window shows it: the row's QML inside an item of
// 700 × 800 in the window's look (light, reduce motion), with every module a row may use, the
// window's menu keys installed, and, when the row names an item the screen shows a moment after
// it loads (an alert opening, say), that item shown.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

#include "platform/qt/quick/menu_keys.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::window_screen_rows {

inline ::testing::AssertionResult loadScreen(platform::uitest::QmlView& view, const char* qml, const char* shows) {
  const QByteArray text = QByteArray(R"(
import QtQuick
import QtQuick.Dialogs
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components
import Vorla.SignIn
import Vorla.Family
import Vorla.Settings
import Vorla.Connectors
import Vorla.Agents
import Vorla.Notes
import Vorla.Reply
import Vorla.Onboarding
import Vorla.Chat
import Vorla.ChatList
import Vorla.Composer
import Vorla.Home
import Vorla.Fixtures
import LumarUI
Item {
  width: 700; height: 800
  Environment.theme: AppTheme.theme
  Environment.colorScheme: Environment.Light
  Environment.reduceMotion: true
  )") + qml + "\n}\n";
  if (!view.loadText(text)) return ::testing::AssertionFailure() << view.errors().toStdString();
  // As in every window of the application's.
  platform::MenuKeys::install(view.window());
  platform::uitest::nextMainTurns();
  if (shows == nullptr) return ::testing::AssertionSuccess();
  const QString shown = QString::fromLatin1(shows);
  const bool came = platform::uitest::waitUntil([&] {
    // In the window, or made by the page (a popup of its own over the window's overlay).
    auto* item = view.window()->findChild<QQuickItem*>(shown);
    if (item == nullptr) item = view.root()->findChild<QQuickItem*>(shown);
    return item != nullptr && item->isVisible();
  });
  if (!came) return ::testing::AssertionFailure() << shows << " never showed";
  platform::uitest::nextMainTurns();
  return ::testing::AssertionSuccess();
}

}  // namespace vorla::app::window_screen_rows
