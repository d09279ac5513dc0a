#include "platform/qt/testing/ui_testing.hpp"

#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlListReference>
#include <QSignalSpy>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <limits>

#include "platform/async/dispatcher.hpp"
#include "platform/qt/quick/accessible_focus.hpp"

namespace platform::uitest {

QmlView::QmlView() : engine_(std::make_unique<QQmlEngine>()) {
  // Modules built into the test program register their files under qrc:/<uri path>.
  engine_->addImportPath(QStringLiteral("qrc:/"));
}

namespace {

// The web engine's view holds items of the engine's own, built without type information: a
// walk of the tree stops at the view (a sanitized build cannot check calls on them).
bool walksInto(QQuickItem* item) { return !item->inherits("QQuickWebEngineView"); }

// Whether an image below `item` (itself included) is still being loaded.
bool loadsAnImage(QQuickItem* item) {
  constexpr int kLoading = 2;  // Image.Loading
  if (item->inherits("QQuickImageBase") && item->property("status").toInt() == kLoading) return true;
  if (!walksInto(item)) return false;
  for (QQuickItem* child : item->childItems()) {
    if (loadsAnImage(child)) return true;
  }
  return false;
}

// The item a walk of `root` starts at: itself, a window's content, else none.
QQuickItem* startOf(QObject* root) {
  if (auto* window = qobject_cast<QQuickWindow*>(root)) return window->contentItem();
  return qobject_cast<QQuickItem*>(root);
}

// Adds the visible items named `name` at or below `item` to `found`, until it holds `most`.
void collectShown(QQuickItem* item, const QString& name, std::vector<QQuickItem*>& found, std::size_t most) {
  if (item == nullptr || !item->isVisible() || found.size() >= most) return;
  if (item->objectName() == name) found.push_back(item);
  if (!walksInto(item)) return;
  for (QQuickItem* child : item->childItems()) collectShown(child, name, found, most);
}

}  // namespace

QmlView::~QmlView() {
  // An image provider's answer still under way when the engine goes is never deleted by Qt's
  // image reader (it leaks with the provider behind it): let the loads end first.
  if (auto* item = qobject_cast<QQuickItem*>(root_.get())) {
    waitUntil([&] { return !loadsAnImage(item); }, std::chrono::seconds(10));
  } else if (window_ != nullptr) {
    waitUntil([&] { return !loadsAnImage(window_->contentItem()); }, std::chrono::seconds(10));
  }
  root_.reset();
  // The software scene graph deletes the textures of destroyed items (images) on its next frame
  // only, and an image's texture goes only with its picture, which Qt's image cache keeps after
  // the item: empty that cache, then draw one frame, or they outlive the test as leaks.
  if (ownWindow_) {
    ownWindow_->releaseResources();
    ownWindow_->grabWindow();
  }
  ownWindow_.reset();
  engine_.reset();
}

bool QmlView::load(const QUrl& url, const QVariantMap& initialProperties) {
  QQmlComponent component(engine_.get(), url, QQmlComponent::PreferSynchronous);
  QObject* created = component.isReady() ? component.createWithInitialProperties(initialProperties) : nullptr;
  if (created == nullptr) {
    errors_ = component.errorString();
    return false;
  }
  return show(created);
}

bool QmlView::loadText(const QByteArray& qml, const QVariantMap& initialProperties, const QUrl& baseUrl) {
  QQmlComponent component(engine_.get());
  component.setData(qml, baseUrl);
  QObject* created = component.isReady() ? component.createWithInitialProperties(initialProperties) : nullptr;
  if (created == nullptr) {
    errors_ = component.errorString();
    return false;
  }
  return show(created);
}

bool QmlView::show(QObject* created) {
  root_.reset(created);
  if (auto* window = qobject_cast<QQuickWindow*>(created)) {
    window_ = window;
  } else if (auto* item = qobject_cast<QQuickItem*>(created)) {
    ownWindow_ = std::make_unique<QQuickWindow>();
    window_ = ownWindow_.get();
    item->setParentItem(window_->contentItem());
    const qreal width = item->width() > 0 ? item->width() : item->implicitWidth();
    const qreal height = item->height() > 0 ? item->height() : item->implicitHeight();
    window_->resize(qMax(1, qRound(width)), qMax(1, qRound(height)));
  } else {
    errors_ = QStringLiteral("the root is neither an Item nor a Window");
    return false;
  }
  window_->show();
  return QTest::qWaitForWindowExposed(window_);
}

QQuickItem* findItem(QObject* root, const QString& objectName) {
  if (root == nullptr) return nullptr;
  if (root->objectName() == objectName) return qobject_cast<QQuickItem*>(root);
  if (auto* item = qobject_cast<QQuickItem*>(root)) {
    if (!walksInto(item)) return nullptr;
    for (QQuickItem* child : item->childItems()) {
      if (QQuickItem* found = findItem(child, objectName)) return found;
    }
  }
  if (auto* window = qobject_cast<QQuickWindow*>(root)) return findItem(window->contentItem(), objectName);
  return root->findChild<QQuickItem*>(objectName);
}

std::vector<QQuickItem*> shownItems(QObject* root, const QString& objectName) {
  std::vector<QQuickItem*> found;
  collectShown(startOf(root), objectName, found, std::numeric_limits<std::size_t>::max());
  return found;
}

QQuickItem* shownItem(QObject* root, const QString& objectName) {
  std::vector<QQuickItem*> found;
  collectShown(startOf(root), objectName, found, 1);
  return found.empty() ? nullptr : found.front();
}

void click(QQuickItem* item) {
  // A layout changed since the last frame places its items at the next polish: click where
  // the item will be drawn, not where it was.
  if (QQuickWindow* window = item->window(); window != nullptr && QQuickTest::qIsPolishScheduled(window)) {
    QQuickTest::qWaitForPolish(window);
  }
  const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

bool waitForSignal(QObject* sender, const char* signal, std::chrono::milliseconds bound) {
  QSignalSpy spy(sender, signal);
  return spy.wait(static_cast<int>(bound.count()));
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound) {
  if (QTest::qWaitFor(done, static_cast<int>(bound.count()))) return true;
  // The bound passed during one turn of the loop (a window's first load on a busy machine builds
  // its content in one): what came meanwhile is still queued behind that turn, unseen by the last
  // look. It is handled before the wait gives up, so that the wait tells whether the condition
  // came within its bound, not whether the loop had got to it.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return done();
}

bool activate(QQuickWindow* window) {
  window->requestActivate();
  return waitUntil([&] { return QGuiApplication::focusWindow() == window; });
}

QObject* countPressesOn(QQuickItem* item) {
  QQmlComponent type(qmlEngine(item));
  type.setData("import QtQuick\nTapHandler { acceptedButtons: Qt.AllButtons; property int presses: 0;"
               " onPressedChanged: if (pressed) presses += 1 }",
               QUrl());
  QObject* probe = type.create(qmlContext(item));
  if (probe != nullptr) QQmlListReference(item, "data").append(probe);
  return probe;
}

void nextMainTurns() {
  bool reached = false;
  platform::Dispatchers::main()->dispatch([&] { reached = true; });
  waitUntil([&] { return reached; });
}

bool saveWindowPng(QQuickWindow* window, const QString& path) {
  const QImage image = window->grabWindow();
  return !image.isNull() && image.save(path, "PNG");
}

void releaseUnshownPictures() {
  QQuickWindow window;
  window.releaseResources();
  window.grabWindow();
}

PostedAccessibleEvents::PostedAccessibleEvents() {
  platform::setAccessibleEventObserverForTesting([this](QAccessibleEvent& event) {
    Event seen{.type = event.type(), .object = event.object()};
    if (QAccessibleInterface* face = event.accessibleInterface()) {
      seen.role = face->role();
      seen.name = face->text(QAccessible::Name);
    }
    events_.push_back(std::move(seen));
  });
}

PostedAccessibleEvents::~PostedAccessibleEvents() { platform::setAccessibleEventObserverForTesting(nullptr); }

std::optional<PostedAccessibleEvents::Event> PostedAccessibleEvents::lastFocus() const {
  for (auto at = events_.rbegin(); at != events_.rend(); ++at) {
    if (at->type == QAccessible::Focus) return *at;
  }
  return std::nullopt;
}

QStringList PostedAccessibleEvents::focusNames() const {
  QStringList names;
  for (const Event& event : events_) {
    if (event.type == QAccessible::Focus) names << event.name;
  }
  return names;
}

}  // namespace platform::uitest
