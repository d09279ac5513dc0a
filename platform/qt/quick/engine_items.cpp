/*
 * Tells the engine's items from the application's by class name and meta-object, without casting
 * to an engine class; `keyboardItem` applies this to a window's focus item.
 */
#include "platform/qt/quick/engine_items.hpp"

#include <QByteArrayView>
#include <QMetaObject>

namespace platform {

__attribute__((no_sanitize("vptr"))) bool isEngineObject(const QObject* object) {
  return object != nullptr && QByteArrayView(object->metaObject()->className()).startsWith("QtWebEngineCore::");
}

__attribute__((no_sanitize("vptr"))) QQuickItem* applicationItem(QObject* object) {
  if (object == nullptr || isEngineObject(object)) return nullptr;
  // The meta-object answers whether the static cast below is valid.
  if (!object->metaObject()->inherits(&QQuickItem::staticMetaObject)) return nullptr;
  return static_cast<QQuickItem*>(object);
}

__attribute__((no_sanitize("vptr"))) QQuickItem* applicationHolder(QObject* object) {
  if (object == nullptr || !object->metaObject()->inherits(&QQuickItem::staticMetaObject)) return nullptr;
  // Climbs past nested engine items; null when no ancestor is the application's.
  auto* at = static_cast<QQuickItem*>(object);
  while (at != nullptr && isEngineObject(at)) at = at->parentItem();
  return at;
}

QQuickItem* keyboardItem(const QQuickWindow* window) {
  return window != nullptr ? applicationHolder(window->activeFocusItem()) : nullptr;
}

}  // namespace platform
