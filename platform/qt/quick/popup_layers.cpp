#include "platform/qt/quick/popup_layers.hpp"

#include <QAccessible>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTouchEvent>
#include <QTimer>
#include <QWheelEvent>
#include <QVariant>
#include <QtQml/qqml.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "platform/qt/main_thread_guard.hpp"
#include "platform/qt/quick/accessible_focus.hpp"
#include "platform/qt/quick/focus_chain.hpp"
#include "platform/qt/quick/focus_landing.hpp"
#include "platform/qt/quick/hidden_control_focus.hpp"
#include "platform/qt/quick/removed_row_focus.hpp"
#include "platform/qt/quick/key_hub.hpp"
#include "platform/qt/quick/qml_attached.hpp"
#include "platform/qt/quick/engine_items.hpp"

namespace platform {

namespace {

// Popup.ClosePolicy's flags, as Qt Quick Controls number them.
constexpr int kCloseOnPressOutside = 0x1;
constexpr int kCloseOnPressOutsideParent = 0x2;
constexpr int kCloseOnEscape = 0x10;

QQuickItem* overlayOf(const QQuickWindow* window) {
  if (window == nullptr || window->contentItem() == nullptr) return nullptr;
  QQuickItem* content = window->contentItem();
  for (QQuickItem* holder : {content->parentItem(), content}) {
    if (holder == nullptr) continue;
    for (QQuickItem* child : holder->childItems()) {
      if (child->inherits("QQuickOverlay")) return child;
    }
  }
  return nullptr;
}

bool isToolTip(const QObject* popup) { return popup->inherits("QQuickToolTip"); }

// The panel Qt Quick draws for one of its own dialogs (file, folder, colour, font, message).
bool isQuickDialogPanel(const QObject* popup) {
  return popup->inherits("QQuickFileDialogImpl") || popup->inherits("QQuickFolderDialogImpl") ||
         popup->inherits("QQuickColorDialogImpl") || popup->inherits("QQuickFontDialogImpl") ||
         popup->inherits("QQuickMessageDialogImpl");
}

bool lies(const QQuickItem* item, const QQuickItem* within) {
  for (const QQuickItem* at = item; at != nullptr; at = at->parentItem()) {
    if (at == within) return true;
  }
  return false;
}

// Whether `item` is or lies in an item of `layer` tagged as the layer's first focus
// (FocusChain.takesFirstFocus).
bool isTaggedFirstFocus(const QQuickItem* item, const QQuickItem* layer) {
  for (const QQuickItem* at = item; at != nullptr && at != layer; at = at->parentItem()) {
    auto* const object = const_cast<QQuickItem*>(at);
    const auto* attached =
        qmlAttachedTo<FocusChain, FocusChainAttached>(object, false);
    if (attached != nullptr && attached->takesFirstFocus()) return true;
  }
  return false;
}

// Whether assistive technologies see `item` as a panel (a page, Accessible.Pane).
bool isPane(const QQuickItem* item) {
  const QObject* accessible = attachedAccessibleOf(item);
  return accessible != nullptr && accessible->property("role").toInt() == QAccessible::Pane;
}

// The innermost panel shown under `root` that has a name (a page titled, a loading view's
// "Loading"), the first one in the tree's order; null when none shows.
QQuickItem* shownNamedPane(QQuickItem* root) {
  if (root == nullptr || !root->isVisible() || root->opacity() <= 0.0) return nullptr;
  for (QQuickItem* child : root->childItems()) {
    if (QQuickItem* found = shownNamedPane(child)) return found;
  }
  if (!isPane(root)) return nullptr;
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(root);
  return accessible != nullptr && !accessible->text(QAccessible::Name).isEmpty() ? root : nullptr;
}

// The innermost item from `item` up to `layer` that is a panel, else `item`.
QQuickItem* paneHolding(QQuickItem* item, const QQuickItem* layer) {
  for (QQuickItem* at = item; at != nullptr && at != layer; at = at->parentItem()) {
    if (isPane(at)) return at;
  }
  return item;
}

// Follows the frames of `window` while the keyboard rests on `handed` (kAwaitLimit at most): the
// first stop that comes in `place` takes it, and a screen reader hears only that one.
void awaitControlIn(QQuickWindow* window, QQuickItem* place, QQuickItem* handed) {
  auto* waiter = new QObject(window);
  FocusLanding::install().awaitControl(waiter, true);
  QElapsedTimer* since = new QElapsedTimer();
  since->start();
  QObject::connect(waiter, &QObject::destroyed, [since] { delete since; });
  QObject::connect(window, &QQuickWindow::afterAnimating, waiter,
                   [waiter, since, target = QPointer<QQuickWindow>(window), place = QPointer<QQuickItem>(place),
                    handed = QPointer<QQuickItem>(handed)] {
                     const auto done = [waiter] {
                       FocusLanding::install().awaitControl(waiter, false);
                       waiter->deleteLater();
                     };
                     if (!target || !place || !handed || target->activeFocusItem() != handed.data() ||
                         since->elapsed() > FocusLanding::kAwaitLimit.count())
                       return done();
                     for (QQuickItem* stop : FocusChain::stops(target)) {
                       if (!lies(stop, place)) continue;
                       runGuarded([&] { stop->forceActiveFocus(Qt::OtherFocusReason); });
                       return done();
                     }
                   });
}

bool covers(const QQuickItem* item, QPointF scenePoint) {
  return item != nullptr && item->isVisible() && item->contains(item->mapFromScene(scenePoint));
}

int closePolicyOf(const QObject* popup) { return popup->property("closePolicy").toInt(); }

QQuickItem* parentItemOf(const QObject* popup) { return popup->property("parent").value<QQuickItem*>(); }

// Whether the press lies in the layer: in its popup, or on the item it belongs to when only a
// press outside that item closes it (a popover and the button that toggles it).
bool pressIsIn(const PopupLayer& layer, QPointF scenePoint) {
  if (covers(layer.item, scenePoint)) return true;
  const int policy = closePolicyOf(layer.popup);
  return (policy & kCloseOnPressOutside) == 0 && (policy & kCloseOnPressOutsideParent) != 0 &&
         covers(parentItemOf(layer.popup), scenePoint);
}

bool closesOnPressOutside(const PopupLayer& layer) {
  return (closePolicyOf(layer.popup) & (kCloseOnPressOutside | kCloseOnPressOutsideParent)) != 0;
}

// A menu opened from an entry of another menu.
bool isSubmenu(const PopupLayer& layer) {
  const QQuickItem* parent = parentItemOf(layer.popup);
  return layer.popup->inherits("QQuickMenu") && parent != nullptr && parent->inherits("QQuickMenuItem");
}

bool isInMenuBar(const QQuickItem* item) {
  for (const QQuickItem* at = item; at != nullptr; at = at->parentItem()) {
    if (at->inherits("QQuickMenuBar")) return true;
  }
  return false;
}

// The menu bar a menu of the bar was opened from, null for any other popup.
QQuickItem* menuBarOf(const PopupLayer& layer) {
  for (QQuickItem* at = parentItemOf(layer.popup); at != nullptr; at = at->parentItem()) {
    if (at->inherits("QQuickMenuBar")) return at;
  }
  return nullptr;
}

void close(QObject* popup) { QMetaObject::invokeMethod(popup, "close", Qt::DirectConnection); }

// The popups that a press at `scenePoint` closes under the rule: the menus and popovers over
// the layer it lands in (all of them when it lands beneath every layer), down to the topmost
// modal one, which takes its presses itself. Empty when the press is the layer's own.
std::vector<PopupLayer> closedByPress(const QQuickWindow* window, QPointF scenePoint) {
  const std::vector<PopupLayer> layers = openPopupLayers(window);
  std::vector<PopupLayer> closers;
  const PopupLayer* hit = nullptr;
  for (auto at = layers.rbegin(); at != layers.rend(); ++at) {
    if (pressIsIn(*at, scenePoint)) {
      hit = &*at;
      break;
    }
    if (at->popup->property("modal").toBool()) break;
    if (closesOnPressOutside(*at)) closers.push_back(*at);
  }
  if (closers.empty()) return closers;
  // A press in a menu outside its open submenu is the menu's (it moves along the menu).
  if (hit != nullptr && hit->popup->inherits("QQuickMenu") &&
      std::all_of(closers.begin(), closers.end(), [](const PopupLayer& layer) { return isSubmenu(layer); }))
    return {};
  // A press on the bar whose menu is open moves along the bar, as menu bars do.
  for (const PopupLayer& layer : closers) {
    if (covers(menuBarOf(layer), scenePoint)) return {};
  }
  return closers;
}

// Whether a press at `scenePoint` takes part in none of the open layers and reaches nothing: on
// the dim outside the topmost modal layer, or outside the menus and popovers it closes (and so
// reaches nothing beneath them). Such a press chooses nothing, as Escape does.
bool pressReachesNothing(const QQuickWindow* window, QPointF scenePoint) {
  const std::vector<PopupLayer> layers = openPopupLayers(window);
  for (auto at = layers.rbegin(); at != layers.rend(); ++at) {
    if (pressIsIn(*at, scenePoint)) return false;
    if (at->popup->property("modal").toBool()) return true;
  }
  return !closedByPress(window, scenePoint).empty();
}

// The flickables under `scenePoint` within `item`, the innermost first, as a wheel turn would
// reach them: children in front first, a child only where it lies under the point.
void flickablesAt(QQuickItem* item, QPointF scenePoint, std::vector<QQuickItem*>& found) {
  if (!item->isVisible() || !item->isEnabled()) return;
  const bool under = item->contains(item->mapFromScene(scenePoint));
  if (item->clip() && !under) return;
  QList<QQuickItem*> children = item->childItems();
  std::stable_sort(children.begin(), children.end(), [](QQuickItem* a, QQuickItem* b) { return a->z() < b->z(); });
  for (auto child = children.rbegin(); child != children.rend(); ++child) {
    const std::size_t before = found.size();
    flickablesAt(*child, scenePoint, found);
    if (found.size() != before) break;
  }
  if (under && item->inherits("QQuickFlickable")) found.push_back(item);
}

// One point at `local` in an item, at `scene` in the window's scene and at `global` on the
// screen: the event class's own constructor is the one that sets the three apart. The point's
// data is the device's own, shared by every event of that device made meanwhile: each event
// made here writes it.
class ItemPoint : public QSinglePointEvent {
 public:
  ItemPoint(const QWheelEvent& wheel, QPointF local, QPointF scene, QPointF global)
      : QSinglePointEvent(QEvent::Wheel, wheel.pointingDevice(), local, scene, global, Qt::NoButton, wheel.buttons(),
                          wheel.modifiers(), wheel.source()) {}
  ItemPoint* clone() const override { return new ItemPoint(*this); }
};

// A wheel turn as an item beneath the window receives it: at `local` in the item, and at the
// turn's own `scene` and `global` points (the public constructor puts the local point in the
// scene too).
class LocalWheel : public QWheelEvent {
 public:
  LocalWheel(const QWheelEvent& wheel, QPointF local, QPointF scene, QPointF global)
      : QWheelEvent(local, global, wheel.pixelDelta(), wheel.angleDelta(), wheel.buttons(), wheel.modifiers(),
                    wheel.phase(), wheel.inverted(), wheel.source(), wheel.pointingDevice()) {
    m_points = ItemPoint(wheel, local, scene, global).points();
  }
  LocalWheel* clone() const override { return new LocalWheel(*this); }
};

// A wheel turn over the topmost of two or more modal layers: Qt Quick's overlay holds it back
// for the lower modal layer, which it does not lie in, so no list of the upper layer would
// scroll. It goes to the flickables under it there instead, the innermost first, until one
// takes it. Answers whether one did.
bool wheelInTopmostModalLayer(const QQuickWindow* window, const QWheelEvent& wheel) {
  const std::vector<PopupLayer> layers = openPopupLayers(window);
  const auto modal = std::count_if(layers.begin(), layers.end(),
                                   [](const PopupLayer& layer) { return layer.popup->property("modal").toBool(); });
  if (modal < 2 || !covers(layers.back().item, wheel.scenePosition())) return false;
  const QPointF scene = wheel.scenePosition();
  const QPointF global = wheel.globalPosition();
  std::vector<QQuickItem*> flickables;
  flickablesAt(layers.back().item, scene, flickables);
  bool taken = false;
  for (QQuickItem* flickable : flickables) {
    LocalWheel local(wheel, flickable->mapFromScene(scene), scene, global);
    local.setTimestamp(wheel.timestamp());
    local.setAccepted(false);
    QCoreApplication::sendEvent(flickable, &local);
    if ((taken = local.isAccepted())) break;
  }
  // The turn's own point as it came, for the window's delivery should none take it.
  if (!flickables.empty()) (void)ItemPoint(wheel, scene, scene, global);
  return taken;
}

// The layers' items whose hiding the pointer rule follows (the rule is the process's one).
std::vector<QPointer<QQuickItem>>& watchedLayerItems() {
  static auto* const items = new std::vector<QPointer<QQuickItem>>();
  return *items;
}

// Whether a layer above the one `control` lies in covers it: a modal layer covers all beneath
// it, any other its own box and the control it was opened from (its parent, or an item in it).
bool isCovered(const QQuickItem* control, const std::vector<PopupLayer>& layers) {
  if (control == nullptr) return false;
  // The layers above the control's own: all of them for a control of the window's content.
  auto above = layers.begin();
  for (auto at = layers.begin(); at != layers.end(); ++at) {
    if (lies(control, at->item)) above = at + 1;
  }
  const QRectF box = control->mapRectToScene(control->boundingRect());
  for (auto at = above; at != layers.end(); ++at) {
    if (at->popup->property("modal").toBool()) return true;
    const QQuickItem* opener = parentItemOf(at->popup);
    if (opener != nullptr && lies(opener, control)) return true;
    if (at->item->isVisible() && at->item->mapRectToScene(at->item->boundingRect()).intersects(box)) return true;
  }
  return false;
}

}  // namespace

std::vector<PopupLayer> openPopupLayers(const QQuickWindow* window) {
  std::vector<PopupLayer> layers;
  QQuickItem* overlay = overlayOf(window);
  if (overlay == nullptr) return layers;
  // The overlay's children are in the order the popups came to it; a higher z stands above.
  for (QQuickItem* child : overlay->childItems()) {
    QObject* popup = child->parent();
    if (popup == nullptr || !popup->inherits("QQuickPopup") || isToolTip(popup)) continue;
    if (!child->isVisible() || !popup->property("visible").toBool()) continue;
    layers.push_back({popup, child});
  }
  std::stable_sort(layers.begin(), layers.end(),
                   [](const PopupLayer& a, const PopupLayer& b) { return a.item->z() < b.item->z(); });
  return layers;
}

bool hasModalLayer(const QQuickWindow* window) {
  const std::vector<PopupLayer> layers = openPopupLayers(window);
  return std::any_of(layers.begin(), layers.end(),
                     [](const PopupLayer& layer) { return layer.popup->property("modal").toBool(); });
}

bool isMnemonicUnderModalLayer(const QQuickWindow* window, const QKeyEvent& event) {
  const Qt::KeyboardModifiers modifiers = event.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
  if (modifiers != Qt::AltModifier) return false;
  // Qt numbers a printable key by its character (a Cyrillic letter's key is that letter); what
  // the key types says the same where the key is not one.
  const auto letterOrDigit = [](char32_t c) {
    return c > 0x20 && c < 0x110000 && (QChar::isLetter(c) || QChar::category(c) == QChar::Number_DecimalDigit);
  };
  const int key = event.key();
  const QList<uint> typed = event.text().toUcs4();
  const bool mnemonic = (key > 0 && key < Qt::Key_Escape && letterOrDigit(static_cast<char32_t>(key))) ||
                        (typed.size() == 1 && letterOrDigit(typed.front()));
  return mnemonic && hasModalLayer(window);
}

bool isShortcutBeneathModalLayer(const QQuickWindow* window, const QObject* owner) {
  if (window == nullptr || owner == nullptr) return false;
  const std::vector<PopupLayer> layers = openPopupLayers(window);
  const auto topModal = std::find_if(layers.rbegin(), layers.rend(), [](const PopupLayer& layer) {
    return layer.popup->property("modal").toBool();
  });
  if (topModal == layers.rend()) return false;
  // The topmost modal layer and what opened over it.
  const std::vector<PopupLayer> reachable(topModal.base() - 1, layers.end());
  for (const QObject* at = owner; at != nullptr; at = at->parent()) {
    if (std::any_of(reachable.begin(), reachable.end(), [&](const PopupLayer& layer) { return layer.popup == at; }))
      return false;
    if (const auto* item = qobject_cast<const QQuickItem*>(at)) {
      return std::none_of(reachable.begin(), reachable.end(),
                          [&](const PopupLayer& layer) { return lies(item, layer.item); });
    }
    // A popup's own shortcut (its Escape), of a popup beneath.
    if (at->inherits("QQuickPopup")) return true;
  }
  return false;
}

QQuickWindow* windowOfOwner(const QObject* owner) {
  for (const QObject* at = owner; at != nullptr; at = at->parent()) {
    if (const auto* item = qobject_cast<const QQuickItem*>(at); item != nullptr && item->window() != nullptr)
      return item->window();
    if (at->inherits("QQuickPopup")) {
      if (const QQuickItem* parent = parentItemOf(at); parent != nullptr && parent->window() != nullptr)
        return parent->window();
    }
    if (auto* window = qobject_cast<QQuickWindow*>(const_cast<QObject*>(at))) return window;
  }
  return nullptr;
}

bool isShortcutOutOfReach(const QQuickWindow* focusWindow, const QObject* owner) {
  if (owner != nullptr && owner->property(kActsUnderModalLayers).toBool()) return false;
  if (isShortcutBeneathModalLayer(focusWindow, owner)) return true;
  const QQuickWindow* own = windowOfOwner(owner);
  return own != nullptr && own != focusWindow && isShortcutBeneathModalLayer(own, owner);
}

bool closeTopmostLayerOnEscape(QQuickWindow* window, bool commit) {
  const std::vector<PopupLayer> layers = openPopupLayers(window);
  if (layers.empty()) return false;
  const PopupLayer& top = layers.back();
  // The layer that has the keyboard takes its Escape itself (a field in it may use it first).
  if (lies(keyboardItem(window), top.item)) return false;
  // The key goes no further, past the pointer rule too: the layer closes by a key.
  if (commit) PopupPointerRule::keyCame(window, true);
  if (commit && (closePolicyOf(top.popup) & kCloseOnEscape) != 0) close(top.popup);
  // What lies beneath a layer never takes its Escape, whether or not the layer closes on it.
  return true;
}

bool closeTopmostLayerOnEscapeFromAWebPage(QQuickWindow* window) {
  if (window == nullptr || !isEngineObject(window->activeFocusItem())) return false;
  const std::vector<PopupLayer> layers = openPopupLayers(window);
  if (layers.empty()) return false;
  const PopupLayer& top = layers.back();
  if (!lies(keyboardItem(window), top.item) || (closePolicyOf(top.popup) & kCloseOnEscape) == 0) return false;
  PopupPointerRule::keyCame(window, true);
  close(top.popup);
  return true;
}

KeyboardReturns& KeyboardReturns::shared() {
  // Never destroyed: told from the pointer rule, which outlives the application's events.
  static KeyboardReturns* const returns = new KeyboardReturns();
  return *returns;
}

namespace {
PopupPointerRule* installedRule = nullptr;
}  // namespace

void PopupPointerRule::keyCame(QQuickWindow* window, bool escape) {
  if (installedRule == nullptr || window == nullptr) return;
  if (Followed* record = installedRule->followed(window)) {
    record->keysLast = true;
    record->escapeLast = escape;
    record->nothingPressedLast = false;
  }
}

PopupPointerRule::PopupPointerRule() {
  installedRule = this;
  QCoreApplication::instance()->installEventFilter(this);
  // A layer's first focus and its keyboard's return are heard where they land.
  FocusLanding::install();
  // The keyboard on a row that leaves its list goes to the row in its place.
  RemovedRowFocus::install();
  // The keyboard on a control that hides or turns disabled on its own goes on to the next stop.
  HiddenControlFocus::install();
}

PopupPointerRule& PopupPointerRule::install() {
  // Never destroyed: the application's event filter must outlive the application's events.
  static PopupPointerRule* const rule = new PopupPointerRule();
  return *rule;
}

void PopupPointerRule::follow(QQuickWindow* window) {
  std::erase_if(followed_, [](const Followed& each) { return each.window.isNull(); });
  if (followed(window) != nullptr) return;
  Followed record;
  record.window = window;
  followed_.push_back(record);
  connect(window, &QQuickWindow::afterAnimating, this, [this, window] { hideCoveredToolTips(window); });
  connect(window, &QQuickWindow::activeFocusItemChanged, this, [this, window] { followLayers(window); });
  followLayers(window);
}

PopupPointerRule::Followed* PopupPointerRule::followed(QQuickWindow* window) {
  for (Followed& each : followed_) {
    if (each.window == window) return &each;
  }
  return nullptr;
}

void PopupPointerRule::pressStarts(QQuickWindow* window, QPointF scenePoint) {
  Followed* record = followed(window);
  if (record == nullptr) return;
  if (record->layersOpen) {
    // A press outside the layers that only closes them (or lands on a modal layer's dim) chooses
    // nothing, as Escape does: what it closes gives the keyboard back at once (no hand-off held).
    if (pressReachesNothing(window, scenePoint)) {
      record->nothingPressedLast = true;
      return;
    }
    // The pointer took part: the controls of a sheet opened from the keys are no more told as
    // the keyboard reaches them.
    for (Followed::OpenLayer& layer : record->stack) layer.byKeys = false;
    return;
  }
  record->groundAtPress = record->ground;
  record->pressing = true;
}

void PopupPointerRule::pressEnds(QQuickWindow* window) {
  Followed* record = followed(window);
  if (record == nullptr || !record->pressing) return;
  // A menu opens as the press is let go, or a turn later: the press counts until then.
  QTimer::singleShot(0, this, [this, target = QPointer<QQuickWindow>(window)] {
    if (!target) return;
    followLayers(target);
    if (Followed* now = followed(target)) now->pressing = false;
  });
}

void PopupPointerRule::followLayers(QQuickWindow* window) {
  Followed* record = followed(window);
  if (record == nullptr) return;
  // A window being torn down has let go of its content item first: the layers it still holds are
  // hidden as its content goes, with what holds its keyboard already freed. Nothing is followed then.
  if (window->contentItem() == nullptr) return;
  const std::vector<PopupLayer> layers = openPopupLayers(window);
  QQuickItem* focus = keyboardItem(window);
  if (layers.empty()) {
    record->stack.clear();
    record->lastFocus = focus;
    record->checkedFocus = nullptr;
    record->toldInLayer = nullptr;
    // In the content: what holds the keyboard there, none for the content itself. The window's
    // menu bar is no place of its own.
    const bool inContent = focus != nullptr && focus != window->contentItem() && keyLayerOf(focus) == nullptr &&
                           !isInMenuBar(focus);
    if (!record->layersOpen) {
      // The keyboard put on the window itself while it is on its way back (the layer's own
      // close does so last): back at once.
      if (!inContent && record->returning && !record->returning->hasActiveFocus() &&
          record->returning->isVisible() && record->returning->isEnabled() &&
          record->returning->window() == window) {
        QPointer<QQuickItem> back = record->returning;
        back->forceActiveFocus(Qt::PopupFocusReason);
        return;
      }
      record->ground = inContent ? focus : nullptr;
      if (inContent && focus == record->backFromKeys.data()) {
        record->backFromKeys = nullptr;
        Q_EMIT KeyboardReturns::shared().returnedFromKeys(focus);
      }
      return;
    }
    // The last layer has closed: once what closed it is done, the keyboard goes back to the control
    // that opened the first one. A key closed them (the person's last input): told as a keyboard's
    // focus as it gets there; the pointer: not.
    const bool afterModal = record->modalSeen;
    const bool byKey = record->keysLast;
    QPointer<QQuickItem> before = record->before;
    QPointer<QQuickItem> wasAt = record->wasAt;
    // Closed on a choice: what was chosen may take the keyboard on from where it goes back (a page
    // for the entry, the row the alert removed, a card in the place of the field), and a reader
    // hears only where it rests. No way back (forgone): what the choice opened takes it straight.
    if (!record->escapeLast && !record->nothingPressedLast && !record->wayBackForgone)
      FocusLanding::install().holdWayBack(window->contentItem());
    record->wayBackForgone = false;
    record->layersOpen = false;
    record->modalSeen = false;
    record->before = nullptr;
    record->wasAt = nullptr;
    if (!afterModal || before.isNull()) {
      record->ground = inContent ? focus : nullptr;
      if (!before.isNull()) giveToOpener(window, before, wasAt, byKey);
      return;
    }
    // At once, so that a key typed right after lands there, and again once what closed the
    // layer is done (it may move the keyboard on its way out).
    record->returning = before;
    const auto giveBack = [this, target = QPointer<QQuickWindow>(window), before, byKey] {
      if (!target || !before || !openPopupLayers(target).empty()) return;
      if (before->window() != target || !before->isVisible() || !before->isEnabled()) return;
      if (Followed* now = followed(target)) now->ground = before.data();
      if (!before->hasActiveFocus()) before->forceActiveFocus(Qt::PopupFocusReason);
      if (byKey && before && before->hasActiveFocus()) Q_EMIT KeyboardReturns::shared().returnedFromKeys(before.data());
    };
    QTimer::singleShot(0, this, [this, target = QPointer<QQuickWindow>(window), giveBack] {
      giveBack();
      if (Followed* now = target ? followed(target) : nullptr) now->returning = nullptr;
    });
    giveBack();
    return;
  }
  // A layer that goes without the keyboard moving last (a plain window's content takes it
  // before the layer is hidden) is seen as it goes. Qt Quick's own dialog is modal.
  for (const PopupLayer& layer : layers) {
    if (isQuickDialogPanel(layer.popup) && !layer.popup->property("modal").toBool())
      layer.popup->setProperty("modal", true);
    std::vector<QPointer<QQuickItem>>& watched = watchedLayerItems();
    if (std::any_of(watched.begin(), watched.end(), [&](const QPointer<QQuickItem>& each) { return each == layer.item; }))
      continue;
    std::erase_if(watched, [](const QPointer<QQuickItem>& each) { return each.isNull(); });
    watched.emplace_back(layer.item);
    connect(layer.item, &QQuickItem::visibleChanged, this, [this, target = QPointer<QQuickWindow>(window)] {
      if (target) followLayers(target);
    });
  }
  if (focus != nullptr && focus == record->backFromKeys.data()) {
    record->backFromKeys = nullptr;
    Q_EMIT KeyboardReturns::shared().returnedFromKeys(focus);
  }
  QQuickItem* const left = record->lastFocus.data();
  followStack(window, *record, layers, focus);
  tellInLayerFromKeys(*record, layers, focus);
  keepOnAControl(window, *record, layers, focus, left);
  if (!record->layersOpen) {
    record->layersOpen = true;
    record->wasAt = record->pressing ? record->groundAtPress : record->ground;
    record->before = openerOf(window, *record, layers.front());
  }
  if (std::any_of(layers.begin(), layers.end(),
                  [](const PopupLayer& layer) { return layer.popup->property("modal").toBool(); }))
    record->modalSeen = true;
}

void PopupPointerRule::forgoWayBack(QQuickWindow* window) {
  Followed* record = followed(window);
  if (record == nullptr || !record->layersOpen || window->contentItem() == nullptr) return;
  record->wayBackForgone = true;
  const QPointer<QQuickItem> before = std::exchange(record->before, nullptr);
  record->ground = nullptr;
  // Qt Quick gives the keyboard back to the window's content as the layer goes, down the items that
  // hold the focus in their scopes: none of them leads to that control any more. (The content's own
  // item, below the window's, keeps it: the keyboard rests there.)
  for (QQuickItem* at = before.data(); at != nullptr && at != window->contentItem() &&
                                       at->parentItem() != window->contentItem();
       at = at->parentItem()) {
    at->setFocus(false, Qt::OtherFocusReason);
  }
}

void PopupPointerRule::giveWayBackTo(QQuickItem* control) {
  QQuickWindow* window = control != nullptr ? control->window() : nullptr;
  Followed* record = window != nullptr ? followed(window) : nullptr;
  if (record == nullptr || !record->layersOpen || record->wayBackForgone) return;
  if (!control->isVisible() || !control->isEnabled()) return;
  record->before = control;
}

void PopupPointerRule::followStack(QQuickWindow* window, Followed& record, const std::vector<PopupLayer>& layers,
                                   QQuickItem* focus) {
  const auto isOpen = [&](const Followed::OpenLayer& open) {
    return open.item && std::any_of(layers.begin(), layers.end(), [&](const PopupLayer& layer) { return layer.item == open.item; });
  };
  // The topmost one closed, with layers beneath still open: where the keyboard goes back to.
  std::optional<Followed::OpenLayer> closedTop;
  if (!record.stack.empty() && !isOpen(record.stack.back())) closedTop = record.stack.back();
  std::erase_if(record.stack, [&](const Followed::OpenLayer& open) { return !isOpen(open); });
  QQuickItem* const beneath = record.stack.empty() ? nullptr : record.stack.back().item.data();
  for (const PopupLayer& layer : layers) {
    const bool known = std::any_of(record.stack.begin(), record.stack.end(),
                                   [&](const Followed::OpenLayer& open) { return open.item == layer.item; });
    if (known) continue;
    // Where the keyboard was before this layer took it (unknown when it was already in it).
    QQuickItem* before = record.lastFocus && !lies(record.lastFocus, layer.item) ? record.lastFocus.data() : nullptr;
    record.stack.push_back({layer.item, before, !record.pressing, record.keysLast && !record.pressing});
  }
  record.lastFocus = focus;
  // Closed on a choice, as the last layer below.
  if (closedTop && !record.escapeLast && !record.nothingPressedLast && beneath != nullptr)
    FocusLanding::install().holdWayBack(beneath);
  if (closedTop && record.keysLast && closedTop->before) tellWhenBack(window, record, closedTop->before, focus);
}

void PopupPointerRule::keepOnAControl(QQuickWindow* window, Followed& record, const std::vector<PopupLayer>& layers,
                                      QQuickItem* focus, QQuickItem* left) {
  // Looked at again as the keyboard moves, and as another layer comes on top.
  QQuickItem* const topItem = layers.empty() ? nullptr : layers.back().item;
  if (focus == record.checkedFocus.data() && topItem == record.checkedTop.data()) return;
  record.checkedFocus = focus;
  record.checkedTop = topItem;
  // On no control of the topmost modal layer, or still beneath it (a sheet that does not take
  // the keyboard itself as it opens: the keys would act on what it covers).
  const auto restsOnNoControl = [](const std::vector<PopupLayer>& open, QQuickItem* at) {
    return !open.empty() && open.back().popup->property("modal").toBool() && at != nullptr &&
           (!lies(at, open.back().item) || !FocusChain::isOnAControl(at));
  };
  if (record.movingToControl || focus == nullptr || !layers.back().popup->property("modal").toBool()) return;
  record.movingToControl = true;
  // Looked at once what put it there is done (a page made in place of the one that had it; the
  // keyboard also moves as a window's items are torn down, when they may not be walked).
  QTimer::singleShot(0, this, [this, target = QPointer<QQuickWindow>(window), restsOnNoControl,
                                left = QPointer<QQuickItem>(left)] {
    Followed* now = target ? followed(target) : nullptr;
    if (now == nullptr) return;
    now->movingToControl = false;
    QQuickItem* at = keyboardItem(target);
    if (!restsOnNoControl(openPopupLayers(target), at)) return;
    // The page made in place of the one that had it is laid out first: its controls as they show.
    FocusChain::layOut(openPopupLayers(target).back().item);
    const std::vector<QQuickItem*> stops = FocusChain::stops(target);
    QQuickItem* first = FocusChain::firstFocus(target);
    if (first == nullptr) {
      // Beneath a layer whose controls are not there yet: looked at again as they come.
      if (!lies(at, openPopupLayers(target).back().item)) {
        now->checkedFocus = nullptr;
        return;
      }
      // In a layer that shows no control (a sheet's page at work, a loading view alone): the
      // panel it shows takes the keyboard, so that a reader hears the page's name, not the
      // nameless container the keyboard fell on. Its controls take it as they come (above).
      QQuickItem* const pane = shownNamedPane(openPopupLayers(target).back().item);
      if (pane != nullptr && pane != at) runGuarded([&] { pane->forceActiveFocus(Qt::OtherFocusReason); });
      return;
    }
    // Unless the page is at work (below): the layer's own first focus (its default button, a
    // page's field) is where the keyboard rests: given at once. Else the first control of the page the keyboard fell in (a screen
    // made in place of the one that had it, within the panel that holds both; the page's own
    // Back too when it is the layer's first stop), or of the container it fell on. Else the
    // layer's first stop (a sheet's back row), as a hand-off: told only should the keyboard rest
    // there.
    // (The keyboard beneath the layer: the layer is that place.)
    QQuickItem* const top = openPopupLayers(target).back().item;
    QQuickItem* const place = lies(at, top) ? paneHolding(at, top) : top;
    QQuickItem* inPlace = nullptr;
    for (QQuickItem* stop : stops) {
      if (lies(stop, place)) {
        inPlace = stop;
        break;
      }
    }
    // The page (panel) a stop is part of within the place, none for a stop of the sheet's own.
    const auto ownPage = [&](QQuickItem* stop) -> QQuickItem* {
      QQuickItem* const page = paneHolding(stop, openPopupLayers(target).back().item);
      return page != stop && lies(page, place) ? page : nullptr;
    };
    // The keyboard let go of a control its page disabled while it works (an address field as its
    // invite is made): what comes of the work takes it (the next screen, the control enabled
    // again), and the stop it rests on meanwhile is a hand-off; unless the page's default button,
    // at work and still taking the keyboard, is a stop: the work is that button's (Return in the
    // field pressed it), so the keyboard rests there, as had the button itself been pressed.
    const bool pageAtWork = left && left->window() == target.data() && left->isVisible() && !left->isEnabled() &&
                            lies(left, openPopupLayers(target).back().item);
    const bool defaultAtWork = pageAtWork && isTaggedFirstFocus(first, openPopupLayers(target).back().item) &&
                               lies(first, place);
    runGuarded([&] {
      if (defaultAtWork)
        first->forceActiveFocus(Qt::OtherFocusReason);
      else if (pageAtWork)
        FocusLanding::install().handOff(inPlace != nullptr ? inPlace : first, Qt::PopupFocusReason);
      else if (isTaggedFirstFocus(first, openPopupLayers(target).back().item))
        first->forceActiveFocus(Qt::OtherFocusReason);
      else if (inPlace != nullptr && (inPlace != stops.front() || ownPage(inPlace) != nullptr))
        inPlace->forceActiveFocus(Qt::OtherFocusReason);
      else {
        FocusLanding::install().handOff(first, Qt::PopupFocusReason);
        // The page the keyboard fell in has no control yet (its view model fills it a moment
        // later): its first control takes the keyboard as it comes, while it rests there.
        if (!lies(first, place)) awaitControlIn(target, place, first);
      }
    });
  });
}

void PopupPointerRule::tellInLayerFromKeys(Followed& record, const std::vector<PopupLayer>& layers, QQuickItem* focus) {
  if (focus == nullptr || layers.empty() || record.stack.empty() || focus == record.toldInLayer.data()) return;
  const PopupLayer& top = layers.back();
  const Followed::OpenLayer& open = record.stack.back();
  if (open.item != top.item || !open.afterKeys || !open.byKeys || !top.popup->property("modal").toBool() ||
      !lies(focus, top.item) || !FocusChain::isOnAControl(focus))
    return;
  record.toldInLayer = focus;
  Q_EMIT KeyboardReturns::shared().reachedInLayerFromKeys(focus);
}

void PopupPointerRule::tellWhenBack(QQuickWindow* window, Followed& record, QQuickItem* item, QQuickItem* focus) {
  if (focus == item) {
    Q_EMIT KeyboardReturns::shared().returnedFromKeys(item);
    return;
  }
  record.backFromKeys = item;
  QTimer::singleShot(0, this, [this, target = QPointer<QQuickWindow>(window)] {
    if (Followed* now = target ? followed(target) : nullptr) now->backFromKeys = nullptr;
  });
}

QQuickItem* PopupPointerRule::openerOf(QQuickWindow* window, const Followed& record, const PopupLayer& first) const {
  // From the keys: the control that had the keyboard.
  if (!record.pressing) return record.ground;
  // A control of the window's content, shown and enabled, that Tab reaches.
  const auto isControl = [window](QQuickItem* item) {
    return item != nullptr && item->window() == window && item != window->contentItem() &&
           lies(item, window->contentItem()) && keyLayerOf(item) == nullptr && !isInMenuBar(item) &&
           item->isVisible() && item->isEnabled() && item->activeFocusOnTab();
  };
  // The control the layer stands at (a menu placed at its button, which a click may leave without
  // the keyboard).
  if (QQuickItem* at = parentItemOf(first.popup); isControl(at)) return at;
  // The control the press gave the keyboard to (a button that takes it on a click; a list whose
  // rows tell the focus, its row made current by a right-click, as this desktop's lists do).
  if (record.ground && ((record.ground != record.groundAtPress && isControl(record.ground)) ||
                        AccessibleFocus::tellsRows(record.ground)))
    return record.ground;
  // The press took it nowhere: where it was.
  return record.groundAtPress;
}

void PopupPointerRule::giveToOpener(QQuickWindow* window, QQuickItem* opener, QQuickItem* wasAt, bool byKey) {
  auto told = std::make_shared<bool>(false);
  const auto give = [this, target = QPointer<QQuickWindow>(window), opener = QPointer<QQuickItem>(opener),
                     wasAt = QPointer<QQuickItem>(wasAt), byKey, told] {
    if (!target || !opener || !openPopupLayers(target).empty()) return;
    if (opener->window() != target.data() || !opener->isVisible() || !opener->isEnabled()) return;
    // Where the keyboard is as the menus go: still in them, on nothing of the content, or where Qt
    // Quick gives it back (where it was as they opened). Elsewhere, the entry chosen took it on.
    QQuickItem* landed = keyboardItem(target);
    const bool onTheWayBack = landed == nullptr || landed == target->contentItem() || landed == opener.data() ||
                              landed == wasAt.data() || keyLayerOf(landed) != nullptr ||
                              !lies(landed, target->contentItem());
    if (!onTheWayBack) return;
    if (Followed* now = followed(target)) now->ground = opener.data();
    if (!opener->hasActiveFocus()) runGuarded([&] { opener->forceActiveFocus(Qt::PopupFocusReason); });
    if (byKey && opener && opener->hasActiveFocus() && !*told) {
      *told = true;
      Q_EMIT KeyboardReturns::shared().returnedFromKeys(opener.data());
    }
  };
  give();
  // Again once what closed them is done (Qt Quick gives the keyboard back to the content as the
  // last one goes).
  QTimer::singleShot(0, this, give);
}

void PopupPointerRule::hideCoveredToolTips(QQuickWindow* window) {
  // A layer that opened or closed without the keyboard moving.
  followLayers(window);
  const std::vector<PopupLayer> layers = openPopupLayers(window);
  if (layers.empty()) return;
  QQuickItem* overlay = overlayOf(window);
  if (overlay == nullptr) return;
  for (QQuickItem* child : overlay->childItems()) {
    QObject* popup = child->parent();
    if (popup == nullptr || !isToolTip(popup) || !child->isVisible()) continue;
    if (isCovered(parentItemOf(popup), layers)) close(popup);
  }
}

bool PopupPointerRule::toolTipMayShow(const QQuickItem* control) const {
  if (pressHoldsToolTips_) return false;
  if (control == nullptr || control->window() == nullptr) return true;
  const std::vector<PopupLayer> layers = openPopupLayers(control->window());
  return layers.empty() || lies(control, layers.back().item);
}

void PopupPointerRule::holdToolTip(QObject* tip) {
  heldTip_ = tip;
  heldTipControl_ = parentItemOf(tip);
  // Closing it also ends its delay, should it be on its way.
  close(tip);
}

void PopupPointerRule::pointerMoved(QQuickWindow* window, QPointF scenePoint) {
  pressHoldsToolTips_ = false;
  if (heldTip_.isNull() || heldTipControl_.isNull()) return;
  QQuickItem* control = heldTipControl_;
  // Another control's tooltip came since, or the pointer left this one: its own hover shows it
  // when the pointer comes back.
  if (parentItemOf(heldTip_) != control || control->window() != window || !control->isVisible() ||
      !covers(control, scenePoint)) {
    heldTip_ = nullptr;
    heldTipControl_ = nullptr;
    return;
  }
  if (!toolTipMayShow(control) || heldTip_->property("visible").toBool()) return;
  QObject* tip = heldTip_;
  heldTip_ = nullptr;
  heldTipControl_ = nullptr;
  // Shown after its delay, as the pointer rests.
  QMetaObject::invokeMethod(tip, "open", Qt::DirectConnection);
}

bool PopupPointerRule::touchEvent(QQuickWindow* window, QTouchEvent& touch) {
  // A finger on the screen is the pointer's press: outside the open menus and popovers it closes
  // them, and what follows of that touch goes nowhere.
  const QEvent::Type type = touch.type();
  const bool ends = type == QEvent::TouchEnd || type == QEvent::TouchCancel;
  if (type == QEvent::TouchBegin && touchSwallowing_ != window && !touch.points().isEmpty())
    pressStarts(window, touch.points().front().scenePosition());
  if (ends) pressEnds(window);
  // Taken as used: no mouse press is made up from it.
  if (touchSwallowing_ == window) {
    if (ends) touchSwallowing_ = nullptr;
    touch.accept();
    return true;
  }
  if (ends) {
    QTimer::singleShot(0, this, [this, target = QPointer<QQuickWindow>(window)] {
      if (target) hideCoveredToolTips(target);
    });
  }
  if (type != QEvent::TouchBegin || touch.points().isEmpty()) return false;
  const std::vector<PopupLayer> closers = closedByPress(window, touch.points().front().scenePosition());
  if (closers.empty()) return false;
  touchSwallowing_ = window;
  runGuarded([&] {
    for (const PopupLayer& layer : closers) close(layer.popup);
  });
  touch.accept();
  return true;
}

bool PopupPointerRule::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::Timer) {
    // A hidden tooltip's timer is its delay running out: it shows only if it may now.
    if (!isToolTip(watched) || watched->property("visible").toBool() || toolTipMayShow(parentItemOf(watched)))
      return false;
    holdToolTip(watched);
    return true;
  }
  if (type == QEvent::ShortcutOverride) {
    // Sent to what holds the keyboard before the key itself, which a rule may take (Escape closing
    // the topmost layer; Return on a ringed button, pressed as Space by the window's focus mark,
    // whose filter may come before this one): whether Escape is what closes a layer now, and that
    // the keys are the window's last input. A window is followed from its first key on, so that
    // where its keyboard is as a layer opens is known also when a rule took that key.
    QQuickItem* item = applicationHolder(watched);
    QQuickWindow* at = item != nullptr ? item->window() : qobject_cast<QQuickWindow*>(watched);
    if (at != nullptr && at->contentItem() != nullptr) follow(at);
    if (Followed* record = at != nullptr ? followed(at) : nullptr) {
      record->keysLast = true;
      record->escapeLast = static_cast<const QKeyEvent&>(*event).key() == Qt::Key_Escape;
      record->nothingPressedLast = false;
    }
    return false;
  }
  const bool touch = type == QEvent::TouchBegin || type == QEvent::TouchUpdate || type == QEvent::TouchEnd ||
                     type == QEvent::TouchCancel;
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
      type != QEvent::MouseButtonRelease && type != QEvent::MouseMove && type != QEvent::KeyPress &&
      type != QEvent::Wheel && !touch)
    return false;
  auto* window = qobject_cast<QQuickWindow*>(watched);
  if (window == nullptr) return false;
  follow(window);
  if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick || type == QEvent::TouchBegin) {
    if (Followed* record = followed(window)) {
      record->keysLast = false;
      record->escapeLast = false;
      record->nothingPressedLast = false;
    }
    // A press hides the tooltip shown; one on its way is held as its delay runs out.
    pressHoldsToolTips_ = true;
    if (QQuickItem* overlay = overlayOf(window)) {
      for (QQuickItem* child : overlay->childItems()) {
        QObject* popup = child->parent();
        if (popup != nullptr && isToolTip(popup) && popup->property("visible").toBool()) holdToolTip(popup);
      }
    }
  }
  if (type == QEvent::MouseMove && static_cast<const QMouseEvent&>(*event).buttons() == Qt::NoButton)
    pointerMoved(window, static_cast<const QMouseEvent&>(*event).scenePosition());
  if (touch) return touchEvent(window, static_cast<QTouchEvent&>(*event));
  if (type == QEvent::Wheel) {
    const auto& wheel = static_cast<const QWheelEvent&>(*event);
    return runGuarded([&] { return wheelInTopmostModalLayer(window, wheel); }, false);
  }
  if (type == QEvent::KeyPress) {
    if (Followed* record = followed(window)) {
      record->keysLast = true;
      record->escapeLast = static_cast<const QKeyEvent&>(*event).key() == Qt::Key_Escape;
      record->nothingPressedLast = false;
    }
    // A key that opens a menu over a control: its tooltip goes once the menu is there.
    QTimer::singleShot(0, this, [this, target = QPointer<QQuickWindow>(window)] {
      if (target) hideCoveredToolTips(target);
    });
    return false;
  }
  const auto& mouse = static_cast<const QMouseEvent&>(*event);
  if (type == QEvent::MouseButtonPress && swallowing_ != window) pressStarts(window, mouse.scenePosition());
  if (type == QEvent::MouseButtonRelease && mouse.buttons() == Qt::NoButton) pressEnds(window);
  if (swallowing_ == window) {
    if (type == QEvent::MouseMove && mouse.buttons() == Qt::NoButton) {
      swallowing_ = nullptr;
      return false;
    }
    if (type == QEvent::MouseButtonRelease && mouse.buttons() == Qt::NoButton) swallowing_ = nullptr;
    return true;
  }
  if (type == QEvent::MouseButtonRelease) {
    QTimer::singleShot(0, this, [this, target = QPointer<QQuickWindow>(window)] {
      if (target) hideCoveredToolTips(target);
    });
  }
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick) return false;
  const std::vector<PopupLayer> closers = closedByPress(window, mouse.scenePosition());
  if (closers.empty()) return false;
  swallowing_ = window;
  runGuarded([&] {
    for (const PopupLayer& layer : closers) close(layer.popup);
  });
  return true;
}

}  // namespace platform
