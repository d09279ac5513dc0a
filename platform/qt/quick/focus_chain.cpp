#include "platform/qt/quick/focus_chain.hpp"

#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqml.h>

#include <algorithm>
#include <optional>

#include "platform/qt/quick/focus_landing.hpp"
#include "platform/qt/quick/text_echo.hpp"
#include "platform/qt/quick/field_edit_keys.hpp"
#include "platform/qt/quick/key_loop.hpp"
#include "platform/qt/quick/popup_layers.hpp"
#include "platform/qt/quick/scroll_geometry.hpp"
#include "platform/qt/quick/check_box_accessibility.hpp"
#include "platform/qt/quick/shown_accessibility.hpp"
#include "platform/qt/quick/qml_attached.hpp"
#include "platform/qt/quick/engine_items.hpp"

namespace platform {
namespace {

std::vector<QPointer<QQuickItem>>& coveringItems() {
  static std::vector<QPointer<QQuickItem>> items;
  return items;
}

// The pages tagged to hold the loop while they show.
std::vector<QPointer<QQuickItem>>& loopHolders() {
  static std::vector<QPointer<QQuickItem>> items;
  return items;
}

// Qt Quick's own classes are private: they are told apart by class name.
bool isFlickable(const QQuickItem* item) { return item->inherits("QQuickFlickable"); }
bool isOverlay(const QQuickItem* item) { return item->inherits("QQuickOverlay"); }

QRectF sceneRect(const QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

bool holds(const QQuickItem* ancestor, const QQuickItem* item) {
  for (const QQuickItem* at = item; at != nullptr; at = at->parentItem()) {
    if (at == ancestor) return true;
  }
  return false;
}

// The items from the root down to `item`.
std::vector<const QQuickItem*> pathTo(const QQuickItem* item) {
  std::vector<const QQuickItem*> path;
  for (const QQuickItem* at = item; at != nullptr; at = at->parentItem()) path.push_back(at);
  std::reverse(path.begin(), path.end());
  return path;
}

// Where the paths of `a` and `b` part: the two children of their nearest common item (null when
// one holds the other or they share no root).
struct Parting {
  const QQuickItem* common = nullptr;
  const QQuickItem* a = nullptr;
  const QQuickItem* b = nullptr;
};
Parting partingOf(const QQuickItem* a, const QQuickItem* b) {
  const auto pa = pathTo(a);
  const auto pb = pathTo(b);
  std::size_t d = 0;
  while (d < pa.size() && d < pb.size() && pa[d] == pb[d]) ++d;
  if (d == 0 || d == pa.size() || d == pb.size()) return {};
  return {pa[d - 1], pa[d], pb[d]};
}

qsizetype childIndex(const QQuickItem* parent, const QQuickItem* child) {
  const auto children = parent->childItems();
  return children.indexOf(const_cast<QQuickItem*>(child));
}

// Whether `item` holds the rows of an item view (a ListView's or GridView's content item, whose
// rows are its children in the order they were made, not the order they stand in).
const QQuickItem* itemViewOf(const QQuickItem* item) {
  const QQuickItem* view = item->parentItem();
  if (view == nullptr || !(view->inherits("QQuickItemView") || view->inherits("QQuickTableView"))) return nullptr;
  return view->property("contentItem").value<QQuickItem*>() == item ? view : nullptr;
}

// The children of `parent` in the order the loop walks them: as they stand on screen within an
// item view (along its flow, then across it, as its layout direction reads), else in their order.
QList<QQuickItem*> walkOrder(const QQuickItem* parent) {
  QList<QQuickItem*> children = parent->childItems();
  const QQuickItem* view = itemViewOf(parent);
  if (view == nullptr) return children;
  // A horizontal list, or a grid that fills its columns first, flows left to right.
  const bool acrossFirst = view->property("orientation").toInt() == Qt::Horizontal ||
                           (view->inherits("QQuickGridView") && view->property("flow").toInt() == 1);
  const bool rightToLeft = view->property("effectiveLayoutDirection").toInt() == Qt::RightToLeft;
  const auto key = [&](const QQuickItem* child) {
    const qreal x = rightToLeft ? -(child->x() + child->width()) : child->x();
    const qreal y = child->y();
    return acrossFirst ? std::pair(x, y) : std::pair(y, x);
  };
  std::stable_sort(children.begin(), children.end(), [&](const QQuickItem* a, const QQuickItem* b) { return key(a) < key(b); });
  return children;
}

qsizetype walkIndex(const QQuickItem* parent, const QQuickItem* child) {
  return walkOrder(parent).indexOf(const_cast<QQuickItem*>(child));
}

// Whether `a` is drawn above `b` (neither holding the other): by z among the children of their
// common item, then by their order there.
bool drawnAbove(const QQuickItem* a, const QQuickItem* b) {
  const Parting p = partingOf(a, b);
  if (p.common == nullptr) return false;
  if (p.a->z() != p.b->z()) return p.a->z() > p.b->z();
  return childIndex(p.common, p.a) > childIndex(p.common, p.b);
}

// Whether `a` comes before `b` in the loop's order (an item before the items it holds).
bool comesBefore(const QQuickItem* a, const QQuickItem* b) {
  if (a == b) return false;
  if (holds(a, b)) return true;
  if (holds(b, a)) return false;
  const Parting p = partingOf(a, b);
  if (p.common == nullptr) return false;
  return walkIndex(p.common, p.a) < walkIndex(p.common, p.b);
}

// `rect` moved as little as it must to lie inside `view` (its top inside when taller).
QRectF movedInto(QRectF rect, const QRectF& view) {
  if (rect.bottom() > view.bottom()) rect.moveBottom(view.bottom());
  if (rect.top() < view.top()) rect.moveTop(view.top());
  if (rect.right() > view.right()) rect.moveRight(view.right());
  if (rect.left() < view.left()) rect.moveLeft(view.left());
  return rect;
}

// The view of a scrolling view, in scene coordinates: its bounds below its top margin (a pinned
// header stands over that part).
QRectF viewOf(const QQuickItem* flickable) {
  QRectF view = sceneRect(flickable);
  const qreal top = std::max<qreal>(0, flickable->property("topMargin").toReal());
  if (top < view.height()) view.setTop(view.top() + top);
  return view;
}

// Where `item` would show with every scrolling view holding it scrolled to it, in scene
// coordinates, cut by the clipping items that do not scroll; empty when clipped away.
QRectF placeWhenRevealed(const QQuickItem* item) {
  QRectF rect = sceneRect(item);
  for (const QQuickItem* at = item->parentItem(); at != nullptr; at = at->parentItem()) {
    if (isFlickable(at)) rect = movedInto(rect, viewOf(at));
    if (at->clip()) rect = rect.intersected(sceneRect(at));
    if (rect.isEmpty()) return {};
  }
  return rect;
}

// Whether `at` bounds what is drawn for the items it holds: a popup's item in the window's
// overlay (a sheet, an alert, a menu), a scrolling view that clips, or a covering card or panel
// that clips. Clipping done for looks (a group's rounded corners) does not bound it.
bool isLayerBounds(const QQuickItem* at) {
  if (at->parentItem() != nullptr && isOverlay(at->parentItem())) return true;
  if (!at->clip()) return false;
  return isFlickable(at) || FocusChain::covers(at);
}

bool isDrawn(const QQuickItem* item) {
  for (const QQuickItem* at = item; at != nullptr; at = at->parentItem()) {
    if (at->opacity() <= 0) return false;
  }
  return item->isVisible();
}

bool isStop(const QQuickItem* item) {
  return item->activeFocusOnTab() && item->isVisible() && item->isEnabled() && item->width() > 0 &&
         item->height() > 0 && isDrawn(item) && !placeWhenRevealed(item).isEmpty() && !FocusChain::isCovered(item);
}

void collect(QQuickItem* item, bool inContent, std::vector<QQuickItem*>& stops) {
  if (!item->isVisible() || (inContent && isOverlay(item))) return;
  if (isStop(item)) {
    stops.push_back(item);
    // A list is one stop: its rows are walked by the arrows.
    if (KeyLoop::isList(item)) return;
  }
  // A web page moves its own keyboard focus; the web engine's view holds items of the engine's
  // own, built without type information, which are never walked.
  if (item->inherits("QQuickWebEngineView")) return;
  for (QQuickItem* child : walkOrder(item)) collect(child, inContent, stops);
}

// The topmost open popup, null when none is open.
QQuickItem* topPopup(const QQuickWindow* window) {
  const auto layers = openPopupLayers(window);
  return layers.empty() ? nullptr : layers.back().item;
}

bool isMenuLayer(const QQuickWindow* window) {
  const auto layers = openPopupLayers(window);
  return !layers.empty() && layers.back().popup != nullptr && layers.back().popup->inherits("QQuickMenu");
}

// The editable text that takes a plain Tab itself (and calls move when it does not use it).
bool takesTabItself(const QQuickItem* item) {
  if (item == nullptr) return false;
  if (KeyLoop::roleOf(item) == KeyLoop::Composer) return true;
  return item->inherits("QQuickTextEdit") && !item->property("readOnly").toBool();
}

}  // namespace

FocusChainAttached* FocusChain::qmlAttachedProperties(QObject* object) { return new FocusChainAttached(object); }

bool FocusChain::covers(const QObject* object) {
  if (object == nullptr) return false;
  auto* attached = qmlAttachedTo<FocusChain, FocusChainAttached>(object, false);
  return attached != nullptr && attached->covers();
}

void FocusChainAttached::setCovers(bool covers) {
  if (covers_ == covers) return;
  covers_ = covers;
  auto& items = coveringItems();
  std::erase_if(items, [this](const QPointer<QQuickItem>& item) { return item.isNull() || item == parent(); });
  if (covers) {
    if (auto* item = qobject_cast<QQuickItem*>(parent())) items.emplace_back(item);
  }
  Q_EMIT coversChanged();
}

void FocusChainAttached::setHoldsLoop(bool holdsLoop) {
  if (holdsLoop_ == holdsLoop) return;
  holdsLoop_ = holdsLoop;
  auto& items = loopHolders();
  std::erase_if(items, [this](const QPointer<QQuickItem>& item) { return item.isNull() || item == parent(); });
  if (holdsLoop) {
    if (auto* item = qobject_cast<QQuickItem*>(parent())) items.emplace_back(item);
  }
  Q_EMIT holdsLoopChanged();
}

void FocusChainAttached::setScroller(const QJSValue& scroller) {
  scroller_ = scroller;
  Q_EMIT scrollerChanged();
}

void FocusChainAttached::setLeadsInto(QQuickItem* item) {
  if (leadsInto_ == item) return;
  leadsInto_ = item;
  Q_EMIT leadsIntoChanged();
}

void FocusChainAttached::setShownWhole(bool shownWhole) {
  if (shownWhole_ == shownWhole) return;
  shownWhole_ = shownWhole;
  Q_EMIT shownWholeChanged();
}

void FocusChainAttached::setHandsOnItself(bool handsOnItself) {
  if (handsOnItself_ == handsOnItself) return;
  handsOnItself_ = handsOnItself;
  Q_EMIT handsOnItselfChanged();
}

void FocusChainAttached::setTakesFirstFocus(bool takesFirstFocus) {
  if (takesFirstFocus_ == takesFirstFocus) return;
  takesFirstFocus_ = takesFirstFocus;
  Q_EMIT takesFirstFocusChanged();
}

namespace {

// Of `found` (in the loop's order), the stop whose nearest item tagged to take the keyboard first,
// below `top`, stands deepest; else the first.
QQuickItem* firstTaggedOf(const std::vector<QQuickItem*>& found, const QQuickItem* top) {
  // Each stop's nearest tagged item, by how deep it stands: the deepest wins, the first of equals.
  QQuickItem* chosen = nullptr;
  int chosenDepth = -1;
  for (QQuickItem* stop : found) {
    for (const QQuickItem* at = stop; at != nullptr && at != top; at = at->parentItem()) {
      auto* attached = qmlAttachedTo<FocusChain, FocusChainAttached>(at, false);
      if (attached == nullptr || !attached->takesFirstFocus()) continue;
      int depth = 0;
      for (const QQuickItem* up = at; up != nullptr && up != top; up = up->parentItem()) ++depth;
      if (depth > chosenDepth) {
        chosen = stop;
        chosenDepth = depth;
      }
      break;
    }
  }
  if (chosen != nullptr) return chosen;
  return found.empty() ? nullptr : found.front();
}

}  // namespace

QQuickItem* FocusChain::firstFocus(const QQuickWindow* window) { return firstTaggedOf(stops(window), layer(window)); }

QQuickItem* FocusChain::firstFocusAmong(const std::vector<QQuickItem*>& stops, const QQuickItem* within) {
  std::vector<QQuickItem*> found;
  for (QQuickItem* stop : stops) {
    if (within != nullptr && (within == stop || within->isAncestorOf(stop))) found.push_back(stop);
  }
  return firstTaggedOf(found, within);
}

bool FocusChain::isOnAControl(const QQuickItem* item) {
  if (item == nullptr) return false;
  if (item->inherits("QQuickFlickable") || (item->flags() & QQuickItem::ItemAcceptsInputMethod) != 0) return true;
  const QQuickWindow* window = item->window();
  for (QQuickItem* stop : stops(window)) {
    if (holds(stop, item)) return true;
  }
  return false;
}

void FocusChain::layOut(QQuickItem* root) {
  if (root == nullptr || !root->isVisible()) return;
  if (root->inherits("QQuickBasePositioner") || root->inherits("QQuickLayout")) root->ensurePolished();
  for (QQuickItem* child : root->childItems()) layOut(child);
}

void FocusChainAttached::reveal() const { FocusChain::reveal(qobject_cast<QQuickItem*>(parent())); }

void FocusChainAttached::passOn() const {
  auto* item = qobject_cast<QQuickItem*>(parent());
  if (item != nullptr && item->window() != nullptr && item->hasActiveFocus()) FocusChain::move(item->window(), true);
}

void FocusChainAttached::takeKeyboard() const { FocusChain::give(qobject_cast<QQuickItem*>(parent())); }

QQuickItem* FocusChain::layer(const QQuickWindow* window) {
  if (window == nullptr) return nullptr;
  QQuickItem* popup = topPopup(window);
  return popup != nullptr ? popup : window->contentItem();
}

std::vector<QQuickItem*> FocusChain::stops(const QQuickWindow* window) {
  std::vector<QQuickItem*> found;
  QQuickItem* top = layer(window);
  if (top == nullptr) return found;
  collect(top, top == window->contentItem(), found);
  // A stop that leads into a part of the window: that part's stops follow it.
  for (std::size_t i = 0; i < found.size(); ++i) {
    auto* attached = qmlAttachedTo<FocusChain, FocusChainAttached>(found[i], false);
    QQuickItem* part = attached != nullptr ? attached->leadsInto() : nullptr;
    if (part == nullptr || holds(part, found[i]) || holds(found[i], part)) continue;
    QQuickItem* from = found[i];
    std::vector<QQuickItem*> inside;
    std::vector<QQuickItem*> rest;
    for (QQuickItem* stop : found) (stop != from && holds(part, stop) ? inside : rest).push_back(stop);
    if (inside.empty()) continue;
    const auto at = std::find(rest.begin(), rest.end(), from) + 1;
    rest.insert(at, inside.begin(), inside.end());
    found = std::move(rest);
  }
  return found;
}

bool FocusChain::isCovered(const QQuickItem* item) {
  if (item == nullptr || item->window() == nullptr) return false;
  auto& covering = coveringItems();
  std::erase_if(covering, [](const QPointer<QQuickItem>& at) { return at.isNull(); });
  // Any part under a cover leaves it out: half a control cannot be used, and its ring would be
  // drawn over what covers it.
  const QRectF revealed = placeWhenRevealed(item);
  const QRectF place = revealed.isEmpty() ? sceneRect(item) : revealed;
  for (const auto& cover : covering) {
    if (cover->window() != item->window() || !cover->isVisible() || !isDrawn(cover)) continue;
    if (holds(cover, item) || holds(item, cover)) continue;
    if (sceneRect(cover).intersects(place) && drawnAbove(cover, item)) return true;
  }
  return false;
}

QRectF FocusChain::shownRect(const QQuickItem* item) {
  if (item == nullptr) return {};
  return sceneRect(item).intersected(clipRect(item));
}

QRectF FocusChain::clipRect(const QQuickItem* item) {
  if (item == nullptr) return {};
  const QQuickWindow* window = item->window();
  QRectF rect = window != nullptr ? QRectF(QPointF(0, 0), window->size()) : QRectF(-1e9, -1e9, 2e9, 2e9);
  for (const QQuickItem* at = item->parentItem(); at != nullptr; at = at->parentItem()) {
    if (isLayerBounds(at)) rect = rect.intersected(sceneRect(at));
  }
  return rect;
}

namespace {

// The row of an item view that holds `item` (the child of the view's content item), and the view.
struct ViewRow {
  QQuickItem* view = nullptr;
  QQuickItem* row = nullptr;
};
ViewRow viewRowOf(QQuickItem* item) {
  for (QQuickItem* at = item; at != nullptr && at->parentItem() != nullptr; at = at->parentItem()) {
    if (const QQuickItem* view = itemViewOf(at->parentItem()))
      return {const_cast<QQuickItem*>(view), at};
  }
  return {};
}

// The model index of a row of `view` (-1 for its header, footer and section items).
int indexOfRow(QQuickItem* view, const QQuickItem* row) {
  const QPointF middle = row->mapToItem(row->parentItem(), QPointF(row->width() / 2, row->height() / 2));
  int index = -1;
  QMetaObject::invokeMethod(view, "indexAt", Q_RETURN_ARG(int, index), Q_ARG(qreal, middle.x()), Q_ARG(qreal, middle.y()));
  if (index < 0) return -1;
  QQuickItem* made = nullptr;
  QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, made), Q_ARG(int, index));
  return made == row ? index : -1;
}

// The view's scroller, when it keeps its own scroll state (a list that follows its newest end).
QJSValue scrollerOf(QQuickItem* view) {
  auto* attached = qmlAttachedTo<FocusChain, FocusChainAttached>(view, false);
  return attached != nullptr ? attached->scroller() : QJSValue();
}

// A view that keeps its own scroll state is told where it stands as a person's own scroll: it
// stops following its newest end (which would take it back) and counts the move as the keys'.
void tellScroller(QQuickItem* view) {
  QJSValue scroller = scrollerOf(view);
  if (!scroller.isCallable()) return;
  if (const auto g = scrollGeometryOf(view)) scroller.call({QJSValue(g->offsetY)});
}

// The stops of the row at `index` of `view`, in the loop's order; a row the view has not made is
// made first, the view positioned to contain it (told to its scroller before and after). Null
// when the view makes no row there.
std::optional<std::vector<QQuickItem*>> stopsOfRow(QQuickWindow* window, QQuickItem* view, int index) {
  QQuickItem* row = nullptr;
  QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, index));
  if (row == nullptr) {
    tellScroller(view);
    QMetaObject::invokeMethod(view, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, 4 /* Contain */));
    QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, index));
    tellScroller(view);
  }
  if (row == nullptr) return std::nullopt;
  std::vector<QQuickItem*> inRow;
  for (QQuickItem* stop : FocusChain::stops(window)) {
    if (holds(row, stop)) inRow.push_back(stop);
  }
  return inRow;
}

// The step from a row of `view` to the next in the key's direction: down the screen is up the
// model in a view laid out from the bottom up.
int stepOf(const QQuickItem* view, bool forward) {
  const bool vertical = view->inherits("QQuickGridView") || view->property("orientation").toInt() != Qt::Horizontal;
  // (Qt numbers the item views' layout directions after Qt's own two: bottom to top is 3.)
  const bool bottomUp = vertical && view->property("verticalLayoutDirection").toInt() == 3;
  return forward != bottomUp ? 1 : -1;
}

// The first stop along the rows of `view` from the row at `from` by `step`, short of `until`
// (the view making each row in turn); null when none has a stop.
QQuickItem* firstStopAlong(QQuickWindow* window, QQuickItem* view, int from, int step, int until, bool forward) {
  const int count = view->property("count").toInt();
  for (int i = from; i >= 0 && i < count && i != until; i += step) {
    const auto inRow = stopsOfRow(window, view, i);
    if (!inRow) return nullptr;
    if (!inRow->empty()) return forward ? inRow->front() : inRow->back();
  }
  return nullptr;
}

// The first (last) stop of the row that comes after (before) the row holding `from`, when the
// key would otherwise leave the rows the view has made while it holds more rows that way: the
// view makes them (positioned to contain each in turn) until a row with a stop. None when the
// loop's own next stop is already that row's, or the view has no more rows that way.
QQuickItem* stopThroughUnmadeRows(QQuickWindow* window, QQuickItem* from, QQuickItem* target, bool forward) {
  const ViewRow at = viewRowOf(from);
  if (at.view == nullptr) return nullptr;
  const int index = indexOfRow(at.view, at.row);
  if (index < 0) return nullptr;
  const int step = stepOf(at.view, forward);
  const ViewRow to = viewRowOf(target);
  if (to.view == at.view && to.row != nullptr) {
    const int reached = indexOfRow(at.view, to.row);
    if (reached == index || reached == index + step) return nullptr;
  }
  // At most 64 rows without a stop are made on the way.
  return firstStopAlong(window, at.view, index + step, step, index + step * 65, forward);
}

// Coming into a view from outside it, the key reaches its first row (Shift+Tab: its last) with a
// stop, though the view has not made it: the loop holds every row in its order, not the rows
// made around the view. None when the loop's own next stop is that row's.
QQuickItem* stopEnteringAView(QQuickWindow* window, QQuickItem* from, QQuickItem* target, bool forward) {
  const ViewRow to = viewRowOf(target);
  if (to.view == nullptr || holds(to.view, from)) return nullptr;
  const int index = indexOfRow(to.view, to.row);
  if (index < 0) return nullptr;
  const int step = stepOf(to.view, forward);
  const int count = to.view->property("count").toInt();
  const int first = step > 0 ? 0 : count - 1;
  if (index == first) return nullptr;
  return firstStopAlong(window, to.view, first, step, index, forward);
}

// The row of an item view the keyboard went to may take its height a layout later (a row just
// made: what it holds is made and laid out over the next turns, and the rows around it with it):
// while the keyboard stays in that row, the control it is on is kept in view as the row moves or
// grows, as each key's own reveal keeps it. One row at a time per window.
class RowFollower : public QObject {
 public:
  RowFollower(QQuickWindow* window, QQuickItem* row) : QObject(window), window_(window), row_(row) {
    setObjectName(QStringLiteral("focusChainRowFollower"));
    QObject::connect(row, &QQuickItem::heightChanged, this, &RowFollower::follow);
    QObject::connect(row, &QQuickItem::yChanged, this, &RowFollower::follow);
    QObject::connect(row, &QObject::destroyed, this, &QObject::deleteLater);
    QObject::connect(window, &QQuickWindow::activeFocusItemChanged, this, [this] {
      if (!holdsFocus()) deleteLater();
    });
  }

 private:
  bool holdsFocus() const {
    return !window_.isNull() && !row_.isNull() && keyboardItem(window_) != nullptr &&
           holds(row_, keyboardItem(window_));
  }
  // Once the change is done (a row's height changes in the middle of its view's layout).
  void follow() {
    if (queued_) return;
    queued_ = true;
    QTimer::singleShot(0, this, [this] {
      queued_ = false;
      if (holdsFocus()) {
        FocusChain::reveal(keyboardItem(window_));
      } else {
        deleteLater();
      }
    });
  }

  QPointer<QQuickWindow> window_;
  QPointer<QQuickItem> row_;
  bool queued_ = false;
};

void followRowOf(QQuickWindow* window, QQuickItem* target) {
  delete window->findChild<RowFollower*>(QStringLiteral("focusChainRowFollower"), Qt::FindDirectChildrenOnly);
  const ViewRow at = viewRowOf(target);
  if (at.row != nullptr && holds(at.row, keyboardItem(window))) new RowFollower(window, at.row);
}

}  // namespace

QQuickItem* FocusChain::loopHolder(const QQuickWindow* window) {
  if (window == nullptr || layer(window) != window->contentItem()) return nullptr;
  for (const QPointer<QQuickItem>& item : loopHolders()) {
    if (item && item->window() == window && item->isVisible() && item->width() > 0 && item->height() > 0)
      return item.data();
  }
  return nullptr;
}

bool FocusChain::move(QQuickWindow* window, bool forward) {
  if (window == nullptr) return false;
  return moveFrom(window, keyboardItem(window), forward, forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

bool FocusChain::moveFrom(QQuickWindow* window, QQuickItem* focus, bool forward, Qt::FocusReason reason) {
  QQuickItem* target = nextStop(window, focus, forward);
  if (target == nullptr) return false;
  give(target, reason);
  return true;
}

QQuickItem* FocusChain::nextStop(QQuickWindow* window, QQuickItem* focus, bool forward) {
  if (window == nullptr) return nullptr;
  std::vector<QQuickItem*> chain = stops(window);
  // A page over the rest of the window holds the loop: its stops alone, when it has any.
  if (QQuickItem* page = loopHolder(window)) {
    std::vector<QQuickItem*> inPage;
    for (QQuickItem* stop : chain) {
      if (holds(page, stop)) inPage.push_back(stop);
    }
    if (!inPage.empty()) chain = std::move(inPage);
  }
  if (chain.empty()) return nullptr;
  const std::size_t n = chain.size();
  QQuickItem* top = layer(window);
  std::optional<std::size_t> at;
  // Off the loop (on a control that hid while it held the keyboard), the keyboard is taken to
  // stand right after the stop that stands last before it in the window's order: the loop is not
  // in that order where a stop leads into a part of the window, whose stops it moves.
  std::optional<std::size_t> after;
  if (focus != nullptr && focus != window->contentItem() && holds(top, focus)) {
    for (std::size_t i = 0; i < n; ++i) {
      if (holds(chain[i], focus)) {
        at = i;  // the innermost stop holding it
      } else if (comesBefore(chain[i], focus) && (!after || comesBefore(chain[*after], chain[i]))) {
        after = i;
      }
    }
  }
  std::size_t next = 0;
  if (at) {
    next = forward ? (*at + 1) % n : (*at + n - 1) % n;
  } else if (after) {
    next = forward ? (*after + 1) % n : *after;
  } else {
    next = forward ? 0 : n - 1;
  }
  QQuickItem* target = chain[next];
  // Rows of a list beyond those it has made are in the loop too, in their order.
  if (at) {
    if (QQuickItem* row = stopThroughUnmadeRows(window, chain[*at], target, forward)) {
      target = row;
    } else if (QQuickItem* entered = stopEnteringAView(window, chain[*at], target, forward)) {
      target = entered;
    }
  }
  return target;
}

void FocusChain::give(QQuickItem* item, Qt::FocusReason reason) {
  if (item == nullptr || item->window() == nullptr) return;
  QQuickWindow* window = item->window();
  item->forceActiveFocus(reason);
  QQuickItem* reached = keyboardItem(window);
  reveal(reached != nullptr && holds(item, reached) ? reached : item);
  followRowOf(window, item);
}

namespace {

// The nearest item holding `item` (or `item` itself), below the scrolling view `view`, tagged to
// be shown whole.
const QQuickItem* wholeRowOf(const QQuickItem* item, const QQuickItem* view) {
  for (const QQuickItem* at = item; at != nullptr && at != view; at = at->parentItem()) {
    const auto* attached = qmlAttachedTo<FocusChain, FocusChainAttached>(at, false);
    if (attached != nullptr && attached->shownWhole()) return at;
  }
  return nullptr;
}

}  // namespace

void FocusChain::reveal(QQuickItem* item) {
  if (item == nullptr) return;
  for (QQuickItem* at = item->parentItem(); at != nullptr; at = at->parentItem()) {
    if (!isFlickable(at)) continue;
    // An item view places its rows anew (rows whose heights have changed since) before it is
    // measured: measured before, the view would be scrolled to where the control stood.
    if (at->inherits("QQuickItemView")) QMetaObject::invokeMethod(at, "forceLayout");
    const auto g = scrollGeometryOf(at);
    if (!g) continue;
    // The part of the view the content shows in: below its top margin (a pinned header) and
    // above its bottom margin (what floats over its foot, a composer), when room is left.
    // With room for the focus ring drawn just outside the control's edge, and with the row it
    // stands in when that row is to be shown whole and fits.
    QRectF rect = item->mapRectToItem(at, QRectF(0, 0, item->width(), item->height()))
                      .adjusted(-kRevealMargin, -kRevealMargin, kRevealMargin, kRevealMargin);
    if (const QQuickItem* row = wholeRowOf(item, at)) {
      const QRectF whole = rect.united(row->mapRectToItem(at, QRectF(0, 0, row->width(), row->height())));
      if (whole.height() <= at->height() - g->topInset - g->bottomInset) rect = whole;
    }
    qreal viewTop = g->topInset;
    qreal viewBottom = at->height() - g->bottomInset;
    if (viewBottom - viewTop < std::min<qreal>(rect.height(), at->height() / 2)) {
      viewTop = 0;
      viewBottom = at->height();
    }
    qreal delta = 0;
    if (rect.top() < viewTop) {
      delta = rect.top() - viewTop;
    } else if (rect.bottom() > viewBottom) {
      delta = std::min(rect.bottom() - viewBottom, rect.top() - viewTop);
    }
    if (delta == 0) continue;
    const double most = std::max(-g->topInset, g->contentHeight + g->bottomInset - g->containerHeight);
    const double wanted = std::clamp(g->offsetY + delta, -g->topInset, most);
    if (wanted == g->offsetY) continue;
    auto* attached = qmlAttachedTo<FocusChain, FocusChainAttached>(at, false);
    if (attached != nullptr && attached->scroller().isCallable()) {
      attached->scroller().call({QJSValue(wanted)});
    } else {
      scrollInstantly(at, wanted);
    }
  }
}

bool FocusChain::isLoopKey(const QKeyEvent& key, bool* forward) {
  const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
  if ((modifiers & ~(Qt::ShiftModifier | Qt::ControlModifier)) != Qt::NoModifier) return false;
  if (key.key() == Qt::Key_Backtab) {
    if (forward != nullptr) *forward = false;
    return true;
  }
  if (key.key() == Qt::Key_Tab) {
    if (forward != nullptr) *forward = (modifiers & Qt::ShiftModifier) == 0;
    return true;
  }
  return false;
}

void FocusChain::install(QQuickWindow* window) {
  if (window == nullptr || window->findChild<FocusChain*>(QString(), Qt::FindDirectChildrenOnly) != nullptr) return;
  // A reader hears where the keyboard rests, not the containers it passes on its way.
  FocusLanding::install();
  // A reader hears what is typed where the keyboard is.
  TextEcho::install();
  // Ctrl+Backspace and Ctrl+Delete delete a line's selection.
  FieldEditKeys::install();
  // A reader is told nothing of what is not shown.
  ShownAccessibility::install();
  // A reader is offered a check box's one Toggle.
  CheckBoxAccessibility::install();
  auto* rule = new FocusChain(window);
  window->installEventFilter(rule);
}

bool FocusChain::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  auto* window = qobject_cast<QQuickWindow*>(watched);
  if (window == nullptr) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  bool forward = true;
  if (!isLoopKey(*key, &forward) || isMenuLayer(window)) return false;
  const bool withControl = (key->modifiers() & Qt::ControlModifier) != 0;
  QQuickItem* focus = keyboardItem(window);
  // Editable text that types a tab or offers it to its suggestions hears a plain Tab first.
  if (!withControl && takesTabItself(focus) && (forward || KeyLoop::roleOf(focus) == KeyLoop::Composer)) return false;
  move(window, forward);
  key->accept();
  return true;
}

}  // namespace platform
