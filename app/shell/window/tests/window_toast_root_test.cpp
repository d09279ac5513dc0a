// The toasts' root item stays in the main window's QML engine: a toast shown while a window of
// another, short-lived engine (the support alert's) has the focus is drawn by the same root,
// which outlives that engine.
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <chrono>
#include <memory>

#include "app/shell/window/toast_panel.hpp"
#include "platform/async/dispatcher.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "shared/model/presentation/toasts.hpp"

namespace vorla::app::window_toast_root_test {
namespace {

using platform::uitest::waitUntil;

std::unique_ptr<QQuickWindow> windowIn(QQmlEngine& engine, const char* qml, const char* name) {
  QQmlComponent component(&engine);
  component.setData(qml, QUrl(QStringLiteral("qrc:/toasts/%1.qml").arg(QLatin1String(name))));
  std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
  EXPECT_NE(window, nullptr) << component.errorString().toStdString();
  return window;
}

class ToastRootTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    engine.addImportPath(QStringLiteral("qrc:/"));
    window = windowIn(engine, "import QtQuick\nWindow { objectName: \"main\"; width: 900; height: 640 }", "Main");
    ASSERT_NE(window, nullptr);
    window->show();
    MacToasts::shared().setContextForTesting(platform::MainTaskContext{main, clock});
    MacToasts::shared().setDrawsInWindowForTesting(GetParam());
    MacToasts::shared().start();
  }
  void TearDown() override {
    model::ToastManager::shared().dismissToast();
    MacToasts::shared().resetForTesting();
    window.reset();
  }

  std::shared_ptr<platform::ManualDispatcher> main = std::make_shared<platform::ManualDispatcher>();
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  QQmlEngine engine;
  std::unique_ptr<QQuickWindow> window;
};

TEST_P(ToastRootTest, AToastOverAWindowOfAnotherEngineKeepsTheRootInTheMainEngine) {
  auto alertEngine = std::make_unique<QQmlEngine>();
  alertEngine->addImportPath(QStringLiteral("qrc:/"));
  auto alert = windowIn(*alertEngine, "import QtQuick\nWindow { x: 60; y: 60; width: 420; height: 300 }", "Alert");
  ASSERT_NE(alert, nullptr);
  alert->show();

  // A toast while the alert takes the focus: the root is the main engine's.
  model::ToastManager::shared().showToast("Copied", "check_circle");
  ASSERT_TRUE(waitUntil([] { return MacToasts::shared().isShowing(); }));
  MacToasts::shared().windowNotification(alert.get());
  ASSERT_TRUE(waitUntil([] { return MacToasts::shared().root() && MacToasts::shared().toastHeight(); }));
  EXPECT_EQ(MacToasts::shared().target(), alert.get());
  QQuickItem* root = MacToasts::shared().root();
  EXPECT_EQ(qmlEngine(root), &engine);
  if (GetParam()) {
    EXPECT_EQ(root->window(), alert.get());
  }

  // Over the main window and back over the alert: the same root, never made again.
  MacToasts::shared().windowNotification(window.get());
  EXPECT_EQ(MacToasts::shared().root(), root);
  MacToasts::shared().windowNotification(alert.get());
  EXPECT_EQ(MacToasts::shared().root(), root);
  EXPECT_EQ(qmlEngine(root), &engine);

  // The alert and its engine go: the root stays, and the next toast shows over the main window.
  alert.reset();
  alertEngine.reset();
  ASSERT_EQ(MacToasts::shared().root(), root);
  MacToasts::shared().windowNotification(window.get());
  model::ToastManager::shared().showToast("Saved", "check_circle");
  ASSERT_TRUE(waitUntil([&] { return MacToasts::shared().target() == window.get(); }));
  EXPECT_EQ(MacToasts::shared().root(), root);
  EXPECT_NE(platform::uitest::findItem(root, QStringLiteral("toastMessage")), nullptr);
  if (GetParam()) {
    EXPECT_EQ(root->window(), window.get());
  }
}

INSTANTIATE_TEST_SUITE_P(PanelOrInWindow, ToastRootTest, ::testing::Bool());

}  // namespace
}  // namespace vorla::app::window_toast_root_test
