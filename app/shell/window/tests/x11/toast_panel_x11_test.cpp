// The toast panel and the undo key on a real window system (X11, under a virtual display): the
// panel comes up over the focus window without taking the focus, its toast drawn at its top in
// the scheme's colours; Ctrl+Z runs the action toast's action once (not with Shift, not while a
// text field has typing to undo).
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>
#include <string>

#include "app/shell/mac_announcements.hpp"
#include "app/shell/window/mac_announcement_followers.hpp"
#include "app/shell/window/toast_panel.hpp"
#include "platform/qt/color_scheme.hpp"
#include "platform/qt/quick/environment_values.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "shared/model/presentation/toasts.hpp"

namespace vorla::app::toast_panel_x11_test {
namespace {

using platform::uitest::findItem;
using platform::uitest::waitUntil;

class ToastPanelX11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import QtQuick.Controls
Window {
    objectName: "main"
    width: 900; height: 640; x: 40; y: 40
    color: "#808080"
    TextField { objectName: "field"; width: 300 }
})",
                      QUrl(QStringLiteral("qrc:/x11/Host.qml")));
    window.reset(qobject_cast<QQuickWindow*>(component.create()));
    ASSERT_NE(window, nullptr) << component.errorString().toStdString();
    window->show();
    window->requestActivate();
    ASSERT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() == window.get(); }));
    MacToasts::shared().start();
  }
  void TearDown() override {
    model::ToastManager::shared().dismissToast();
    MacToasts::shared().resetForTesting();
    window.reset();
    platform::EnvironmentValues::setDefault(platform::EnvironmentKey::ColorScheme,
                                            static_cast<int>(platform::ColorScheme::Light));
  }

  MacToastPanel* panelUp() {
    EXPECT_TRUE(waitUntil([] {
      return MacToasts::shared().panel() && MacToasts::shared().panel()->isExposed() &&
             MacToasts::shared().toastHeight().has_value();
    }));
    return MacToasts::shared().panel();
  }

  QQmlEngine engine;
  std::unique_ptr<QQuickWindow> window;
};

TEST_F(ToastPanelX11Test, ThePanelComesUpOverTheFocusWindowAndNeverTakesTheFocus) {
  model::ToastManager::shared().showActionToast("Conversation deleted", "trash_2", "Undo", [] {});
  MacToastPanel* panel = panelUp();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
  EXPECT_TRUE(panel->flags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(panel->transientParent(), window.get());
  EXPECT_EQ(MacToasts::shared().target(), window.get());
  // Clicked, it still leaves the focus where it was.
  QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(4, 4));
  platform::uitest::nextMainTurns();
  EXPECT_EQ(QGuiApplication::focusWindow(), window.get());
  // At the top of the window's content, as wide as it, the toast's height and its margins tall.
  const QRect frame = panel->geometry();
  EXPECT_NEAR(frame.top(), window->geometry().top(), 2);
  EXPECT_NEAR(frame.width(), window->width(), 2);
  EXPECT_NEAR(frame.height(), *MacToasts::shared().toastHeight() + 16, 1);
  EXPECT_NE(findItem(panel->contentItem(), "toastMessage"), nullptr);
}

// The toast's glass in the panel's picture: drawn in its top rows, nothing under it, its colour
// the scheme's.
TEST_F(ToastPanelX11Test, TheToastIsDrawnAtThePanelsTopInEachSchemesColours) {
  QRgb glass[2] = {0, 0};
  for (const auto scheme : {platform::ColorScheme::Light, platform::ColorScheme::Dark}) {
    SCOPED_TRACE(scheme == platform::ColorScheme::Light ? "light" : "dark");
    platform::EnvironmentValues::setDefault(platform::EnvironmentKey::ColorScheme, static_cast<int>(scheme));
    model::ToastManager::shared().showToast("Copied", "check_circle");
    MacToastPanel* panel = panelUp();
    ASSERT_NE(panel, nullptr);
    QQuickItem* toast = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      toast = findItem(panel->contentItem(), "toastGlass");
      return toast != nullptr && toast->mapToScene(QPointF(0, 0)).y() == 8 && toast->opacity() == 1;
    }));
    ASSERT_TRUE(waitUntil([&] {
      QQuickItem* entry = findItem(panel->contentItem(), "toastEntry");
      return entry != nullptr && entry->opacity() == 1 && entry->y() == 0;
    }));
    const QImage picture = panel->grabWindow();
    ASSERT_FALSE(picture.isNull());
    const QPointF centre = toast->mapToScene(QPointF(toast->width() / 2, toast->height() / 2));
    const QRgb inside = picture.pixel(static_cast<int>(centre.x()), static_cast<int>(centre.y()));
    EXPECT_GT(qAlpha(inside), 200);
    // Above the toast, and beside it, the panel is clear.
    EXPECT_LT(qAlpha(picture.pixel(static_cast<int>(centre.x()), 2)), 10);
    EXPECT_LT(qAlpha(picture.pixel(2, static_cast<int>(centre.y()))), 10);
    glass[scheme == platform::ColorScheme::Dark ? 1 : 0] = inside;
    model::ToastManager::shared().dismissToast();
    ASSERT_TRUE(waitUntil([&] { return !panel->isVisible(); }));
  }
  EXPECT_LT(qGray(glass[1]), qGray(glass[0]));
}

TEST_F(ToastPanelX11Test, CtrlZRunsTheActionToastsActionOnceUnlessATextFieldCanUndo) {
  MacAnnouncements::setPosterForTesting([](MacAnnouncementAlert&) {});
  MacAnnouncementFollowers followers(model::ToastManager::shared(), platform::MainTaskContext::process());
  auto& toasts = model::ToastManager::shared();
  int undone = 0;
  toasts.showActionToast("Conversation deleted", "trash_2", "Undo", [&] { ++undone; });
  followers.toastChanged(toasts.toastState().value());

  QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(undone, 0);
  QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(undone, 1);
  EXPECT_FALSE(followers.isUndoArmed());
  QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(undone, 1);

  // Typing in a text field: its own Undo goes first.
  QQuickItem* field = findItem(window->contentItem(), "field");
  ASSERT_NE(field, nullptr);
  field->forceActiveFocus();
  for (const Qt::Key key : {Qt::Key_A, Qt::Key_B, Qt::Key_C}) QTest::keyClick(window.get(), key);
  ASSERT_EQ(field->property("text").toString(), QStringLiteral("abc"));
  toasts.showActionToast("Archived", "archive", "Undo", [&] { ++undone; });
  followers.toastChanged(toasts.toastState().value());
  QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(undone, 1);
  EXPECT_EQ(field->property("text").toString(), QString());
  MacAnnouncements::setPosterForTesting(nullptr);
}

}  // namespace
}  // namespace vorla::app::toast_panel_x11_test
