/*
 * Builds the floating window, hosts the QML content in it and carries out the controller's orders
 * to move, fade, show and focus it. Frame changes, animated or immediate, end in setFrame, which
 * applies the geometry. One animation serves the fades, and finishFade hands over the pending
 * completion whether the fade ended or was replaced. In the other direction, changes of activation
 * and the end of a sheet that began over the active panel are reported to the controller, which
 * must outlive the window because it is held by reference.
 */
#include "mac_quick_chat_panel.hpp"

#include <QEasingCurve>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSurfaceFormat>
#include <QVariantAnimation>

#include <cmath>
#include <stdexcept>
#include <utility>

#include "app/rootflow/model/root_view_model.hpp"
#include "app/shell/mac_sheet_notices.hpp"
#include "app/shell/presenter/window_presenter.hpp"
#include "platform/log/system_log.hpp"

namespace vorla::app {

namespace {

const QUrl kView(QStringLiteral("qrc:/Vorla/Shell/QuickChat/MacQuickChatView.qml"));

const platform::SystemLogger& quickChatLog() {
  static const platform::SystemLogger log("ai.vorlaapp.vorla.macos", "QuickChat");
  return log;
}

// Position and size are rounded separately, halves away from zero: (100.5, 20.4, 300, 200.5)
// becomes x 101, y 20, width 300, height 201.
QRect pixels(const QRectF& frame) {
  return QRect(static_cast<int>(std::lround(frame.x())), static_cast<int>(std::lround(frame.y())),
               static_cast<int>(std::lround(frame.width())), static_cast<int>(std::lround(frame.height())));
}

// The deepest visible item of `item` under `point` (in `item`'s coordinates), `item` itself
// when no child holds it.
QQuickItem* deepestAt(QQuickItem* item, QPointF point) {
  const QList<QQuickItem*> children = item->childItems();
  // Children are tried from last to first because, at equal z, later siblings are painted over
  // earlier ones. Hidden and fully transparent children are passed over, so they don't cover what
  // lies beneath them.
  for (auto it = children.crbegin(); it != children.crend(); ++it) {
    QQuickItem* child = *it;
    if (!child->isVisible() || child->opacity() <= 0) continue;
    const QPointF inChild = item->mapToItem(child, point);
    if (child->contains(inChild)) return deepestAt(child, inChild);
  }
  return item;
}

// The types are matched by class name because their headers are private to Qt Quick; inherits also
// accepts derived types such as the TextArea and TextField controls. An empty field does not
// count, as it has no text to select.
bool isTextView(const QQuickItem* item) {
  return item && (item->inherits("QQuickTextEdit") || item->inherits("QQuickTextInput")) &&
         !item->property("text").toString().isEmpty();
}

}  // namespace

// Without a root view model the feed is passed as null and the content is still created.
MacQuickChatPanel::MacQuickChatPanel(MacQuickChat& quick)
    : MacQuickChatPanel(quick,
                        MacWindowPresenter::shared().root() ? MacWindowPresenter::shared().root()->feedViewModelObject()
                                                            : nullptr,
                        MacWindowPresenter::shared().chat()) {}

MacQuickChatPanel::MacQuickChatPanel(MacQuickChat& quick, QObject* feed, QObject* chat) : quick_(quick) {
  setObjectName(QStringLiteral("quickChatPanel"));
  setTitle(tr("Quick Chat"));
  // No title bar, no border, no shadow; above other windows; a tool window has no task-list
  // entry and is left out of window cycling.
  setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint);
  // The alpha channel has to be requested before the native window exists, hence here and not at
  // the first show; the transparent clear colour relies on it.
  QSurfaceFormat surface = format();
  surface.setAlphaBufferSize(8);
  setFormat(surface);
  setColor(Qt::transparent);
  // Shown in front without taking the keyboard (xcb reads this); makeKey asks for it.
  setProperty("_q_showWithoutActivating", true);

  engine_ = std::make_unique<QQmlEngine>();
  engine_->addImportPath(QStringLiteral("qrc:/"));
  QQmlComponent component(engine_.get(), kView, QQmlComponent::PreferSynchronous);
  // Initial properties are set before the bindings are first evaluated, so the view never sees its
  // three inputs undefined. The component is ready at once because the document is a local
  // resource loaded synchronously.
  QObject* made = component.isReady()
                      ? component.createWithInitialProperties(
                            {{QStringLiteral("quick"), QVariant::fromValue<QObject*>(&quick)},
                             {QStringLiteral("feed"), QVariant::fromValue(feed)},
                             {QStringLiteral("chat"), QVariant::fromValue(chat)}})
                      : nullptr;
  view_ = qobject_cast<QQuickItem*>(made);
  if (view_) {
    // The parent item makes the view visible in the scene, while the QObject parent gives it a C++
    // owner. The root item does not follow the window's size by itself, so the two connections
    // below copy it; they end with the view, their context object.
    view_->setParentItem(contentItem());
    view_->setParent(this);
    view_->setSize(size());
    connect(this, &QWindow::widthChanged, view_.data(), [this] { view_->setWidth(width()); });
    connect(this, &QWindow::heightChanged, view_.data(), [this] { view_->setHeight(height()); });
  } else {
    // Reached with null when creation failed, or with an object that is not an item; either way
    // view_ stays null and the window works on without content.
    delete made;
    quickChatLog().error("The quick chat's content could not be made: " + component.errorString().toStdString());
  }

  frameAnimation_ = new QVariantAnimation(this);
  frameAnimation_->setEasingCurve(QEasingCurve::OutCubic);
  connect(frameAnimation_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { setFrame(value.toRectF()); });
  fadeAnimation_ = new QVariantAnimation(this);
  connect(fadeAnimation_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { setOpacity(value.toDouble()); });
  connect(fadeAnimation_, &QVariantAnimation::finished, this, &MacQuickChatPanel::finishFade);

  connect(this, &QWindow::activeChanged, this, [this] {
    if (isActive()) {
      quick_.onPanelBecameKey();
    } else {
      quick_.onPanelResignedKey();
    }
  });
  // Whether the sheet belongs to this panel is decided when it begins, by the panel being active
  // then; by the end, the activation may have moved. The exchange clears the mark, so one sheet is
  // reported at most once.
  connect(&MacSheetNotices::shared(), &MacSheetNotices::sheetWillBegin, this, [this] { sheetOnPanel_ = isActive(); });
  connect(&MacSheetNotices::shared(), &MacSheetNotices::sheetDidEnd, this, [this] {
    if (std::exchange(sheetOnPanel_, false)) quick_.onPanelSheetEnded();
  });
}

MacQuickChatPanel::~MacQuickChatPanel() {
  // Stopping does not emit finished, so a completion still pending here is dropped. The view is
  // deleted by hand because engine_ is destroyed before QObject deletes its children, and the view
  // must not outlive its engine.
  fadeAnimation_->stop();
  frameAnimation_->stop();
  delete view_.data();
}

// A prefix test, so that variants such as wayland-egl count as well.
bool MacQuickChatPanel::placesItself() { return !QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

QRectF MacQuickChatPanel::frame() const { return QRectF(geometry()); }

void MacQuickChatPanel::setFrame(const QRectF& frame) {
  if (placesItself()) {
    setGeometry(pixels(frame));
  } else {
    resize(pixels(frame).size());
  }
}

void MacQuickChatPanel::animateFrame(const QRectF& frame, double seconds) {
  // Stopped even when the new frame applies at once, since the old animation's next tick would
  // overwrite it. A timed move starts from the current geometry, so replacing one midway causes no
  // jump; 0.45 s gives 450 ms.
  frameAnimation_->stop();
  if (seconds <= 0) {
    setFrame(frame);
    return;
  }
  frameAnimation_->setStartValue(this->frame());
  frameAnimation_->setEndValue(frame);
  frameAnimation_->setDuration(static_cast<int>(std::lround(seconds * 1000)));
  frameAnimation_->start();
}

void MacQuickChatPanel::setAlpha(double alpha) {
  fadeAnimation_->stop();
  // stop() emits no finished signal, so the completion is handed over here. It is queued and
  // therefore runs after the new opacity is set.
  finishFade();
  setOpacity(alpha);
}

void MacQuickChatPanel::animateAlpha(double alpha, double seconds, std::function<void()> done) {
  // A replaced fade still completes.
  fadeAnimation_->stop();
  finishFade();
  // Stored before start, as a fade of zero length finishes inside start and must find its
  // completion. The start value is the present opacity: a fade-out interrupted at 0.4 fades in
  // from 0.4.
  fadeDone_ = std::move(done);
  fadeAnimation_->setStartValue(opacity());
  fadeAnimation_->setEndValue(alpha);
  fadeAnimation_->setDuration(static_cast<int>(std::lround(seconds * 1000)));
  fadeAnimation_->start();
}

void MacQuickChatPanel::finishFade() {
  // The exchange empties fadeDone_ first, so each completion is queued once, whichever path gets
  // here. With this as the context, a queued call is discarded if the panel is destroyed before it
  // runs.
  if (auto done = std::exchange(fadeDone_, nullptr)) {
    // On the main loop, after the fade's own work.
    QMetaObject::invokeMethod(this, std::move(done), Qt::QueuedConnection);
  }
}

void MacQuickChatPanel::orderFront() {
  show();
  raise();
}

void MacQuickChatPanel::orderOut() { hide(); }

void MacQuickChatPanel::makeKey() {
  show();
  raise();
  // This is only a request to the window system, which grants it later or not at all; isKey may
  // still be false on return, and onPanelBecameKey marks the actual change.
  requestActivate();
}

bool MacQuickChatPanel::isKey() const { return QGuiApplication::focusWindow() == this; }

// Two kinds are looked for: Qt Quick popups, found among the view's descendants by class name and
// their opened property, and separate visible windows that name this one as their transient
// parent.
bool MacQuickChatPanel::hasSheet() const {
  if (view_) {
    for (const QObject* object : view_->findChildren<QObject*>()) {
      if (object->inherits("QQuickPopup") && object->property("opened").toBool()) return true;
    }
  }
  for (const QWindow* window : QGuiApplication::topLevelWindows()) {
    if (window->transientParent() == this && window->isVisible()) return true;
  }
  return false;
}

bool MacQuickChatPanel::isTextAt(QPointF screenPoint) const {
  QQuickItem* root = contentItem();
  const QPointF local = root->mapFromGlobal(screenPoint);
  if (!root->contains(local)) return false;
  // Climbs from the deepest item to the root, because the hit may be a child of the text view,
  // such as its cursor, and not the text view itself.
  for (const QQuickItem* item = deepestAt(root, local); item; item = item->parentItem()) {
    if (isTextView(item)) return true;
  }
  return false;
}

}  // namespace vorla::app
