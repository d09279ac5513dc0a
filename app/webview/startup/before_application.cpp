// Linked into test and renderer programs whose shared main makes the application object: the
// web engine starts while the program's statics are made, before main runs. The engine's
// sandbox cannot start for the root user; only these programs turn it off, and only then.
#include <unistd.h>

#include <QByteArray>
#include <QtGlobal>

#include "app/webview/web_engine_startup.hpp"

namespace {

const bool started = [] {
  if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", QByteArray("1"));
  vorla::app::initializeWebEngine();
  return true;
}();

}  // namespace
