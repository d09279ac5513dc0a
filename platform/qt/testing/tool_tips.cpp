/*
 * Finds a window's visible tooltip by walking its item tree, and counts tooltip timers and
 * showings through an application-wide event filter that lets every event through.
 */
#include "platform/qt/testing/tool_tips.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QQuickItem>

namespace platform::uitest {

QObject* shownToolTip(QQuickWindow* window) {
  QQuickItem* top = window->contentItem();
  while (top->parentItem() != nullptr) top = top->parentItem();
  for (QQuickItem* layer : top->childItems()) {
    for (QQuickItem* child : layer->childItems()) {
      // The item's QObject parent is the tooltip itself; its visual parent is just the layer
      // drawing it.
      if (child->parent() != nullptr && child->parent()->inherits("QQuickToolTip") && child->isVisible())
        return child->parent();
    }
  }
  return nullptr;
}

ToolTipWatch::ToolTipWatch() { QCoreApplication::instance()->installEventFilter(this); }

ToolTipWatch::~ToolTipWatch() { QCoreApplication::instance()->removeEventFilter(this); }

bool ToolTipWatch::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Timer || !watched->inherits("QQuickToolTip")) return false;
  ++timers_;
  // Connecting again on a later timer would count each showing twice.
  if (seen_.contains(watched)) return false;
  seen_.append(watched);
  // The tooltip's own item, the one the overlay shows.
  for (QQuickItem* item : watched->findChildren<QQuickItem*>(Qt::FindDirectChildrenOnly)) {
    connect(item, &QQuickItem::visibleChanged, this, [this, item] {
      // The signal also comes on hiding: show, hide, show adds two, not three.
      if (item->isVisible()) ++shown_;
    });
  }
  return false;
}

}  // namespace platform::uitest
