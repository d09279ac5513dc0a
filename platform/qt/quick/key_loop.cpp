#include "platform/qt/quick/key_loop.hpp"

#include <QtQml/qqml.h>

#include <algorithm>

namespace platform {
namespace {

std::vector<QPointer<QQuickItem>>& taggingOrder() {
  static std::vector<QPointer<QQuickItem>> items;
  return items;
}

}  // namespace

KeyLoopAttached* KeyLoop::qmlAttachedProperties(QObject* object) { return new KeyLoopAttached(object); }

KeyLoop::Role KeyLoop::roleOf(const QObject* object) {
  if (object == nullptr) return None;
  auto* attached = qobject_cast<KeyLoopAttached*>(qmlAttachedPropertiesObject<KeyLoop>(object, false));
  return attached == nullptr ? None : static_cast<Role>(attached->role());
}

std::vector<QQuickItem*> KeyLoop::taggedItems(const QQuickWindow* window) {
  auto& order = taggingOrder();
  std::erase_if(order, [](const QPointer<QQuickItem>& item) { return item.isNull(); });
  std::vector<QQuickItem*> items;
  for (const auto& item : order) {
    if (window != nullptr && item->window() == window && roleOf(item) != None) items.push_back(item);
  }
  return items;
}

KeyLoopAttached::KeyLoopAttached(QObject* object) : QObject(object) {}

void KeyLoopAttached::setRole(int role) {
  if (role < KeyLoop::None || role > KeyLoop::Composer || role == role_) return;
  auto* item = qobject_cast<QQuickItem*>(parent());
  auto& order = taggingOrder();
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
