#pragma once
// Key roles: an item tells the key rules what it is for (a list, a search field, the composer).
// Per window the tagged items are kept in the order they were tagged, so a later key rule can
// walk them (the key loop between a window's parts). Main thread only.
//
// QML (import PlatformUI):
//   TextArea { KeyLoop.role: KeyLoop.Composer }

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace platform {

class KeyLoopAttached;

class KeyLoop : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("KeyLoop only has attached properties")
  QML_ATTACHED(platform::KeyLoopAttached)

 public:
  enum Role { None = 0, List = 1, Search = 2, Composer = 3 };
  Q_ENUM(Role)

  static KeyLoopAttached* qmlAttachedProperties(QObject* object);

  // The role of `object` (None when it has none).
  static Role roleOf(const QObject* object);
  // The tagged items now in `window`, in tagging order.
  static std::vector<QQuickItem*> taggedItems(const QQuickWindow* window);
};

class KeyLoopAttached : public QObject {
  Q_OBJECT
  Q_PROPERTY(int role READ role WRITE setRole NOTIFY roleChanged)

 public:
  explicit KeyLoopAttached(QObject* object);

  int role() const { return role_; }
  // A first role tags the item (at the end of the order); None untags it; a change between
  // roles keeps its place.
  void setRole(int role);

 Q_SIGNALS:
  void roleChanged();

 private:
  int role_ = KeyLoop::None;
};

}  // namespace platform
