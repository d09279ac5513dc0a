#include "main_window.hpp"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QUrl>

#include <stdexcept>

#include "app/shell/presenter/window_presenter.hpp"
#include "platform/qt/desktop_appearance.hpp"
#include "platform/qt/desktop_settings.hpp"
#include "platform/qt/main_thread_guard.hpp"
#include "platform/qt/quick/desktop_environment.hpp"

namespace vorla::app {

namespace {

std::function<MainWindowSource()>& testSource() {
  static std::function<MainWindowSource()> source;
  return source;
}

std::function<void()>& testQuit() {
  static std::function<void()> quit;
  return quit;
}

const QUrl kMainWindow(QStringLiteral("qrc:/Vorla/Shell/Window/MainWindow.qml"));

}  // namespace

MacMainWindow& MacMainWindow::shared() {
  static MacMainWindow* presenter = new MacMainWindow();
  return *presenter;
}

void MacMainWindow::setSourceForTesting(std::function<MainWindowSource()> source) {
  testSource() = std::move(source);
}

MacMainWindow::~MacMainWindow() = default;

void MacMainWindow::setQuitForTesting(std::function<void()> quit) { testQuit() = std::move(quit); }

void MacMainWindow::start() {
  if (started_) return;
  platform::runGuarded([&] {
    const bool testing = static_cast<bool>(testSource());
    MainWindowSource source = testing ? testSource()() : mainWindowSourceFromInject();
    if (!testing) followDesktop();
    auto engine = std::make_unique<QQmlEngine>();
    // The application's QML modules are built in and register their files under qrc:/.
    engine->addImportPath(QStringLiteral("qrc:/"));
    // Qt.quit() of the window's Quit action.
    connect(engine.get(), &QQmlEngine::quit, this, [] {
      if (testQuit()) {
        testQuit()();
      } else {
        QCoreApplication::quit();
      }
    });
    auto& presenter = MacWindowPresenter::shared();
    presenter.follow(source.rootState, source.navigation);
    // The one root view model and chat screen view model, over the process's shared objects (the
    // window tests bring their own chat, or none).
    if (!testing) {
      presenter.makeRoot();
      presenter.makeChat();
    }
    auto* viewModel = new MainWindowViewModel(std::move(source), engine.get());
    QQmlComponent component(engine.get(), kMainWindow, QQmlComponent::PreferSynchronous);
    QObject* created =
        component.isReady()
            ? component.createWithInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(viewModel)}})
            : nullptr;
    auto* window = qobject_cast<QQuickWindow*>(created);
    if (!window) {
      delete created;
      delete viewModel;
      throw std::runtime_error("The main window could not be made: " + component.errorString().toStdString());
    }
    engine_ = std::move(engine);
    viewModel_ = viewModel;
    window_ = window;
    started_ = true;
    presenter.attach(window);
    window->show();
    Q_EMIT windowOpened(window);
  });
}

void MacMainWindow::followDesktop() {
  if (appearance_) return;
  // The desktop's light or dark appearance and reduce-motion setting, followed while the
  // application runs.
  desktopSettings_ = platform::PortalDesktopSettings::onSessionBus();
  appearance_ = std::make_unique<platform::DesktopAppearance>(desktopSettings_.get());
  platform::followDesktopAppearance(*appearance_);
}

void MacMainWindow::showWindow() {
  if (!window_) return;
  window_->show();
  window_->raise();
  window_->requestActivate();
}

void MacMainWindow::resetForTesting() {
  if (window_) {
    // The software scene graph frees the textures of items that went on its next frame only,
    // and a picture's texture only once Qt's picture cache lets go of the picture (which it
    // keeps a while after its last item): the window's content goes first, the cache lets go
    // of what no item shows, then one frame is drawn. A texture still held at exit is never freed.
    for (QQuickItem* child : window_->contentItem()->childItems()) delete child;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window_->releaseResources();
    window_->grabWindow();
  }
  delete window_.data();
  delete viewModel_.data();
  engine_.reset();
  started_ = false;
}

}  // namespace vorla::app
