#include "platform/qt/quick/environment_values.hpp"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWindow>

#include <algorithm>
#include <map>

#include "platform/core/errors.hpp"
#include "platform/qt/quick/qml_attached.hpp"

namespace platform {
namespace {

// Every live values object, so that a change anywhere reaches the objects below it. A change
// is rare (a theme or scheme switch); re-resolving all of them is simpler than tracking trees
// that span popups and windows.
std::vector<EnvironmentValues*>& liveValues() {
  static std::vector<EnvironmentValues*> values;
  return values;
}

// One per slot: the five built-in keys, then the registered ones.
std::vector<QVariant>& defaults() {
  static std::vector<QVariant> values{
      QVariant(), QVariant(static_cast<int>(ColorScheme::Light)), QVariant(static_cast<int>(ScenePhase::Active)),
      QVariant(false), QVariant()};
  return values;
}

// The registered keys' names, by slot less the built-in count.
std::vector<QString>& registeredNames() {
  static std::vector<QString> names;
  return names;
}

// The watch on the object each default holds, by slot.
std::vector<QMetaObject::Connection>& defaultGuards() {
  static std::vector<QMetaObject::Connection> guards;
  return guards;
}

// An object held as a value (own or default) is held only while it lives: when it is destroyed
// the value is removed (a default becomes invalid) and the objects below are told, so a reader
// never gets an object that is gone (a binding may read the environment while a tree is torn
// down, after an object it names was destroyed).

// The watch on the object of each own value, by values object and slot.
std::map<const EnvironmentValues*, std::map<std::size_t, QMetaObject::Connection>>& ownGuards() {
  static std::map<const EnvironmentValues*, std::map<std::size_t, QMetaObject::Connection>> guards;
  return guards;
}

// The object a value holds, if it is one: the pointer as stored, never dereferenced (a
// conversion would ask the object for its class).
QObject* objectIn(const QVariant& value) {
  if (!value.metaType().flags().testFlag(QMetaType::PointerToQObject)) return nullptr;
  return *static_cast<QObject* const*>(value.constData());
}

QString nameOfSlot(std::size_t slot) { return registeredNames()[slot - kEnvironmentKeyCount]; }

// Removes `values`' own value in `slot` when the object `value` holds is destroyed (none for a
// value that holds no object).
void guardOwn(EnvironmentValues* values, std::size_t slot, const QVariant& value) {
  auto& guards = ownGuards()[values];
  if (auto old = guards.find(slot); old != guards.end()) {
    QObject::disconnect(old->second);
    guards.erase(old);
  }
  QObject* object = objectIn(value);
  if (object == nullptr) return;
  guards[slot] = QObject::connect(object, &QObject::destroyed, values, [values, slot] {
    if (slot < kEnvironmentKeyCount) {
      values->remove(static_cast<EnvironmentKey>(slot));
    } else if (auto key = EnvironmentValues::namedKey(nameOfSlot(slot))) {
      values->remove(*key);
    }
  });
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
    // QWindow::parent() is the parent window; the declaring item is the QObject parent.
    QObject* owner = object->parent();
    if (auto* declaring = qobject_cast<QQuickItem*>(owner)) return {declaring, Link::DeclaringItem};
    if (QWindow* transient = window->transientParent()) return {transient, Link::TransientParent};
    return {owner, owner != nullptr ? Link::QObjectParent : Link::Root};
  }
  return {object->parent(), object->parent() != nullptr ? Link::QObjectParent : Link::Root};
}

QObject* ancestorOf(const QObject* object) { return object != nullptr ? stepUp(object).next : nullptr; }

EnvironmentValues* existingValues(const QObject* object) {
  return qmlAttachedTo<Environment, EnvironmentValues>(object, false);
}

bool sameValue(const QVariant& a, const QVariant& b) {
  // Values without an equality operator compare unequal: a needless notification is harmless,
  // a missed one is not.
  return a.metaType() == b.metaType() && a == b;
}

}  // namespace

EnvironmentValues* Environment::qmlAttachedProperties(QObject* object) { return new EnvironmentValues(object); }

NamedEnvironmentMap::NamedEnvironmentMap(EnvironmentValues* values) : QQmlPropertyMap(this, values), values_(values) {}

QVariant NamedEnvironmentMap::updateValue(const QString& key, const QVariant& input) {
  const std::optional<NamedEnvironmentKey> named = EnvironmentValues::namedKey(key);
  if (!named) {
    qWarning("Environment.named: no key \"%s\" is registered", qPrintable(key));
    return {};
  }
  values_->set(*named, input);
  return values_->value(*named);
}

EnvironmentValues::EnvironmentValues(QObject* owner) : QObject(owner), owner_(owner) {
  const std::size_t slots = defaults().size();
  own_.resize(slots);
  resolved_.resize(slots);
  for (std::size_t slot = 0; slot < slots; ++slot) resolved_[slot] = resolveAt(owner, slot);
  liveValues().push_back(this);
  followAncestors();
}

EnvironmentValues::~EnvironmentValues() {
  auto& live = liveValues();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  for (auto& connection : ancestorConnections_) QObject::disconnect(connection);
  if (auto guards = ownGuards().find(this); guards != ownGuards().end()) {
    for (auto& [slot, guard] : guards->second) QObject::disconnect(guard);
    ownGuards().erase(guards);
  }
}

EnvironmentValues* EnvironmentValues::of(QObject* object, bool create) {
  if (object == nullptr) return nullptr;
  return qmlAttachedTo<Environment, EnvironmentValues>(object, create);
}

QVariant EnvironmentValues::resolve(const QObject* object, EnvironmentKey key) { return resolveAt(object, index(key)); }

QVariant EnvironmentValues::resolveAt(const QObject* object, std::size_t slot) {
  // Bounded in case a hand-made transient-parent loop ever forms.
  int steps = 0;
  for (const QObject* at = object; at != nullptr && steps < 10000; at = ancestorOf(at), ++steps) {
    if (EnvironmentValues* values = existingValues(at); values != nullptr) {
      if (const QVariant* own = values->ownAt(slot)) return *own;
    }
  }
  return defaults()[slot];
}

void EnvironmentValues::setDefault(EnvironmentKey key, const QVariant& value) { setDefaultAt(index(key), value); }

void EnvironmentValues::setDefaultAt(std::size_t slot, const QVariant& value) {
  if (sameValue(defaults()[slot], value)) return;
  defaults()[slot] = value;
  auto& guards = defaultGuards();
  if (guards.size() <= slot) guards.resize(slot + 1);
  QObject::disconnect(guards[slot]);
  if (QObject* object = objectIn(value)) {
    guards[slot] = QObject::connect(object, &QObject::destroyed, [slot, object] {
      if (objectIn(defaults()[slot]) == object) setDefaultAt(slot, QVariant());
    });
  }
  refreshAll(slot);
}

QVariant EnvironmentValues::defaultValue(EnvironmentKey key) { return defaults()[index(key)]; }

QVariant EnvironmentValues::defaultValue(const NamedEnvironmentKey& key) { return defaults()[key.slot_]; }

NamedEnvironmentKey EnvironmentValues::registerKey(const QString& name, const QVariant& defaultValue) {
  const bool builtIn = staticMetaObject.indexOfProperty(name.toUtf8().constData()) >= 0;
  if (builtIn || namedKey(name)) {
    throw IllegalArgumentError("The environment key \"" + name.toStdString() + "\" is already registered.");
  }
  const std::size_t slot = defaults().size();
  defaults().push_back(defaultValue);
  registeredNames().push_back(name);
  // Objects made before have no room for it yet: nobody can have set it, so all see the default.
  for (EnvironmentValues* values : liveValues()) {
    values->own_.resize(slot + 1);
    values->resolved_.resize(slot + 1);
    values->resolved_[slot] = defaultValue;
    if (values->named_ != nullptr) values->named_->insert(name, defaultValue);
  }
  return NamedEnvironmentKey(slot, name);
}

std::optional<NamedEnvironmentKey> EnvironmentValues::namedKey(const QString& name) {
  const auto& names = registeredNames();
  const auto found = std::find(names.begin(), names.end(), name);
  if (found == names.end()) return std::nullopt;
  return NamedEnvironmentKey(kEnvironmentKeyCount + static_cast<std::size_t>(found - names.begin()), name);
}

NamedEnvironmentMap* EnvironmentValues::named() {
  if (named_ == nullptr) {
    named_ = new NamedEnvironmentMap(this);
    for (std::size_t slot = kEnvironmentKeyCount; slot < defaults().size(); ++slot) {
      named_->insert(nameOfSlot(slot), resolvedAt(slot));
    }
  }
  return named_;
}

const QVariant* EnvironmentValues::ownAt(std::size_t slot) const {
  if (slot >= own_.size() || !own_[slot]) return nullptr;
  return &*own_[slot];
}

QVariant EnvironmentValues::resolvedAt(std::size_t slot) const {
  return slot < resolved_.size() ? resolved_[slot] : defaults()[slot];
}

void EnvironmentValues::setAt(std::size_t slot, const QVariant& value) {
  if (!value.isValid()) {
    removeAt(slot);
    return;
  }
  if (const QVariant* own = ownAt(slot); own != nullptr && sameValue(*own, value)) return;
  own_[slot] = value;
  guardOwn(this, slot, value);
  refreshAll(slot);
}

void EnvironmentValues::removeAt(std::size_t slot) {
  if (ownAt(slot) == nullptr) return;
  own_[slot].reset();
  guardOwn(this, slot, QVariant());
  refreshAll(slot);
}

void EnvironmentValues::refreshAll(std::optional<std::size_t> slot) {
  // A notification may make or destroy values objects (bindings run): walk a snapshot, guarded.
  std::vector<QPointer<EnvironmentValues>> snapshot(liveValues().begin(), liveValues().end());
  for (const auto& values : snapshot) {
    if (values.isNull()) continue;
    if (slot) {
      values->refresh(*slot);
    } else {
      values->refreshAllKeys();
    }
  }
}

void EnvironmentValues::refreshAllKeys() {
  for (std::size_t slot = 0; slot < resolved_.size(); ++slot) refresh(slot);
}

void EnvironmentValues::refresh(std::size_t slot) {
  if (owner_.isNull()) return;
  QVariant next = resolveAt(owner_.data(), slot);
  if (sameValue(resolved_[slot], next)) return;
  resolved_[slot] = std::move(next);
  announce(slot);
}

void EnvironmentValues::announce(std::size_t slot) {
  if (slot >= kEnvironmentKeyCount) {
    const QString name = nameOfSlot(slot);
    if (named_ != nullptr) named_->insert(name, resolved_[slot]);
    Q_EMIT namedValueChanged(name);
    return;
  }
  const auto key = static_cast<EnvironmentKey>(slot);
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
