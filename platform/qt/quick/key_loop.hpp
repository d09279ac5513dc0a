#pragma once
// Key roles: an item tells the key rules what it is for (a list, a search field, the composer).
// Per window the tagged items are kept in the order they were tagged, so a later key rule can
// walk them (the key loop between a window's parts). Main thread only.
//
// Lists are recognised here, once, for every rule that asks (the key hub's focus kind, the window
// presenter, the chat screen): an item tagged KeyLoop.List, whatever its type, or one of Qt
// Quick's item views.
//
// QML (import PlatformUI):
//   TextArea { KeyLoop.role: KeyLoop.Composer }
//   KeyLoop.focusIsInList()   // on any item: a list holds the keyboard focus of its window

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

  // Whether `item` is a list: tagged KeyLoop.List (the sidebar's chat list, a focus scope over a
  // flickable), or a ListView, GridView, PathView or TableView.
  static bool isList(const QQuickItem* item);
  // The list that holds the keyboard focus of `window`, null when none does. The nearest list
  // at or above the focus item decides: a tagged list holds whatever is focused within it (it
  // keeps the focus itself and hears the keys of what lies in it); an item view holds the focus
  // when it is the focus item or its current row holds it (a focused view hands the focus on to
  // its current row, which stands for the view), not when another row's content has it.
  static QQuickItem* focusedList(const QQuickWindow* window);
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
  // A list holds the keyboard focus of the item's window (KeyLoop::focusedList); false off a
  // window or on an object that is no item.
  Q_INVOKABLE bool focusIsInList() const;

 Q_SIGNALS:
  void roleChanged();

 private:
  int role_ = KeyLoop::None;
};

}  // namespace platform
