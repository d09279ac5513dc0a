#include "main_window.hpp"

#include <QAccessible>
#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QUrl>

#include <stdexcept>

#include "app/shell/mac_announcements.hpp"
#include "app/shell/presenter/window_presenter.hpp"
#include "app/shell/window/composer_key_hold.hpp"
#include "app/shell/quickchat/mac_quick_chat.hpp"
#include "mac_announcement_followers.hpp"
#include "shared/desktop/restoration/home_restoration.hpp"
#include "shared/di/inject.hpp"
#include "shared/flowcoordinator/root/root_coordinator.hpp"
#include "platform/qt/desktop_appearance.hpp"
#include "platform/qt/desktop_settings.hpp"
#include "platform/qt/main_thread_guard.hpp"
#include "platform/qt/quick/desktop_environment.hpp"
#include "platform/qt/quick/key_hub.hpp"
#include "platform/qt/quick/menu_bar_titles.hpp"
#include "platform/qt/quick/popup_layers.hpp"
#include "platform/qt/quick/shown_accessibility.hpp"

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

const QUrl kMainWindow(QStringLiteral("qrc:/Vorla/Shell/Window/MacMainWindow.qml"));

// While it lives, no accessibility update leaves the application: neither the desktop's bridge
// nor any other listener is told of anything. A window torn down tells of its items as they go:
// an item of a hidden part (a closed menu's entry) shows again as it is taken off its parent in
// its own destructor, and a listening screen reader would read it, half destroyed. The window
// is closed already, so nothing of it is owed to a reader.
class QuietAccessibility {
 public:
  QuietAccessibility() : previous_(QAccessible::installUpdateHandler([](QAccessibleEvent*) {})) {}
  ~QuietAccessibility() { QAccessible::installUpdateHandler(previous_); }
  QuietAccessibility(const QuietAccessibility&) = delete;
  QuietAccessibility& operator=(const QuietAccessibility&) = delete;

 private:
  QAccessible::UpdateHandler previous_;
};

}  // namespace

MainWindowSource mainWindowSourceFromInject() {
  const auto root = di::Inject().rootCoordinator();
  return MainWindowSource{root->rootState(), root->navigationState()};
}

MacMainWindow& MacMainWindow::shared() {
  static MacMainWindow* presenter = new MacMainWindow();
  return *presenter;
}

void MacMainWindow::setSourceForTesting(std::function<MainWindowSource()> source) {
  testSource() = std::move(source);
}

MacMainWindow::~MacMainWindow() = default;

void MacMainWindow::setQuitForTesting(std::function<void()> quit) { testQuit() = std::move(quit); }

void MacMainWindow::quitApplication() {
  if (testQuit()) {
    testQuit()();
  } else {
    desktop::MacHomeRestoration::shared().freeze();
    QCoreApplication::quit();
  }
}

void MacMainWindow::start() {
  if (started_) return;
  platform::runGuarded([&] {
    const bool testing = static_cast<bool>(testSource());
    MainWindowSource source = testing ? testSource()() : mainWindowSourceFromInject();
    if (!testing) followDesktop();
    // Menus, popovers and sheets stay one layer at a time in every window: a press that closes a
    // menu reaches nothing beneath, and Escape closes the topmost layer only.
    platform::PopupPointerRule::install();
    // A reader is told only of what is shown, from the first window's making on (its closed
    // alerts and sheets name their parts as they are made).
    platform::ShownAccessibility::install();
    // A reader meets the menu bar's titles as the menu items they are, also as the window is made.
    platform::MenuBarTitles::install();
    (void)platform::KeyHub::shared();
    if (!engine_) {
      engine_ = std::make_unique<QQmlEngine>();
      // The application's QML modules are built in and register their files under qrc:/.
      engine_->addImportPath(QStringLiteral("qrc:/"));
      // Qt.quit() of the window's Quit action: the restore point stays as last written, then
      // the application ends.
      connect(engine_.get(), &QQmlEngine::quit, this, &MacMainWindow::quitApplication);
    }
    auto& presenter = MacWindowPresenter::shared();
    // The quick-chat panel starts with the presenter and gives way to the main window.
    presenter.setQuickChat(&MacQuickChat::shared());
    // The presenter's start starts the menu model, which starts the announcements: what they
    // follow reads the presenter's view models.
    MacAnnouncements::setStarter([] { MacAnnouncementFollowers::shared().start(MacWindowPresenter::shared()); });
    // The one root view model and chat screen view model, over the process's shared objects (the
    // window tests bring their own chat, or none), and the streams it follows (a test's start
    // gives streams of its own each time).
    presenter.start(MacWindowPresenterSources{source.rootState, source.navigation, !testing});
    if (testing) presenter.follow(source.rootState, source.navigation);
    if (!closedConnection_) {
      closedConnection_ = connect(&presenter, &MacWindowPresenter::mainWindowClosed, this, &MacMainWindow::windowClosed);
    }
    source_ = std::move(source);
    presenter.setOpenMainWindow([this] { openWindow(); });
    openWindow();
    started_ = true;
  });
}

void MacMainWindow::openWindow() {
  if (window_ || !engine_) return;
  QQmlComponent component(engine_.get(), kMainWindow, QQmlComponent::PreferSynchronous);
  // While the window is made, the engine's loading thread reads the file its first sheet may show.
  if (!readAhead_) {
    readAhead_ = std::make_unique<QQmlComponent>(engine_.get(), QUrl(QString::fromLatin1(kWindowReadAheadFile)),
                                                 QQmlComponent::Asynchronous);
  }
  QObject* created = component.isReady() ? component.create() : nullptr;
  auto* window = qobject_cast<QQuickWindow*>(created);
  if (!window) {
    delete created;
    throw std::runtime_error("The main window could not be made: " + component.errorString().toStdString());
  }
  // One window named "main" at a time; the window system does not restore it (the presenter
  // restores its frame as it attaches it, before it shows).
  window->setObjectName(QStringLiteral("main"));
  window->setTitle(QStringLiteral("Vorla"));
  window_ = window;
  // Keys typed as a new chat starts wait for its composer.
  auto* keyHold = new ComposerKeyHold(window, [] { return MacWindowPresenter::shared().chat(); });
  connect(&MacWindowPresenter::shared(), &MacWindowPresenter::newChatBegun, keyHold, &ComposerKeyHold::arm);
  MacWindowPresenter::shared().attach(window);
  window->show();
  window->raise();
  window->requestActivate();
  Q_EMIT windowOpened(window);
}

void MacMainWindow::windowClosed(QWindow* window) {
  if (window != window_.data()) return;
  // Released: the presenter let go of it and its frame is saved. It goes once its close has
  // been handled. A new one is made when something needs it.
  QPointer<QQuickWindow> closed = window_;
  window_ = nullptr;
  closed->setObjectName(QString());
  QMetaObject::invokeMethod(
      this, [closed] { destroyWindow(closed.data()); }, Qt::QueuedConnection);
}

void MacMainWindow::destroyWindow(QQuickWindow* window) {
  const QuietAccessibility quiet;
  if (window) {
    // The menu bar goes first, taken off the window: its entries read the window's objects by
    // their ids, which the window's context clears as it goes.
    if (auto* menuBar = window->property("menuBar").value<QQuickItem*>()) {
      window->setProperty("menuBar", QVariant::fromValue<QQuickItem*>(nullptr));
      delete menuBar;
    }
    // The software scene graph frees the textures of items that went on its next frame only,
    // and a picture's texture only once Qt's picture cache lets go of the picture (which it
    // keeps a while after its last item): the window's content goes first, the cache lets go
    // of what no item shows, then one frame is drawn. A texture still held at exit is never freed.
    // A window drawn with OpenGL frees its textures with its scene graph, and is not drawn once
    // closed: Qt's render thread fails on the frame of a closed window (its surface is gone).
    // The popup overlay stays, for the window's own teardown: the window keeps a bare pointer to
    // it, and a popup that belongs to the window rather than to an item (the file pickers' panels)
    // is taken off it there, as the content item goes and before the overlay does.
    for (QQuickItem* child : window->contentItem()->childItems()) {
      if (!child->inherits("QQuickOverlay")) delete child;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window->releaseResources();
    if (window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software) window->grabWindow();
  }
  delete window;
}

void MacMainWindow::followDesktop() {
  if (appearance_) return;
  // The desktop's light or dark appearance and reduce-motion setting, followed while the
  // application runs.
  desktopSettings_ = platform::PortalDesktopSettings::onSessionBus();
  appearance_ = std::make_unique<platform::DesktopAppearance>(desktopSettings_.get());
  platform::followDesktopAppearance(*appearance_);
}

void MacMainWindow::showWindow() { MacWindowPresenter::shared().showMainWindow(); }

void MacMainWindow::resetForTesting() {
  QPointer<QQuickWindow> window = window_;
  window_ = nullptr;
  destroyWindow(window.data());
  // A window closed by the test may still wait for its turn to go.
  QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
  readAhead_.reset();
  engine_.reset();
  source_.reset();
  MacWindowPresenter::shared().setOpenMainWindow({});
  started_ = false;
}

}  // namespace vorla::app
