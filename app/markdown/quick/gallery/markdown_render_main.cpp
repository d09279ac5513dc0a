// Draws a QML file of Markdown views to PNG once its root says it is `ready` (parses finish off
// the main thread), for people to look at:
//   markdown-render-qml <file.qml> <out.png>
// Run it under a display (scripts/render-qml uses xvfb-run). VORLA_RENDER_CHECK=1 checks the
// picture too (platform/qt/testing/render_check.hpp).

#include <QGuiApplication>
#include <QUrl>

#include <chrono>
#include <cstdio>

#include "platform/qt/qt_main_dispatcher.hpp"
#include "platform/qt/testing/render_check.hpp"
#include "platform/qt/testing/ui_testing.hpp"

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
  QGuiApplication application(argc, argv);
  platform::installQtMainDispatcher(application);
  const QStringList arguments = application.arguments();
  if (arguments.size() < 3) {
    std::fprintf(stderr, "usage: markdown-render-qml <file.qml> <out.png>\n");
    return 2;
  }
  int status = 0;
  {
    platform::uitest::QmlView view;
    if (!view.load(QUrl::fromLocalFile(arguments[1]))) {
      std::fprintf(stderr, "%s\n", qPrintable(view.errors()));
      status = 1;
    } else {
      if (!platform::uitest::waitUntil([&] { return view.root()->property("ready").toBool(); }, std::chrono::seconds(20))) {
        std::fprintf(stderr, "the views did not finish parsing\n");
        status = 1;
      }
      // One more turn for the documents written after the last parse.
      platform::uitest::nextMainTurns();
      platform::uitest::waitUntil([] { return false; }, std::chrono::milliseconds(300));
      if (const int saved = platform::uitest::savePicture(view, arguments[2]); saved != 0) status = saved;
    }
  }
  platform::Dispatchers::setMain(nullptr);
  return status;
}
