#include "toast_panel.hpp"

#include <QGuiApplication>
#include <QJSEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QScopeGuard>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <stdexcept>

#include "app/shell/mac_sheet_notices.hpp"
#include "platform/qt/main_thread_guard.hpp"

namespace vorla::app {
namespace {

constexpr std::chrono::milliseconds kHideDelay{400};

QRectF contentRectOf(QWindow* window) {
  // An application window's content sits below its menu bar.
  QQuickItem* content = window->property("contentItem").value<QQuickItem*>();
  if (content != nullptr && content->width() > 0 && content->height() > 0) return content->mapRectToScene(QRectF(0, 0, content->width(), content->height()));
  return QRectF(0, 0, window->width(), window->height());
}

// The QML engine of the window's content (none for a window made without QML).
QQmlEngine* engineOf(QWindow* window) {
  if (window == nullptr) return nullptr;
  auto* quick = qobject_cast<QQuickWindow*>(window);
  QQuickItem* content = quick != nullptr ? quick->contentItem() : nullptr;
  QQmlEngine* engine = content != nullptr ? qmlEngine(content) : nullptr;
  if (engine == nullptr && content != nullptr) {
    const auto children = content->childItems();
    for (QQuickItem* child : children) {
      if ((engine = qmlEngine(child)) != nullptr) break;
    }
  }
  return engine != nullptr ? engine : qmlEngine(window);
}

// The first window named "main", shown or not, or none.
QWindow* mainWindow() {
  const auto windows = QGuiApplication::topLevelWindows();
  for (QWindow* window : windows) {
    if (window->objectName() == QLatin1String("main")) return window;
  }
  return nullptr;
}

}  // namespace

MacToastPanel::MacToastPanel() {
  setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint);
  setColor(Qt::transparent);
  setObjectName(QStringLiteral("toastPanel"));
  setTitle(QStringLiteral("Toasts"));
}

MacToasts::MacToasts()
    : life_(std::make_shared<MacToasts*>(this)),
      hideTask_(std::make_unique<platform::MainTaskSlot>(platform::MainTaskContext::process())) {
  drawsInWindow_ = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

MacToasts& MacToasts::shared() {
  static MacToasts* toasts = new MacToasts();
  return *toasts;
}

MacToasts* MacToasts::create(QQmlEngine*, QJSEngine*) {
  MacToasts* toasts = &shared();
  QJSEngine::setObjectOwnership(toasts, QJSEngine::CppOwnership);
  return toasts;
}

void MacToasts::start() {
  if (started_) return;
  started_ = true;
  observation_ = sharedStateStream<model::ToastNotice>(
      model::ToastManager::shared().toastState(), [self = QPointer<MacToasts>(this)](const model::ToastNotice& notice) {
        if (self) self->retarget(static_cast<bool>(notice));
      });
  focusObserver_ = connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
    platform::runGuarded([&] { windowNotification(window); });
  });
}

void MacToasts::retarget(bool present) {
  hideTask_->cancel();
  isShowing_ = present;
  if (!present) {
    hideTask_->start(platform::MainTaskScript<MacToasts*>(life_).sleep(kHideDelay).then([](MacToasts* self) {
      self->hideLater();
      return true;
    }));
    return;
  }
  if (QWindow* host = hostWindow()) attach(host);
}

QWindow* MacToasts::hostWindow() {
  QWindow* focus = QGuiApplication::focusWindow();
  return toastHostWindow(focus, QGuiApplication::topLevelWindows());
}

void MacToasts::attach(QWindow* window) {
  if (window == nullptr || qobject_cast<MacToastPanel*>(window) != nullptr) return;
  // A window's own dialogs and popups stand for it.
  while (window->transientParent() != nullptr) window = window->transientParent();
  if (window != target_) {
    target_ = window;
    toastHeight_.reset();
    followTarget(window);
    remeasureLater();
  }
  positionPanel();
  if (!drawsInWindow_ && panel_ && isShowing_) panel_->raise();
}

void MacToasts::followTarget(QWindow* window) {
  for (const auto& connection : targetObservers_) disconnect(connection);
  targetObservers_.clear();
  if (window == nullptr) return;
  // Sheets are the window's own popups: placed again once a sheet's change is carried out.
  targetObservers_.push_back(
      connect(&MacSheetNotices::shared(), &MacSheetNotices::sheetWillBegin, this, &MacToasts::positionLater));
  targetObservers_.push_back(
      connect(&MacSheetNotices::shared(), &MacSheetNotices::sheetDidEnd, this, &MacToasts::positionLater));
  // On this window system a transient window does not move with its parent.
  for (auto signal : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged}) {
    targetObservers_.push_back(connect(window, signal, this, [this] { positionPanel(); }));
  }
}

void MacToasts::remeasureLater() {
  // The toast reports its frame only when it changes: one shown before this host was taken
  // (the container follows the toasts on its own) is measured here, so that the panel does not
  // keep the whole content's height.
  QTimer::singleShot(0, this, [this] {
    if (toastHeight_ || !root_ || !isShowing_) return;
    const auto entries = root_->findChildren<QQuickItem*>(QStringLiteral("toastEntry"));
    for (QQuickItem* entry : entries) {
      if (entry->property("leaving").toBool()) continue;
      hostFrameChanged(QRectF(0, 0, entry->width(), entry->height()));
      return;
    }
  });
}

void MacToasts::positionLater() {
  QTimer::singleShot(0, this, [this] { positionPanel(); });
}

std::vector<QRectF> MacToasts::sheetsOf(QQuickWindow* window) const {
  std::vector<QRectF> sheets;
  if (window == nullptr || window->contentItem() == nullptr) return sheets;
  QQuickItem* overlay = nullptr;
  for (QQuickItem* child : window->contentItem()->childItems()) {
    if (child->inherits("QQuickOverlay")) overlay = child;
  }
  if (overlay == nullptr) return sheets;
  QList<QQuickItem*> items = overlay->childItems();
  std::stable_sort(items.begin(), items.end(), [](QQuickItem* a, QQuickItem* b) { return a->z() < b->z(); });
  const QPointF origin = window->geometry().topLeft();
  for (QQuickItem* item : items) {
    if (!item->isVisible() || !item->inherits("QQuickPopupItem")) continue;
    QObject* popup = item->parent();
    if (popup == nullptr || !popup->property("modal").toBool()) continue;
    sheets.push_back(item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).translated(origin));
  }
  return sheets;
}

bool MacToasts::ensureRoot(QWindow* host) {
  auto* quickHost = qobject_cast<QQuickWindow*>(host);
  // A Quick window may be without its content item for a while (Wayland).
  QQuickItem* hostContent = quickHost != nullptr ? quickHost->contentItem() : nullptr;
  if (drawsInWindow_ && hostContent == nullptr) return false;
  if (!panel_) panel_ = new MacToastPanel();
  // The root lives in the main window's engine: another window's engine (the support alert's
  // lives only while it shows) may fail to make it or be gone before it. One made before there
  // was a main window moves there once there is one.
  QQmlEngine* mainEngine = engineOf(mainWindow());
  if (root_ && mainEngine != nullptr && qmlEngine(root_) != mainEngine) delete root_.data();
  if (!root_) {
    // The placement asked for while the root is made waits for it: the one being made is the
    // root, and the outer placement places it.
    if (makingRoot_) return false;
    QQmlEngine* engine = mainEngine != nullptr ? mainEngine : engineOf(host);
    if (engine == nullptr) return false;
    bool made = false;
    makingRoot_ = true;
    const auto makingEnds = qScopeGuard([this] { makingRoot_ = false; });
    platform::runGuarded([&] {
      QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/Vorla/Shell/Window/MacToastRoot.qml")),
                              QQmlComponent::PreferSynchronous);
      QObject* created = component.isReady() ? component.create() : nullptr;
      auto* item = qobject_cast<QQuickItem*>(created);
      if (item == nullptr) {
        delete created;
        throw std::runtime_error("The toasts could not be made: " + component.errorString().toStdString());
      }
      item->setParent(panel_);
      root_ = item;
      made = true;
    });
    if (!made) return false;
  }
  QQuickItem* wanted = drawsInWindow_ ? hostContent : panel_->contentItem();
  if (root_->parentItem() != wanted) root_->setParentItem(wanted);
  return true;
}

void MacToasts::positionPanel() {
  QWindow* target = target_;
  if (target == nullptr) return;
  if (!ensureRoot(target)) return;
  ToastPlacementInput input;
  input.window = target->geometry();
  input.content = contentRectOf(target);
  input.isMain = target->objectName() == QLatin1String("main");
  input.mainColumn = mainColumn_;
  input.toastHeight = toastHeight_;
  input.sheets = sheetsOf(qobject_cast<QQuickWindow*>(target));
  const ToastPlacement placement = toastPanelPlacement(input);
  const bool moved = !(placement == placement_);
  placement_ = placement;
  if (drawsInWindow_) {
    if (panel_ && panel_->isVisible()) panel_->hide();
    const QRectF local = placement.frame.translated(-input.window.topLeft());
    root_->setZ(2000000);
    if (QRectF(root_->position(), root_->size()) != local) {
      root_->setPosition(local.topLeft());
      root_->setSize(local.size());
    }
    root_->setVisible(true);
  } else {
    root_->setPosition({0, 0});
    if (panel_->transientParent() != target) {
      const bool wasVisible = panel_->isVisible();
      if (wasVisible) panel_->hide();
      panel_->setTransientParent(target);
      if (wasVisible) panel_->show();
    }
    const QRect frame = placement.frame.toAlignedRect();
    if (panel_->geometry() != frame) panel_->setGeometry(frame);
    root_->setSize(frame.size());
    if (isShowing_ && !panel_->isVisible()) panel_->show();
    if (isShowing_) panel_->raise();
  }
  if (moved) Q_EMIT placed();
}

void MacToasts::hideLater() {
  if (panel_) {
    panel_->hide();
    panel_->setTransientParent(nullptr);
  }
  if (drawsInWindow_ && root_) root_->setVisible(false);
  target_ = nullptr;
  toastHeight_.reset();
  followTarget(nullptr);
}

void MacToasts::hostFrameChanged(const QVariant& frame) {
  if (!frame.isValid() || frame.isNull()) return;
  const QRectF rect = frame.toRectF();
  if (rect.height() <= 0) return;
  if (toastHeight_ && *toastHeight_ == rect.height()) return;
  toastHeight_ = rect.height();
  positionPanel();
}

void MacToasts::windowNotification(QWindow* window) {
  if (!isShowing_ || window == nullptr) return;
  // The notice may come after the window went off screen (its activation is delivered late):
  // such a window hosts nothing, as it would not as the focus window.
  if (toastHostWindow(window, {}) != window) return;
  attach(window);
}

void MacToasts::mainColumnChanged(const QRectF& column) {
  if (mainColumn_ && *mainColumn_ == column) return;
  mainColumn_ = column;
  if (target_ && target_->objectName() == QLatin1String("main")) positionPanel();
}

void MacToasts::setContextForTesting(platform::MainTaskContext context) {
  hideTask_ = std::make_unique<platform::MainTaskSlot>(std::move(context));
}

void MacToasts::resetForTesting() {
  observation_.cancel();
  disconnect(focusObserver_);
  followTarget(nullptr);
  hideTask_ = std::make_unique<platform::MainTaskSlot>(platform::MainTaskContext::process());
  delete root_.data();
  delete panel_.data();
  target_ = nullptr;
  mainColumn_.reset();
  toastHeight_.reset();
  isShowing_ = false;
  placement_ = {};
  started_ = false;
  drawsInWindow_ = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

}  // namespace vorla::app
