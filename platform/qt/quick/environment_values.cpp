#include "platform/qt/quick/environment_values.hpp"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWindow>

#include <algorithm>

namespace platform {
namespace {

// Every live values object, so that a change anywhere reaches the objects below it. A change
// is rare (a theme or scheme switch); re-resolving all of them is simpler than tracking trees
// that span popups and windows.
std::vector<EnvironmentValues*>& liveValues() {
  static std::vector<EnvironmentValues*> values;
  return values;
}

std::array<QVariant, kEnvironmentKeyCount>& defaults() {
  static std::array<QVariant, kEnvironmentKeyCount> values{
      QVariant(), QVariant(static_cast<int>(ColorScheme::Light)), QVariant(static_cast<int>(ScenePhase::Active)),
      QVariant(false), QVariant()};
  return values;
}

bool isA(const QObject* object, const char* className) { return object != nullptr && object->inherits(className); }

// How an object reaches the next object up whose values it inherits (see the header for the
// order): which one it is, and which link led there, since only some links can change later.
enum class Link { Root, ParentItem, PopupOfItsItem, WindowOfContent, DeclaringItem, PlacedIn, TransientParent, QObjectParent };

struct Step {
  QObject* next;
  Link link;
};

Step stepUp(const QObject* object) {
  if (const auto* item = qobject_cast<const QQuickItem*>(object)) {
    // A Popup's own item sits under the window's overlay once shown; the popup owns it.
    if (isA(item, "QQuickPopupItem") && isA(item->parent(), "QQuickPopup")) return {item->parent(), Link::PopupOfItsItem};
    if (QQuickItem* parentItem = item->parentItem()) return {parentItem, Link::ParentItem};
    if (QQuickWindow* window = item->window(); window != nullptr && window->contentItem() == item) {
      return {window, Link::WindowOfContent};
    }
    // An item outside any tree is a root: its QObject parent may be an object in the middle of
    // its own destruction (items are unparented from their destructors), nothing to follow.
    return {nullptr, Link::Root};
  }
  if (isA(object, "QQuickPopup")) {
    // The item declaring it, even when its `parent` (where it is placed) is set elsewhere.
    if (auto* declaring = qobject_cast<QQuickItem*>(object->parent())) return {declaring, Link::DeclaringItem};
    if (auto* placedIn = object->property("parent").value<QQuickItem*>()) return {placedIn, Link::PlacedIn};
    return {object->parent(), object->parent() != nullptr ? Link::QObjectParent : Link::Root};
  }
  if (const auto* window = qobject_cast<const QWindow*>(object)) {
    if (auto* declaring = qobject_cast<QQuickItem*>(window->parent())) return {declaring, Link::DeclaringItem};
    if (QWindow* transient = window->transientParent()) return {transient, Link::TransientParent};
    return {window->parent(), window->parent() != nullptr ? Link::QObjectParent : Link::Root};
  }
  return {object->parent(), object->parent() != nullptr ? Link::QObjectParent : Link::Root};
}

QObject* ancestorOf(const QObject* object) { return object != nullptr ? stepUp(object).next : nullptr; }

EnvironmentValues* existingValues(const QObject* object) {
  return qobject_cast<EnvironmentValues*>(
      qmlAttachedPropertiesObject<Environment>(const_cast<QObject*>(object), false));
}

bool sameValue(const QVariant& a, const QVariant& b) {
  // Values without an equality operator compare unequal: a needless notification is harmless,
  // a missed one is not.
  return a.metaType() == b.metaType() && a == b;
}

}  // namespace

EnvironmentValues* Environment::qmlAttachedProperties(QObject* object) { return new EnvironmentValues(object); }

EnvironmentValues::EnvironmentValues(QObject* owner) : QObject(owner), owner_(owner) {
  for (int key = 0; key < kEnvironmentKeyCount; ++key) {
    resolved_[key] = resolve(owner, static_cast<EnvironmentKey>(key));
  }
  liveValues().push_back(this);
  followAncestors();
}

EnvironmentValues::~EnvironmentValues() {
  auto& live = liveValues();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  for (auto& connection : ancestorConnections_) QObject::disconnect(connection);
}

EnvironmentValues* EnvironmentValues::of(QObject* object, bool create) {
  if (object == nullptr) return nullptr;
  return qobject_cast<EnvironmentValues*>(qmlAttachedPropertiesObject<Environment>(object, create));
}

QVariant EnvironmentValues::resolve(const QObject* object, EnvironmentKey key) {
  // Bounded in case a hand-made transient-parent loop ever forms.
  int steps = 0;
  for (const QObject* at = object; at != nullptr && steps < 10000; at = ancestorOf(at), ++steps) {
    if (EnvironmentValues* values = existingValues(at); values != nullptr && values->own_[index(key)]) {
      return *values->own_[index(key)];
    }
  }
  return defaults()[index(key)];
}

void EnvironmentValues::setDefault(EnvironmentKey key, const QVariant& value) {
  if (sameValue(defaults()[index(key)], value)) return;
  defaults()[index(key)] = value;
  refreshAll(key);
}

QVariant EnvironmentValues::defaultValue(EnvironmentKey key) { return defaults()[index(key)]; }

void EnvironmentValues::set(EnvironmentKey key, const QVariant& value) {
  if (!value.isValid()) {
    remove(key);
    return;
  }
  auto& own = own_[index(key)];
  if (own && sameValue(*own, value)) return;
  own = value;
  refreshAll(key);
}

void EnvironmentValues::remove(EnvironmentKey key) {
  auto& own = own_[index(key)];
  if (!own) return;
  own.reset();
  refreshAll(key);
}

void EnvironmentValues::refreshAll(std::optional<EnvironmentKey> key) {
  // A notification may make or destroy values objects (bindings run): walk a snapshot, guarded.
  std::vector<QPointer<EnvironmentValues>> snapshot(liveValues().begin(), liveValues().end());
  for (const auto& values : snapshot) {
    if (values.isNull()) continue;
    if (key) {
      values->refresh(*key);
    } else {
      values->refreshAllKeys();
    }
  }
}

void EnvironmentValues::refreshAllKeys() {
  for (int key = 0; key < kEnvironmentKeyCount; ++key) refresh(static_cast<EnvironmentKey>(key));
}

void EnvironmentValues::refresh(EnvironmentKey key) {
  if (owner_.isNull()) return;
  QVariant next = resolve(owner_.data(), key);
  if (sameValue(resolved_[index(key)], next)) return;
  resolved_[index(key)] = std::move(next);
  switch (key) {
    case EnvironmentKey::Theme:
      Q_EMIT themeChanged();
      break;
    case EnvironmentKey::ColorScheme:
      Q_EMIT colorSchemeChanged();
      break;
    case EnvironmentKey::ScenePhase:
      Q_EMIT scenePhaseChanged();
      break;
    case EnvironmentKey::ReduceMotion:
      Q_EMIT reduceMotionChanged();
      break;
    case EnvironmentKey::OpenUrl:
      Q_EMIT openUrlChanged();
      break;
  }
  Q_EMIT valueChanged(key);
}

void EnvironmentValues::followAncestorsAndRefresh() {
  followAncestors();
  refreshAllKeys();
}

void EnvironmentValues::followAncestors() {
  for (auto& connection : ancestorConnections_) QObject::disconnect(connection);
  ancestorConnections_.clear();
  auto reparented = [this] { followAncestorsAndRefresh(); };
  // Only the links that can change are followed: a parent item, a popup's placement (when
  // nothing declares it), a transient parent (when no item declares the window), and a root
  // gaining one of those. A QObject parent never changes under a live child; following it
  // would mean connecting to objects that may be in the middle of their own destruction.
  int steps = 0;
  for (QObject* at = owner_.data(); at != nullptr && steps < 10000; ++steps) {
    const Step step = stepUp(at);
    if (auto* item = qobject_cast<QQuickItem*>(at)) {
      if (step.link == Link::ParentItem || step.link == Link::Root) {
        ancestorConnections_.push_back(connect(item, &QQuickItem::parentChanged, this, reparented));
      }
    } else if (auto* window = qobject_cast<QWindow*>(at)) {
      if (step.link == Link::TransientParent || step.link == Link::Root || step.link == Link::QObjectParent) {
        ancestorConnections_.push_back(connect(window, &QWindow::transientParentChanged, this, reparented));
      }
      if (step.link == Link::TransientParent) {
        // A transient parent that goes away is forgotten without a signal.
        ancestorConnections_.push_back(connect(step.next, &QObject::destroyed, this, [this] {
          if (rebuildQueued_) return;
          rebuildQueued_ = true;
          QMetaObject::invokeMethod(
              this,
              [this] {
                rebuildQueued_ = false;
                followAncestorsAndRefresh();
              },
              Qt::QueuedConnection);
        }));
      }
    } else if (isA(at, "QQuickPopup") && step.link != Link::DeclaringItem) {
      // The popup's class is not public API: connect its `parent` notification by name.
      const QMetaObject* meta = at->metaObject();
      const int signalIndex = meta->indexOfSignal("parentChanged()");
      const int slotIndex = metaObject()->indexOfSlot("followAncestorsAndRefresh()");
      if (signalIndex >= 0 && slotIndex >= 0) {
        ancestorConnections_.push_back(connect(at, meta->method(signalIndex), this, metaObject()->method(slotIndex)));
      }
    }
    at = step.next;
  }
}

}  // namespace platform
