#pragma once
// An item that reports the window it is in: each time it enters a window (put in one, or put back
// into the same one after leaving it), after the item has taken in the move, it calls its
// `onWindow` callback and announces `windowEntered` with that window. Leaving a window reports
// nothing. The main window's root view puts one in to hand its window to the window presenter.
// Main thread (it runs during changes of the item tree).
//
// QML (import Vorla.Shell.Window): MacWindowReader { onWindowEntered: (window) => ... }

#include <QQuickItem>
#include <QQuickWindow>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace vorla::app {

class MacWindowReader : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit MacWindowReader(QQuickItem* parent = nullptr);

  // Called before windowEntered, with the window entered; kept for the item's life.
  void setOnWindow(std::function<void(QWindow*)> onWindow) { onWindow_ = std::move(onWindow); }

 Q_SIGNALS:
  void windowEntered(QWindow* window);

 protected:
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private:
  std::function<void(QWindow*)> onWindow_;
};

}  // namespace vorla::app
