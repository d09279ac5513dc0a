#include "app/webview/web_engine_sharing.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSurfaceFormat>
#include <QThread>

#include <memory>

// Qt's own setter of its shared context (QtGui exports it; the web engine's start calls it).
void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace vorla::app {

namespace {

// The thread that makes the context, and the context it made (moved to the main thread).
struct Sharing {
  std::unique_ptr<QThread> thread;
  QOpenGLContext* context = nullptr;
  QObject* gate = nullptr;
};

Sharing& sharing() {
  static Sharing value;
  return value;
}

// The engine's own start: a context of the default format.
QOpenGLContext* makeContext() {
  auto* context = new QOpenGLContext;
  context->setFormat(QSurfaceFormat::defaultFormat());
  context->create();
  return context;
}

// Qt's shared context. Qt::AA_ShareOpenGLContexts stays unset: set before the application object
// it makes Qt make the context there, on the main thread, and Qt refuses it afterwards; the
// engine needs only the context, and no widget here reads the attribute.
void install(QOpenGLContext* context) { qt_gl_set_global_share_context(context); }

// Before a window shows (its platform window is made, its scene graph not yet started), the
// shared context is put in place.
class FirstWindowGate final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->isWindowType()) finishWebEngineSharing();
    return false;
  }
};

}  // namespace

void prepareWebEngineSharing() {
  if (!qEnvironmentVariableIsEmpty("QT_XCB_FORCE_SOFTWARE_OPENGL"))
    QCoreApplication::setAttribute(Qt::AA_UseSoftwareOpenGL);
  // QSG_RHI_BACKEND, when set, picks the graphics interface as Qt reads it: one set here would win.
  if (qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND")) QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
}

void prepareSoftwareDrawing() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

void ensureWebEngineContext() {
  if (!QOpenGLContext::globalShareContext()) install(makeContext());
}

void startWebEngineSharing() {
  auto& state = sharing();
  // Windows that draw with another interface (QSG_RHI_BACKEND) share no context with the pages.
  if (QQuickWindow::sceneGraphBackend() == QLatin1String("software") ||
      QQuickWindow::graphicsApi() != QSGRendererInterface::OpenGL)
    return;
  if (state.thread || state.context || QOpenGLContext::globalShareContext()) return;
  // Qt's threaded windows make their contexts off the main thread on these platforms; elsewhere
  // the context is made here, as the engine's own start does.
  const QString platform = QGuiApplication::platformName();
  if (platform != QLatin1String("xcb") && !platform.startsWith(QLatin1String("wayland"))) {
    install(makeContext());
    return;
  }
  QThread* main = QThread::currentThread();
  state.thread.reset(QThread::create([&state, main] {
    state.context = makeContext();
    state.context->moveToThread(main);
  }));
  state.thread->setObjectName(QStringLiteral("GL share"));
  state.thread->start();
  state.gate = new FirstWindowGate(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(state.gate);
}

void finishWebEngineSharing() {
  auto& state = sharing();
  if (!state.thread) return;
  state.thread->wait();
  state.thread.reset();
  if (state.gate) {
    QCoreApplication::instance()->removeEventFilter(state.gate);
    state.gate->deleteLater();
    state.gate = nullptr;
  }
  install(state.context);
}

}  // namespace vorla::app

#if defined(__SANITIZE_ADDRESS__)
// As in the programs that link the engine (web_engine_startup.cpp): the engine frees some of its
// own objects through a base of another size, which the address checker cannot be told to pass
// by a suppression.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#endif
