#include "platform/qt/quick/popup_layers.hpp"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>
#include <QVariant>

#include <algorithm>

#include "platform/qt/main_thread_guard.hpp"

namespace platform {

namespace {

// Popup.ClosePolicy's flags, as Qt Quick Controls number them.
constexpr int kCloseOnPressOutside = 0x1;
constexpr int kCloseOnPressOutsideParent = 0x2;
constexpr int kCloseOnEscape = 0x10;

QQuickItem* overlayOf(const QQuickWindow* window) {
  if (window == nullptr || window->contentItem() == nullptr) return nullptr;
  QQuickItem* content = window->contentItem();
  for (QQuickItem* holder : {content->parentItem(), content}) {
    if (holder == nullptr) continue;
    for (QQuickItem* child : holder->childItems()) {
      if (child->inherits("QQuickOverlay")) return child;
    }
  }
  return nullptr;
}

bool isToolTip(const QObject* popup) { return popup->inherits("QQuickToolTip"); }

bool lies(const QQuickItem* item, const QQuickItem* within) {
  for (const QQuickItem* at = item; at != nullptr; at = at->parentItem()) {
    if (at == within) return true;
  }
  return false;
}

bool covers(const QQuickItem* item, QPointF scenePoint) {
  return item != nullptr && item->isVisible() && item->contains(item->mapFromScene(scenePoint));
}

int closePolicyOf(const QObject* popup) { return popup->property("closePolicy").toInt(); }

QQuickItem* parentItemOf(const QObject* popup) { return popup->property("parent").value<QQuickItem*>(); }

// Whether the press lies in the layer: in its popup, or on the item it belongs to when only a
// press outside that item closes it (a popover and the button that toggles it).
bool pressIsIn(const PopupLayer& layer, QPointF scenePoint) {
  if (covers(layer.item, scenePoint)) return true;
  const int policy = closePolicyOf(layer.popup);
  return (policy & kCloseOnPressOutside) == 0 && (policy & kCloseOnPressOutsideParent) != 0 &&
         covers(parentItemOf(layer.popup), scenePoint);
}

bool closesOnPressOutside(const PopupLayer& layer) {
  return (closePolicyOf(layer.popup) & (kCloseOnPressOutside | kCloseOnPressOutsideParent)) != 0;
}

// A menu opened from an entry of another menu.
bool isSubmenu(const PopupLayer& layer) {
  const QQuickItem* parent = parentItemOf(layer.popup);
  return layer.popup->inherits("QQuickMenu") && parent != nullptr && parent->inherits("QQuickMenuItem");
}

// The menu bar a menu of the bar was opened from, null for any other popup.
QQuickItem* menuBarOf(const PopupLayer& layer) {
  for (QQuickItem* at = parentItemOf(layer.popup); at != nullptr; at = at->parentItem()) {
    if (at->inherits("QQuickMenuBar")) return at;
  }
  return nullptr;
}

void close(QObject* popup) { QMetaObject::invokeMethod(popup, "close", Qt::DirectConnection); }

// The popups that a press at `scenePoint` closes under the rule: the menus and popovers over
// the layer it lands in (all of them when it lands beneath every layer), down to the topmost
// modal one, which takes its presses itself. Empty when the press is the layer's own.
std::vector<PopupLayer> closedByPress(const QQuickWindow* window, QPointF scenePoint) {
  const std::vector<PopupLayer> layers = openPopupLayers(window);
  std::vector<PopupLayer> closers;
  const PopupLayer* hit = nullptr;
  for (auto at = layers.rbegin(); at != layers.rend(); ++at) {
    if (pressIsIn(*at, scenePoint)) {
      hit = &*at;
      break;
    }
    if (at->popup->property("modal").toBool()) break;
    if (closesOnPressOutside(*at)) closers.push_back(*at);
  }
  if (closers.empty()) return closers;
  // A press in a menu outside its open submenu is the menu's (it moves along the menu).
  if (hit != nullptr && hit->popup->inherits("QQuickMenu") &&
      std::all_of(closers.begin(), closers.end(), [](const PopupLayer& layer) { return isSubmenu(layer); }))
    return {};
  // A press on the bar whose menu is open moves along the bar, as menu bars do.
  for (const PopupLayer& layer : closers) {
    if (covers(menuBarOf(layer), scenePoint)) return {};
  }
  return closers;
}

// The flickables under `scenePoint` within `item`, the innermost first, as a wheel turn would
// reach them: children in front first, a child only where it lies under the point.
void flickablesAt(QQuickItem* item, QPointF scenePoint, std::vector<QQuickItem*>& found) {
  if (!item->isVisible() || !item->isEnabled()) return;
  const bool under = item->contains(item->mapFromScene(scenePoint));
  if (item->clip() && !under) return;
  QList<QQuickItem*> children = item->childItems();
  std::stable_sort(children.begin(), children.end(), [](QQuickItem* a, QQuickItem* b) { return a->z() < b->z(); });
  for (auto child = children.rbegin(); child != children.rend(); ++child) {
    const std::size_t before = found.size();
    flickablesAt(*child, scenePoint, found);
    if (found.size() != before) break;
  }
  if (under && item->inherits("QQuickFlickable")) found.push_back(item);
}

// A wheel turn over the topmost of two or more modal layers: Qt Quick's overlay holds it back
// for the lower modal layer, which it does not lie in, so no list of the upper layer would
// scroll. It goes to the flickables under it there instead, the innermost first, until one
// takes it. Answers whether one did.
bool wheelInTopmostModalLayer(const QQuickWindow* window, const QWheelEvent& wheel) {
  const std::vector<PopupLayer> layers = openPopupLayers(window);
  const auto modal = std::count_if(layers.begin(), layers.end(),
                                   [](const PopupLayer& layer) { return layer.popup->property("modal").toBool(); });
  if (modal < 2 || !covers(layers.back().item, wheel.scenePosition())) return false;
  std::vector<QQuickItem*> flickables;
  flickablesAt(layers.back().item, wheel.scenePosition(), flickables);
  for (QQuickItem* flickable : flickables) {
    QWheelEvent local(flickable->mapFromScene(wheel.scenePosition()), wheel.globalPosition(), wheel.pixelDelta(),
                      wheel.angleDelta(), wheel.buttons(), wheel.modifiers(), wheel.phase(), wheel.inverted(),
                      wheel.source());
    local.setTimestamp(wheel.timestamp());
    local.setAccepted(false);
    QCoreApplication::sendEvent(flickable, &local);
    if (local.isAccepted()) return true;
  }
  return false;
}

}  // namespace

std::vector<PopupLayer> openPopupLayers(const QQuickWindow* window) {
  std::vector<PopupLayer> layers;
  QQuickItem* overlay = overlayOf(window);
  if (overlay == nullptr) return layers;
  // The overlay's children are in the order the popups came to it; a higher z stands above.
  for (QQuickItem* child : overlay->childItems()) {
    QObject* popup = child->parent();
    if (popup == nullptr || !popup->inherits("QQuickPopup") || isToolTip(popup)) continue;
    if (!child->isVisible() || !popup->property("visible").toBool()) continue;
    layers.push_back({popup, child});
  }
  std::stable_sort(layers.begin(), layers.end(),
                   [](const PopupLayer& a, const PopupLayer& b) { return a.item->z() < b.item->z(); });
  return layers;
}

bool closeTopmostLayerOnEscape(QQuickWindow* window, bool commit) {
  const std::vector<PopupLayer> layers = openPopupLayers(window);
  if (layers.empty()) return false;
  const PopupLayer& top = layers.back();
  // The layer that has the keyboard takes its Escape itself (a field in it may use it first).
  if (lies(window->activeFocusItem(), top.item)) return false;
  if (commit && (closePolicyOf(top.popup) & kCloseOnEscape) != 0) close(top.popup);
  // What lies beneath a layer never takes its Escape, whether or not the layer closes on it.
  return true;
}

PopupPointerRule::PopupPointerRule() { QCoreApplication::instance()->installEventFilter(this); }

PopupPointerRule& PopupPointerRule::install() {
  // Never destroyed: the application's event filter must outlive the application's events.
  static PopupPointerRule* const rule = new PopupPointerRule();
  return *rule;
}

void PopupPointerRule::follow(QQuickWindow* window) {
  std::erase_if(followed_, [](const QPointer<QQuickWindow>& each) { return each.isNull(); });
  if (std::any_of(followed_.begin(), followed_.end(), [&](const auto& each) { return each == window; })) return;
  followed_.emplace_back(window);
  connect(window, &QQuickWindow::afterAnimating, this, [this, window] { hideCoveredToolTips(window); });
}

void PopupPointerRule::hideCoveredToolTips(QQuickWindow* window) {
  const std::vector<PopupLayer> layers = openPopupLayers(window);
  if (layers.empty()) return;
  QQuickItem* overlay = overlayOf(window);
  if (overlay == nullptr) return;
  for (QQuickItem* child : overlay->childItems()) {
    QObject* popup = child->parent();
    if (popup == nullptr || !isToolTip(popup) || !child->isVisible()) continue;
    // A tooltip of a control inside the topmost layer stays; one of a control beneath it goes.
    if (!lies(parentItemOf(popup), layers.back().item)) close(popup);
  }
}

bool PopupPointerRule::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
      type != QEvent::MouseButtonRelease && type != QEvent::MouseMove && type != QEvent::KeyPress &&
      type != QEvent::Wheel)
    return false;
  auto* window = qobject_cast<QQuickWindow*>(watched);
  if (window == nullptr) return false;
  follow(window);
  if (type == QEvent::Wheel) {
    const auto& wheel = static_cast<const QWheelEvent&>(*event);
    return runGuarded([&] { return wheelInTopmostModalLayer(window, wheel); }, false);
  }
  if (type == QEvent::KeyPress) {
    // A key that opens a menu over a control: its tooltip goes once the menu is there.
    QTimer::singleShot(0, this, [this, target = QPointer<QQuickWindow>(window)] {
      if (target) hideCoveredToolTips(target);
    });
    return false;
  }
  const auto& mouse = static_cast<const QMouseEvent&>(*event);
  if (swallowing_ == window) {
    if (type == QEvent::MouseMove && mouse.buttons() == Qt::NoButton) {
      swallowing_ = nullptr;
      return false;
    }
    if (type == QEvent::MouseButtonRelease && mouse.buttons() == Qt::NoButton) swallowing_ = nullptr;
    return true;
  }
  if (type == QEvent::MouseButtonRelease) {
    QTimer::singleShot(0, this, [this, target = QPointer<QQuickWindow>(window)] {
      if (target) hideCoveredToolTips(target);
    });
  }
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick) return false;
  const std::vector<PopupLayer> closers = closedByPress(window, mouse.scenePosition());
  if (closers.empty()) return false;
  swallowing_ = window;
  runGuarded([&] {
    for (const PopupLayer& layer : closers) close(layer.popup);
  });
  return true;
}

}  // namespace platform
