#include "platform/qt/quick/shown_accessibility.hpp"

#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace platform {
namespace {

bool installed = false;
// The handler that was in front of the bridge before the rule (none: the bridge itself).
QAccessible::UpdateHandler next = nullptr;
// A test's stand-in for the bridge.
QAccessible::UpdateHandler bridgeForTesting = nullptr;

// QQuickItem::isComponentComplete is protected: reached through a class of its own that makes it
// public (the pointer is to QQuickItem's member, called on any item).
struct CompletionPeek : QQuickItem {
  using QQuickItem::isComponentComplete;
};
constexpr bool (QQuickItem::*kIsComplete)() const = &CompletionPeek::isComponentComplete;

// Being made: the item, or one that holds it, is still being made by QML (its bindings are
// evaluated before any of the items made with it completes), as a page built in a loader or a
// list's row is.
bool beingMade(const QQuickItem* item) {
  for (const QQuickItem* at = item; at != nullptr; at = at->parentItem()) {
    if (!(at->*kIsComplete)()) return true;
  }
  return false;
}

// The item itself being made: its bindings are worked out, its completion still to come. What is
// made together has its bindings worked out those of what it holds first, so a part still counts
// as visible while its buttons are named, until its own binding hides it; a reader has not met it
// yet, and is told of it as it is once made (Qt tells that it shows as it completes).
bool itselfBeingMade(const QQuickItem* item) { return !(item->*kIsComplete)(); }

// What a reader reads of an item: its name, description and states.
bool readOfTheItem(QAccessible::Event type) {
  return type == QAccessible::NameChanged || type == QAccessible::DescriptionChanged || type == QAccessible::StateChanged;
}

// An update of what a reader reads of an item (its name, description or states) given as the item
// is made: a reader has read nothing of it yet (the bridge answers its reads on this thread, which
// is busy making it), so nothing of it is stale, and told it would hear the parts of a page as
// they are made, before the page shows.
bool madeWithTheItem(const QAccessibleEvent& event) {
  if (!readOfTheItem(event.type())) return false;
  const auto* item = qobject_cast<const QQuickItem*>(event.object());
  return item != nullptr && beingMade(item);
}

// Shown: in a window that shows, with the item and all that holds it visible.
bool shown(const QQuickItem* item) {
  const QQuickWindow* window = item->window();
  return window != nullptr && window->isVisible() && item->isVisible();
}

void forward(QAccessibleEvent* event) {
  if (bridgeForTesting != nullptr) {
    bridgeForTesting(event);
    return;
  }
  if (next != nullptr) {
    next(event);
    return;
  }
  // As QAccessible::updateAccessibility does with no handler installed.
  QPlatformIntegration* integration = QGuiApplicationPrivate::platformIntegration();
  if (QPlatformAccessibility* bridge = integration != nullptr ? integration->accessibility() : nullptr)
    bridge->notifyAccessibilityUpdate(event);
}

static_assert(sizeof(QAccessible::State) == sizeof(std::uint64_t));
std::uint64_t bitsOf(const QAccessible::State& state) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &state, sizeof bits);
  return bits;
}
QAccessible::State stateOf(std::uint64_t bits) {
  QAccessible::State state;
  std::memcpy(&state, &bits, sizeof bits);
  return state;
}

// What a reader was not told of an item while it was not shown: a reader keeps what it read of an
// object (its name, description and states) until it is told of a change, so each change held
// back is told once the item is told of again (it shows, or takes the keyboard), before that.
struct Owed {
  QPointer<QObject> object;
  bool name = false;
  bool description = false;
  std::uint64_t states = 0;
};
std::unordered_map<const QObject*, Owed>& owed() {
  static auto* const held = new std::unordered_map<const QObject*, Owed>();
  return *held;
}
// The windows followed so that what is owed of their items is told as they show.
std::unordered_set<const QQuickWindow*>& followedWindows() {
  static auto* const windows = new std::unordered_set<const QQuickWindow*>();
  return *windows;
}
std::size_t sweptAt = 64;

void payFor(const QObject* object);

void followWindow(QQuickWindow* window) {
  if (window == nullptr || !followedWindows().insert(window).second) return;
  QObject::connect(window, &QObject::destroyed, [window] { followedWindows().erase(window); });
  QObject::connect(window, &QWindow::visibleChanged, window, [window](bool visible) {
    if (!visible) return;
    std::vector<const QObject*> due;
    for (const auto& [key, entry] : owed()) {
      const auto* item = qobject_cast<const QQuickItem*>(entry.object.data());
      if (item != nullptr && item->window() == window && shown(item)) due.push_back(key);
    }
    for (const QObject* key : due) payFor(key);
  });
}

// (Of an item being made nothing is owed: its handler has dropped what it is told of it.)
void owe(const QAccessibleEvent& event) {
  const QAccessible::Event type = event.type();
  if (!readOfTheItem(type)) return;
  auto* item = qobject_cast<QQuickItem*>(event.object());
  if (item == nullptr) return;
  auto& held = owed();
  // Now and then the entries of objects gone are dropped.
  if (held.size() >= 2 * sweptAt) {
    std::erase_if(held, [](const auto& each) { return each.second.object.isNull(); });
    sweptAt = std::max<std::size_t>(64, held.size());
  }
  Owed& entry = held[item];
  if (entry.object != item) entry = Owed{item};
  if (type == QAccessible::NameChanged) entry.name = true;
  if (type == QAccessible::DescriptionChanged) entry.description = true;
  if (type == QAccessible::StateChanged)
    entry.states |= bitsOf(static_cast<const QAccessibleStateChangeEvent&>(event).changedStates());
  followWindow(item->window());
}

void payFor(const QObject* object) {
  auto found = owed().find(object);
  if (found == owed().end()) return;
  const Owed entry = found->second;
  owed().erase(found);
  QObject* alive = entry.object.data();
  if (alive == nullptr || alive != object) return;
  if (entry.name) {
    QAccessibleEvent named(alive, QAccessible::NameChanged);
    forward(&named);
  }
  if (entry.description) {
    QAccessibleEvent described(alive, QAccessible::DescriptionChanged);
    forward(&described);
  }
  if (entry.states != 0) {
    QAccessibleStateChangeEvent changed(alive, stateOf(entry.states));
    forward(&changed);
  }
}

}  // namespace

void ShownAccessibility::install() {
  if (installed) return;
  installed = true;
  next = QAccessible::installUpdateHandler(&ShownAccessibility::handle);
}

void ShownAccessibility::handle(QAccessibleEvent* event) {
  // Nothing is owed of it: what it is once made is read as the reader first reads it.
  if (madeWithTheItem(*event)) return;
  if (!passes(*event)) {
    owe(*event);
    return;
  }
  if (event->type() == QAccessible::ObjectDestroyed) {
    owed().erase(event->object());
  } else if (!owed().empty()) {
    payFor(event->object());
  }
  forward(event);
}

QAccessible::UpdateHandler ShownAccessibility::setBridgeForTesting(QAccessible::UpdateHandler bridge) {
  return std::exchange(bridgeForTesting, bridge);
}

bool ShownAccessibility::isInstalled() { return installed; }

bool ShownAccessibility::changesTheShape(QAccessible::Event type) {
  switch (type) {
    case QAccessible::ObjectCreated:
    case QAccessible::ObjectDestroyed:
    case QAccessible::ObjectReorder:
    case QAccessible::ParentChanged:
    case QAccessible::TableModelChanged:
      return true;
    default:
      return false;
  }
}

bool ShownAccessibility::passes(const QAccessibleEvent& event) {
  if (changesTheShape(event.type())) return true;
  if (madeWithTheItem(event)) return false;
  // (An item being torn down is still a Qt Quick item here: its own destructor tells of it.)
  const auto* item = qobject_cast<const QQuickItem*>(event.object());
  if (item == nullptr) return true;
  // Of an item being made only its taking the keyboard is told (nothing else of it yet).
  if (itselfBeingMade(item)) return event.type() == QAccessible::Focus && shown(item);
  if (shown(item)) return true;
  if (event.type() != QAccessible::ObjectHide) return false;
  const QQuickItem* holder = item->parentItem();
  return holder == nullptr || shown(holder);
}

}  // namespace platform
