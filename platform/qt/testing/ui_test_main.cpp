// The main of every user-interface test program: GoogleTest with one GUI application and the
// Qt main dispatcher installed before any test runs.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "platform/async/dispatcher.hpp"
#include "platform/qt/qt_main_dispatcher.hpp"
#include "platform/qt/testing/temporary_folder.hpp"
#include "platform/qt/testing/ui_testing.hpp"

int main(int argc, char** argv) {
  // Test discovery runs the program outside CTest's settings, so the defaults live here.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
  ::testing::InitGoogleMock(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  // Each test process keeps its settings and data in folders of its own: no test reads what
  // another one running beside it wrote (a text size, a window's frame), nor the user's own.
  platform::uitest::useTemporaryFolderFor("XDG_CONFIG_HOME", "vorla-ui-test-config");
  platform::uitest::useTemporaryFolderFor("XDG_DATA_HOME", "vorla-ui-test-data");

  int status = 0;
  {
    QGuiApplication application(argc, argv);
    platform::installQtMainDispatcher(application);
    status = RUN_ALL_TESTS();
    // What the tests left to be deleted later goes while the application still stands: deleted
    // by the application's own destruction, a text item would lay itself out once more and ask
    // for fonts no longer there.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    platform::uitest::releaseUnshownPictures();
    platform::Dispatchers::setMain(nullptr);
  }
  return status;
}
