/*
 * Stores a role on each tagged item's attached object and keeps one process-wide list of those
 * items in tagging order. Setting a role updates both, and queries filter the list by window or
 * walk up from the keyboard's item to find the list that holds it.
 */
#include "platform/qt/quick/key_loop.hpp"
#include "platform/qt/quick/qml_attached.hpp"
#include "platform/qt/quick/engine_items.hpp"

#include <QVariant>
#include <QtQml/qqml.h>

#include <algorithm>

namespace platform {
namespace {

// Weak pointers: an item destroyed while tagged turns null here and is erased by the next
// taggedItems call.
std::vector<QPointer<QQuickItem>>& taggingOrder() {
  static std::vector<QPointer<QQuickItem>> items;
  return items;
}

}  // namespace

KeyLoopAttached* KeyLoop::qmlAttachedProperties(QObject* object) { return new KeyLoopAttached(object); }

KeyLoop::Role KeyLoop::roleOf(const QObject* object) {
  if (object == nullptr) return None;
  auto* attached = qmlAttachedTo<KeyLoop, KeyLoopAttached>(object, false);
  return attached == nullptr ? None : static_cast<Role>(attached->role());
}

std::vector<QQuickItem*> KeyLoop::taggedItems(const QQuickWindow* window) {
  auto& order = taggingOrder();
  std::erase_if(order, [](const QPointer<QQuickItem>& item) { return item.isNull(); });
  std::vector<QQuickItem*> items;
  for (const auto& item : order) {
    // The window is read at query time, so an item moved to another window needs no new tagging.
    if (window != nullptr && item->window() == window && roleOf(item) != None) items.push_back(item);
  }
  return items;
}

bool KeyLoop::isList(const QQuickItem* item) {
  if (item == nullptr) return false;
  // Qt Quick's own classes are private: they are told apart by class name.
  return roleOf(item) == List || item->inherits("QQuickItemView") || item->inherits("QQuickTableView") ||
         item->inherits("QQuickPathView");
}

QQuickItem* KeyLoop::focusedList(const QQuickWindow* window) {
  QQuickItem* focus = keyboardItem(window);
  if (focus == nullptr || focus == window->contentItem()) return nullptr;
  for (QQuickItem* at = focus; at != nullptr; at = at->parentItem()) {
    if (!isList(at)) continue;
    if (at == focus || roleOf(at) == List) return at;
    const auto* row = at->property("currentItem").value<QQuickItem*>();
    for (const QQuickItem* in = focus; in != nullptr && in != at; in = in->parentItem()) {
      if (in == row) return at;
    }
    // The nearest list settles it: with row 1 current and the focus in row 3, the answer is null
    // even if a tagged list encloses this view.
    return nullptr;
  }
  return nullptr;
}

KeyLoopAttached::KeyLoopAttached(QObject* object) : QObject(object) {}

bool KeyLoopAttached::focusIsInList() const {
  const auto* item = qobject_cast<const QQuickItem*>(parent());
  return item != nullptr && KeyLoop::focusedList(item->window()) != nullptr;
}

void KeyLoopAttached::setRole(int role) {
  // Values outside 0 to 3 are dropped silently, and an unchanged role emits no signal.
  if (role < KeyLoop::None || role > KeyLoop::Composer || role == role_) return;
  auto* item = qobject_cast<QQuickItem*>(parent());
  auto& order = taggingOrder();
  // An object that is no item still stores its role and emits, but never enters the order.
  if (item != nullptr) {
    if (role_ == KeyLoop::None) {
      order.emplace_back(item);
    } else if (role == KeyLoop::None) {
      std::erase_if(order, [&](const QPointer<QQuickItem>& each) { return each == item; });
    }
  }
  role_ = role;
  Q_EMIT roleChanged();
}

}  // namespace platform
