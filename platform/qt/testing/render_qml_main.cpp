// Renders a QML file to PNG, for people to look at:
//   vorla-render-qml <file.qml> <out.png> [import dir]...
// Run it under a display (scripts/render-qml uses xvfb-run). VORLA_RENDER_CHECK=1 checks the
// picture too (platform/qt/testing/render_check.hpp). VORLA_RENDER_SETTLE_MS lets the
// scene run that long before it is drawn (images and content that arrive asynchronously).

#include <QGuiApplication>
#include <QUrl>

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
    std::fprintf(stderr, "usage: vorla-render-qml <file.qml> <out.png> [import dir]...\n");
    return 2;
  }
  int status = 0;
  {
    platform::uitest::QmlView view;
    for (int i = 3; i < arguments.size(); ++i) view.engine().addImportPath(arguments[i]);
    if (!view.load(QUrl::fromLocalFile(arguments[1]))) {
      std::fprintf(stderr, "%s\n", qPrintable(view.errors()));
      status = 1;
    } else {
      if (const int settle = qEnvironmentVariableIntValue("VORLA_RENDER_SETTLE_MS"); settle > 0) {
        platform::uitest::waitUntil([] { return false; }, std::chrono::milliseconds(settle));
      }
      status = platform::uitest::savePicture(view, arguments[2]);
    }
  }
  platform::uitest::releaseUnshownPictures();
  platform::Dispatchers::setMain(nullptr);
  return status;
}
