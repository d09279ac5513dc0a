#include "app/designkit/keyboard_return.hpp"

#include <QEvent>
#include <QMouseEvent>
#include <QTimer>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/qt/quick/focus_chain.hpp"
#include "platform/qt/quick/focus_landing.hpp"
#include "platform/qt/quick/key_hub.hpp"
#include "platform/qt/quick/popup_layers.hpp"
#include "platform/qt/quick/removed_row_focus.hpp"
#include "platform/qt/quick/engine_items.hpp"

namespace vorla::app {

namespace {

bool lies(const QQuickItem* item, const QQuickItem* within) {
  for (const QQuickItem* at = item; at != nullptr; at = at->parentItem()) {
    if (at == within) return true;
  }
  return false;
}

// The first stop of `window`'s loop that lies in `place`, else null.
QQuickItem* firstStopIn(const QQuickWindow* window, const QQuickItem* place) {
  for (QQuickItem* stop : platform::FocusChain::stops(window)) {
    if (lies(stop, place)) return stop;
  }
  return nullptr;
}

// The shown items named `name` at or below `item`.
void shownNamed(QQuickItem* item, const QString& name, std::vector<QQuickItem*>& found) {
  if (item == nullptr || !item->isVisible()) return;
  if (item->objectName() == name) found.push_back(item);
  for (QQuickItem* child : item->childItems()) shownNamed(child, name, found);
}

// Whether the keyboard on `item` rests on something that takes keys of its own: a Tab stop, text
// that takes typing or a list (read from its flags alone, also as items are torn down).
bool takesKeys(const QQuickItem* item) {
  return item->activeFocusOnTab() || (item->flags() & QQuickItem::ItemAcceptsInputMethod) != 0 ||
         item->inherits("QQuickFlickable");
}

// The first item at or below `item` that takes the keyboard by Tab and can.
QQuickItem* firstTabbable(QQuickItem* item) {
  if (item == nullptr || !item->isVisible() || !item->isEnabled()) return nullptr;
  if (item->activeFocusOnTab()) return item;
  for (QQuickItem* child : item->childItems()) {
    if (QQuickItem* found = firstTabbable(child)) return found;
  }
  return nullptr;
}

// The layer `item` lies in, when that is another than `own` (a menu, an alert or a sheet opened
// over the layer of a card or a page; `own` null for the window's content).
bool inAnotherLayer(const QQuickItem* item, const QQuickItem* own) {
  if (item == nullptr) return false;
  const QQuickItem* layer = platform::keyLayerOf(item);
  return layer != nullptr && layer != own;
}

// Whether a modal layer other than `own` is open in `window` (an alert over the sheet that holds
// the card, or over the window's content).
bool hasAnotherModalLayer(const QQuickWindow* window, const QQuickItem* own) {
  for (const platform::PopupLayer& layer : platform::openPopupLayers(window)) {
    if (layer.item != own && layer.popup->property("modal").toBool()) return true;
  }
  return false;
}

}  // namespace

void PageFocusReturn::setPages(QQuickItem* pages) {
  if (pages_ == pages) return;
  if (pages_) disconnect(pages_, nullptr, this, nullptr);
  pages_ = pages;
  if (pages != nullptr) {
    connect(pages, &QQuickItem::windowChanged, this, [this](QQuickWindow* window) { follow(window); });
    // A page made in place of the shown one: looked at once it is whole.
    connect(pages, &QQuickItem::childrenChanged, this, [this] { QTimer::singleShot(0, this, [this] { pageMade(); }); });
    follow(pages->window());
  }
  Q_EMIT changed();
}

void PageFocusReturn::setStack(const QStringList& stack) {
  if (stack_ == stack) return;
  stack_ = stack;
  std::erase_if(left_, [&](const auto& entry) { return !stack_.contains(entry.first); });
  Q_EMIT changed();
}

namespace {

// The name the next page shown again leads the keyboard to (PageFocusReturn::leadBackTo).
QString& ledBackTo() {
  static QString name;
  return name;
}

}  // namespace

void PageFocusReturn::leadBackTo(const QString& name) { ledBackTo() = name; }

QString PageFocusReturn::leadingBackTo() { return ledBackTo(); }

void PageFocusReturn::setPage(const QString& page) {
  if (page_ == page) return;
  const QString ledTo = std::exchange(ledBackTo(), QString());
  awaitFirst(false);
  // Left for another page: what it had, by name, for its return; the control clicked to leave it,
  // when the keyboard stayed where it was.
  const QStringList& had = pressedNames_.isEmpty() ? focusNames_ : pressedNames_;
  if (!page_.isEmpty() && !had.isEmpty()) left_[page_] = Left{had, false};
  page_ = page;
  focusNames_.clear();
  pressedNames_.clear();
  awaited_.clear();
  if (auto found = left_.find(page); found != left_.end()) {
    awaited_ = found->second.names;
    pressedSinceLeft_ = found->second.pressedSince;
    if (!ledTo.isEmpty()) awaited_.prepend(ledTo);
    left_.erase(found);
    // The page is made as its id is shown: now, or once it is there.
    if (!giveBack()) {
      QTimer::singleShot(0, this, [this] { giveBack(); });
    }
  }
  Q_EMIT changed();
}

namespace {

// Makes `self` follow `window` in place of `followed`: each move of its keyboard calls `moved`,
// and its events pass `self`'s event filter.
// A key or a press: the only events of a followed window the rules read. Nothing else of it is
// looked at, not even which window it is: its last events (its hiding) come as it is torn down,
// once it is a Qt Quick window no more.
bool isPersonsInput(QEvent::Type type) {
  return type == QEvent::KeyPress || type == QEvent::MouseButtonPress || type == QEvent::TouchBegin;
}

void followWindow(QObject* self, QPointer<QQuickWindow>& followed, QQuickWindow* window,
                  const std::function<void()>& moved) {
  if (followed == window) return;
  if (followed) {
    QObject::disconnect(followed, nullptr, self, nullptr);
    followed->removeEventFilter(self);
  }
  followed = window;
  if (window != nullptr) {
    QObject::connect(window, &QQuickWindow::activeFocusItemChanged, self, moved);
    window->installEventFilter(self);
  }
}

}  // namespace

void PageFocusReturn::follow(QQuickWindow* window) {
  followWindow(this, window_, window, [this] { focusMoved(); });
}

bool PageFocusReturn::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (!isPersonsInput(type) || watched != window_.data()) return false;
  if (type == QEvent::MouseButtonPress || type == QEvent::TouchBegin) {
    pressedSinceLeft_ = true;
    for (auto& entry : left_) entry.second.pressedSince = true;
    // The control of the shown page under the press: the deepest one Tab reaches.
    pressedNames_.clear();
    if (type == QEvent::MouseButtonPress && pages_ && pages_->isVisible()) {
      const QPointF scene = static_cast<QMouseEvent*>(event)->scenePosition();
      QQuickItem* control = nullptr;
      for (QQuickItem* at = pages_.data(); at != nullptr;) {
        if (at != pages_.data() && at->activeFocusOnTab() && at->isEnabled()) control = at;
        const QPointF local = at->mapFromScene(scene);
        at = at->childAt(local.x(), local.y());
      }
      if (control != nullptr) pressedNames_ = namesOf(control);
    }
  }
  // A key acts where the keyboard is, not where the pointer was.
  if (type == QEvent::KeyPress) pressedNames_.clear();
  // The person moves the keyboard themselves.
  if (type == QEvent::MouseButtonPress || type == QEvent::TouchBegin || type == QEvent::KeyPress) awaitFirst(false);
  return false;
}

void PageFocusReturn::focusMoved() {
  // The awaited control, once the page shown again has it (a turn later: the keyboard also moves
  // as pages are torn down, when nothing of them may be read).
  if (!awaited_.isEmpty()) QTimer::singleShot(0, this, [this] { giveBack(); });
  QQuickItem* focus = platform::keyboardItem(window_);
  if (focus == nullptr || !pages_ || !lies(focus, pages_) || !takesKeys(focus)) return;
  // A stop the keyboard rests on meanwhile (the page's Back, while the row that had it is disabled
  // for the work that opens the next page) is not where the page was left.
  if (focus == platform::FocusLanding::install().handingOff()) return;
  focusNames_ = namesOf(focus);
  pressedNames_.clear();
}

QStringList PageFocusReturn::namesOf(QQuickItem* item) const {
  QStringList names;
  for (QQuickItem* at = item; at != nullptr && at != pages_; at = at->parentItem()) {
    if (at->objectName().isEmpty()) continue;
    names.append(at->objectName());
    // A row of a list: should it leave the list while the page is away, the row in its place
    // (the next one, else the previous one) takes the keyboard back, not the list's first row.
    for (QQuickItem* other : platform::rowsInPlaceOf(at)) {
      if (!other->objectName().isEmpty() && firstTabbable(other) != nullptr) names.append(other->objectName());
    }
  }
  return names;
}

void PageFocusReturn::pageMade() {
  if (!pages_ || !window_) return;
  if (!awaited_.isEmpty()) {
    if (giveBack()) return;
    // The page is whole and what led on from it cannot take the keyboard (a button disabled
    // again as the page is made anew): its first control does.
    awaited_.clear();
  }
  awaitFirst(false);
  if (!giveFirst()) {
    // The page is made with no control yet (its view model fills it a moment later): its first
    // control takes the keyboard as it comes, unless the person moves it first.
    awaitFirst(true);
  }
}

void FirstControlAwait::set(QObject* owner, QQuickWindow* window, bool awaits, std::function<bool()> gives) {
  if (awaits == awaiting_) return;
  awaiting_ = awaits;
  platform::FocusLanding::install().awaitControl(owner, awaits);
  QObject::disconnect(frameFollower_);
  if (!awaits || window == nullptr) return;
  since_.start();
  frameFollower_ = QObject::connect(window, &QQuickWindow::afterAnimating, owner,
                                    [this, owner, window, gives = std::move(gives)] {
                                      if (since_.elapsed() > kLimit.count() || gives()) set(owner, window, false, {});
                                    });
}

void PageFocusReturn::awaitFirst(bool awaits) {
  firstControl_.set(this, window_.data(), awaits, [this] { return giveFirst(); });
}

bool PageFocusReturn::giveFirst() {
  if (!pages_ || !window_) return true;
  QQuickWindow* window = window_.data();
  QQuickItem* layer = platform::FocusChain::layer(window);
  QQuickItem* focus = platform::keyboardItem(window);
  // The keyboard in the layer that shows the pages (a sheet), and not on a control of the page.
  if (layer == nullptr || layer == window->contentItem() || !lies(pages_, layer)) return true;
  if (focus != nullptr && !lies(focus, layer)) return true;
  if (focus != nullptr && lies(focus, pages_) && platform::FocusChain::isOnAControl(focus)) return true;
  // The layer's first focus when it is in the page, else the page's first stop.
  QQuickItem* first = platform::FocusChain::firstFocus(window);
  if (first == nullptr || !lies(first, pages_)) first = firstStopIn(window, pages_);
  if (first == nullptr) return false;
  first->forceActiveFocus(Qt::OtherFocusReason);
  return true;
}

bool PageFocusReturn::giveBack() {
  if (awaited_.isEmpty() || !pages_) return false;
  QQuickItem* control = nullptr;
  for (const QString& name : awaited_) {
    std::vector<QQuickItem*> named;
    shownNamed(pages_, name, named);
    if (named.size() != 1) continue;
    control = firstTabbable(named.front());
    break;
  }
  if (control == nullptr) return false;
  awaited_.clear();
  if (!control->hasActiveFocus()) control->forceActiveFocus(Qt::OtherFocusReason);
  // In view (the page made anew shows its top), also once the frame it is laid out in is shown.
  if (control->hasActiveFocus()) {
    platform::FocusChain::reveal(control);
    if (QQuickWindow* window = control->window()) {
      auto once = std::make_shared<QMetaObject::Connection>();
      *once = connect(window, &QQuickWindow::frameSwapped, control, [once, control = QPointer<QQuickItem>(control)] {
        QObject::disconnect(*once);
        if (control && control->hasActiveFocus()) platform::FocusChain::reveal(control);
      });
    }
  }
  if (!pressedSinceLeft_ && control->hasActiveFocus()) Q_EMIT platform::KeyboardReturns::shared().returnedFromKeys(control);
  return true;
}

void LeadBackOnClose::setPopup(QObject* popup) {
  if (popup_ == popup) return;
  if (popup_) disconnect(popup_, nullptr, this, nullptr);
  popup_ = popup;
  if (popup != nullptr && popup->metaObject()->indexOfSignal("closed()") >= 0) {
    connect(popup, SIGNAL(closed()), this, SLOT(popupClosed()));
  }
  Q_EMIT changed();
}

void LeadBackOnClose::setWithin(QQuickItem* within) {
  if (within_ == within) return;
  if (within_) disconnect(within_, nullptr, this, nullptr);
  within_ = within;
  if (within != nullptr) {
    const auto follow = [this](QQuickWindow* window) {
      if (window_ == window) return;
      if (window_) window_->removeEventFilter(this);
      window_ = window;
      if (window != nullptr) window->installEventFilter(this);
    };
    connect(within, &QQuickItem::windowChanged, this, follow);
    follow(within->window());
  }
  Q_EMIT changed();
}

bool LeadBackOnClose::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_.data() && isPersonsInput(event->type())) keys_ = event->type() == QEvent::KeyPress;
  return false;
}

void LeadBackOnClose::popupClosed() {
  const QString name = std::exchange(ledBackTo(), QString());
  if (name.isEmpty() || !within_) return;
  // A turn later: the sheet gives the keyboard back to what opened it as it closes.
  QTimer::singleShot(0, this, [this, name] {
    if (!within_) return;
    std::vector<QQuickItem*> named;
    shownNamed(within_, name, named);
    QQuickItem* control = named.size() == 1 ? firstTabbable(named.front()) : nullptr;
    if (control == nullptr) return;
    control->forceActiveFocus(Qt::OtherFocusReason);
    if (!control->hasActiveFocus()) return;
    platform::FocusChain::reveal(control);
    if (keys_) Q_EMIT platform::KeyboardReturns::shared().returnedFromKeys(control);
  });
}

void KeyboardBackOnClose::setHolder(QQuickItem* holder) {
  if (holder_ == holder) return;
  const bool held = holds_;
  if (holder_) disconnect(holder_, nullptr, this, nullptr);
  went_ = holder_;
  holder_ = holder;
  holds_ = false;
  if (holder != nullptr) {
    layer_ = platform::keyLayerOf(holder);
    // A page that comes is opened anew: what opened it is found as it takes the keyboard.
    if (takesKeyboard_) before_ = nullptr;
    follow(holder->window());
    connect(holder, &QQuickItem::windowChanged, this, [this](QQuickWindow* window) {
      if (window != nullptr) follow(window);
    });
    connect(holder, &QQuickItem::visibleChanged, this, [this] {
      if (holder_ && !holder_->isVisible() && holds_) {
        went_ = holder_;
        gone();
      }
    });
    focusMoved();
    if (takesKeyboard_) {
      // Once the page is whole.
      QTimer::singleShot(0, this, [this] {
        if (!take()) awaitFirst(true);
      });
    }
  } else {
    awaitFirst(false);
    if (held) gone();
  }
  Q_EMIT holderChanged();
}

void KeyboardBackOnClose::setTakesKeyboard(bool takes) {
  if (takesKeyboard_ == takes) return;
  takesKeyboard_ = takes;
  Q_EMIT holderChanged();
}

bool KeyboardBackOnClose::take() {
  QQuickWindow* window = window_.data();
  if (!holder_ || window == nullptr || !holder_->isVisible()) return true;
  QQuickItem* focus = platform::keyboardItem(window);
  // A layer holds the keyboard, or it rests on a control of the page already (its own field).
  if (inAnotherLayer(focus, layer_) || hasAnotherModalLayer(window, layer_)) return true;
  if (focus != nullptr && lies(focus, holder_) && platform::FocusChain::isOnAControl(focus)) return true;
  QQuickItem* first = firstStopIn(window, holder_);
  if (first == nullptr) return false;
  first->forceActiveFocus(Qt::OtherFocusReason);
  if (keys_ && first->hasActiveFocus()) Q_EMIT platform::KeyboardReturns::shared().returnedFromKeys(first);
  return true;
}

void KeyboardBackOnClose::awaitFirst(bool awaits) {
  firstControl_.set(this, window_.data(), awaits, [this] { return take(); });
}

void KeyboardBackOnClose::follow(QQuickWindow* window) {
  followWindow(this, window_, window, [this] { focusMoved(); });
}

bool KeyboardBackOnClose::eventFilter(QObject* watched, QEvent* event) {
  if (!isPersonsInput(event->type())) return false;
  if (watched == window_.data() && !inputThisTurn_) {
    inputThisTurn_ = true;
    QTimer::singleShot(0, this, [this] { inputThisTurn_ = false; });
  }
  if (watched == window_.data() && event->type() == QEvent::KeyPress) {
    keys_ = true;
    // The person moves the keyboard themselves.
    awaitFirst(false);
  }
  if (watched == window_.data() && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::TouchBegin)) {
    keys_ = false;
    awaitFirst(false);
    pressed_ = true;
    // A press chooses where the keyboard goes: no return waits on the layers any more.
    awaitingLayers_ = false;
    returning_ = nullptr;
  }
  return false;
}

void KeyboardBackOnClose::focusMoved() {
  QQuickItem* focus = platform::keyboardItem(window_);
  if (awaitingLayers_) QTimer::singleShot(0, this, [this] { giveBack(); });
  // In a menu, an alert or a sheet opened over the card's own layer (the window's content, or the
  // sheet the card is part of): the keyboard has not left the card (or its outside) for it.
  if (inAnotherLayer(focus, layer_)) return;
  const bool inCard = focus != nullptr && holder_ && lies(focus, holder_) && holder_->isVisible();
  if (inCard) {
    if (!holds_) {
      // A page over what opened it goes back there however often the keyboard leaves it for the
      // rest of the window (the sidebar beside it) and comes in again: what opened it is covered,
      // no place the keyboard passed on its way in.
      if (!takesKeyboard_ || !before_) before_ = outside_;
      pressed_ = false;
    }
    holds_ = true;
    return;
  }
  const bool onAControl = focus != nullptr && window_ && focus != window_->contentItem() && takesKeys(focus);
  // Fallen out of the card onto no control as the card goes: still the card's to give back.
  if (!onAControl) return;
  // Given up by the card to a control outside it by code (the home's bar made anew as the card
  // goes takes it back): a reader's hand-off, as what closed the card may move it on a moment
  // later (the bar given way to a card of the family's host).
  if (holds_ && !inputThisTurn_ && window_)
    platform::FocusLanding::install().holdWayBack(layer_ ? layer_.data() : window_->contentItem());
  holds_ = false;
  outside_ = focus;
}

void KeyboardBackOnClose::gone() {
  holds_ = false;
  returning_ = before_;
  // Within a sheet, whose own rule moves a keyboard left on no control to the sheet's first stop a
  // turn later: back at once as well.
  if (layer_) giveBack();
  QTimer::singleShot(0, this, [this] { giveBack(); });
}

void KeyboardBackOnClose::giveBack() {
  awaitingLayers_ = false;
  QPointer<QQuickItem> back = returning_;
  QQuickWindow* target = window_.data();
  if (!target || !back || back->window() != target || !back->isVisible() || !back->isEnabled()) {
    returning_ = nullptr;
    return;
  }
  QQuickItem* focus = platform::keyboardItem(target);
  // A layer opened from the card still stands (the alert that deleted its chat, on its way out):
  // once it has given the keyboard up. The sheet the card lies in is no such layer.
  if (inAnotherLayer(focus, layer_) || hasAnotherModalLayer(target, layer_)) {
    awaitingLayers_ = true;
    return;
  }
  returning_ = nullptr;
  // A control outside the card that went has it already (put there by what closed the card).
  if (focus != nullptr && focus != target->contentItem() && !(went_ && lies(focus, went_)) &&
      platform::FocusChain::isOnAControl(focus))
    return;
  back->forceActiveFocus(Qt::OtherFocusReason);
  if (!pressed_ && back && back->hasActiveFocus()) Q_EMIT platform::KeyboardReturns::shared().returnedFromKeys(back.data());
}

}  // namespace vorla::app
