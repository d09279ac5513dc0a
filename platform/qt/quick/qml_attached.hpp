#pragma once
// What QML attached to an object by a type of ours (`FocusChain.covers: true` attaches a
// FocusChainAttached to its item), and Qt Quick's own Accessible object of an item, looked up from C++.
//
// Qt's own qmlAttachedPropertiesObject<T> resolves T's attached type once, at its first call, and
// keeps what it found for the rest of the process: called before T's module is registered (the
// module registers its types as the first QML that imports it is loaded, and a rule may look at a
// window of plain Qt Quick before that), it keeps nothing, and no object attached by T is found
// ever after, in any window. Here the look-up is kept only once it has found the type. Main thread
// only.

#include <QObject>
#include <QtQml/qqml.h>

namespace platform {

// The object of class `Attached` that the QML type `T` attached to `object`; made now when
// `create` (null while T's module is not registered), else null when QML attached none.
template <typename T, typename Attached>
Attached* qmlAttachedTo(const QObject* object, bool create = false) {
  static QQmlAttachedPropertiesFunc func = nullptr;
  if (func == nullptr) func = qmlAttachedPropertiesFunction(nullptr, &T::staticMetaObject);
  if (func == nullptr || object == nullptr) return nullptr;
  return qobject_cast<Attached*>(qmlAttachedPropertiesObject(const_cast<QObject*>(object), func, create));
}

// Qt Quick's own attached Accessible object of `object` (what QML's `Accessible.role`, `.name`...
// made, a child of it), null when QML attached none: Qt tells a reader of the nearest item up the
// holders that has one.
inline QObject* attachedAccessibleOf(const QObject* object) {
  if (object == nullptr) return nullptr;
  for (QObject* child : object->children()) {
    if (child->inherits("QQuickAccessibleAttached")) return child;
  }
  return nullptr;
}

}  // namespace platform
