#include "app/shell/window/composer_key_hold.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QQuickItem>

#include <algorithm>
#include <utility>

#include "app/chat/chat_view_model.hpp"
#include "app/shell/mac_sheet_notices.hpp"
#include "platform/qt/main_thread_guard.hpp"
#include "platform/qt/quick/key_hub.hpp"
#include "platform/qt/quick/engine_items.hpp"

namespace vorla::app {

using platform::FocusKind;

namespace {

// Whether the desktop's input context composes for `item` (Qt asks the focus object the same).
bool acceptsInputMethods(QQuickItem* item) {
  return item != nullptr && item->flags().testFlag(QQuickItem::ItemAcceptsInputMethod) &&
         item->inputMethodQuery(Qt::ImEnabled).toBool();
}

}  // namespace

ComposerKeyHold::ComposerKeyHold(QQuickWindow* window, std::function<chat::ChatViewModel*()> chat)
    : QObject(window), window_(window), windowObject_(window), chatOf_(std::move(chat)) {
  rest_ = new QQuickItem(window->contentItem());
  rest_->setObjectName(QStringLiteral("composerKeyHoldRest"));
  rest_->setFlag(QQuickItem::ItemAcceptsInputMethod, true);
  bound_.setSingleShot(true);
  bound_.setInterval(kBound);
  connect(&bound_, &QTimer::timeout, this, [this] {
    if (waitsForPopup_) {
      stopWaitingForPopup();
    } else {
      scheduleRelease(true);
    }
  });
  watches_.push_back(connect(window, &QQuickWindow::activeFocusItemChanged, this, &ComposerKeyHold::focusMoved));
  watches_.push_back(connect(window, &QWindow::activeChanged, this, [this] {
    if (!window_ || window_->isActive()) return;
    stopWaitingForPopup();
    if (armed_) scheduleRelease(true);
  }));
  watches_.push_back(connect(&MacSheetNotices::shared(), &MacSheetNotices::sheetWillBegin, this, [this] {
    stopWaitingForPopup();
    if (armed_) scheduleRelease(true);
  }));
}

ComposerKeyHold::~ComposerKeyHold() {
  for (const auto& watch : watches_) disconnect(watch);
  if (armed_) QCoreApplication::instance()->removeEventFilter(this);
}

// Whether the keyboard is with something a person types into: a composer that stays, another
// text field, or whatever has it in a sheet or popup in front.
bool ComposerKeyHold::mayType() const {
  if (!window_) return true;
  const platform::KeyFocus focus = platform::keyFocusOf(window_);
  if (focus.kind == FocusKind::Composer) return composerStays();
  if (focus.kind == FocusKind::EditableText) return true;
  return platform::keyLayerOf(window_->activeFocusItem()) != nullptr;
}

// Whether the composer that has the keyboard stays: not one of a screen on its way out (a chat
// card closing), which leaves the keyboard to the composer in front as it goes.
bool ComposerKeyHold::composerStays() const {
  for (QQuickItem* at = window_->activeFocusItem(); at != nullptr; at = at->parentItem()) {
    const QVariant can = at->property("canTakeKeyboard");
    if (can.isValid()) return can.toBool();
  }
  return true;
}

bool ComposerKeyHold::awaitsNewChat() const { return chat_ && chat_->isAwaitingNewChat(); }

bool ComposerKeyHold::showsInputBar() const { return chat_ && chat_->macShownInputBars() > 0; }

bool ComposerKeyHold::showsANewChat() const {
  return chat_ && chat_->uiState().rest().isNewChat && !chat_->uiState().rest().conversationId;
}

void ComposerKeyHold::arm() {
  if (!window_ || armed_) return;
  // A request while one waits for a popup: this one decides.
  waitsForPopup_ = false;
  bound_.stop();
  chat_ = chatOf_ ? chatOf_() : nullptr;
  if (!awaitsNewChat() && mayType()) return;
  // No composer is coming (a card stands in the bar's place): keys go where they always go.
  if (!showsInputBar()) {
    if (chat_) chat_->stopAwaitingNewChat();
    chat_ = nullptr;
    return;
  }
  // A sheet or popup has the keyboard: keys go there. A menu whose entry asked for the new chat
  // gives the keyboard back as it closes, maybe before the new chat shows: the hold arms then,
  // unless the new chat has shown meanwhile or the bound has passed.
  if (platform::keyLayerOf(window_->activeFocusItem()) != nullptr) {
    waitsForPopup_ = true;
    bound_.start();
    return;
  }
  armNow();
  // The request's own turn (a click's, a key's): the next key may follow at once.
  restKeyboardNow();
}

void ComposerKeyHold::armNow() {
  armed_ = true;
  shownWatch_ = connect(chat_, &chat::ChatViewModel::newChatShown, this, &ComposerKeyHold::newChatShown);
  bound_.start();
  // Installed last, asked first: before the key rules of the application's key hub.
  QCoreApplication::instance()->installEventFilter(this);
}

void ComposerKeyHold::restKeyboard() {
  // A turn later: never inside the focus change that called for it (an item on its way out).
  if (restScheduled_) return;
  restScheduled_ = true;
  QTimer::singleShot(0, this, [this] {
    restScheduled_ = false;
    platform::runGuarded([this] { restKeyboardNow(); });
  });
}

void ComposerKeyHold::restKeyboardNow() {
  if (!armed_ || abandoned_ || releaseScheduled_ || !window_) return;
  // Only in the window that has the keyboard: another (the launcher's, say) has no focus item
  // here to go back to. Once this one is activated, its focus item moves and the rest comes then.
  if (!window_->isActive()) return;
  QQuickItem* focus = window_->activeFocusItem();
  if (focus != nullptr && focus == rest_) return;
  // A field (a composer, on its way out or not) composes itself, and what it is sent is held;
  // a sheet or popup is where typing goes.
  if (acceptsInputMethods(focus) || platform::keyLayerOf(focus) != nullptr) return;
  if (!rest_) return;
  restFrom_ = focus;
  rest_->forceActiveFocus(Qt::OtherFocusReason);
}

void ComposerKeyHold::endRest() {
  QQuickItem* rest = rest_;
  const QPointer<QQuickItem> from = std::exchange(restFrom_, nullptr);
  if (rest == nullptr) return;
  if (rest->hasFocus() && window_) {
    // Nothing took the keyboard from it: back where it was, or to the window's content.
    if (from && from->window() == window_ && from->isVisible() && from->isEnabled()) {
      from->forceActiveFocus(Qt::OtherFocusReason);
    } else {
      window_->contentItem()->forceActiveFocus(Qt::OtherFocusReason);
    }
  }
  rest->setFocus(false);
}

void ComposerKeyHold::newChatShown() {
  if (!armed_) return;
  // Now for its composer to take the keyboard.
  bound_.start();
  if (mayType()) scheduleRelease();
}

// The keyboard went to something that takes typing: to a composer once the new chat shows (it
// holds the keyboard for the new chat), or into a sheet, popup or another field (the hold ends).
void ComposerKeyHold::focusMoved() {
  if (waitsForPopup_) {
    if (!window_ || platform::keyLayerOf(window_->activeFocusItem()) != nullptr) return;
    if (awaitsNewChat() && showsInputBar()) {
      waitsForPopup_ = false;
      armNow();
      restKeyboard();
    } else {
      stopWaitingForPopup();
    }
    return;
  }
  if (!armed_) return;
  if (!mayType()) {
    restKeyboard();
    return;
  }
  if (awaitsNewChat() && platform::keyFocusOf(window_).kind == FocusKind::Composer) return;
  scheduleRelease();
}

void ComposerKeyHold::scheduleRelease(bool abandon) {
  abandoned_ = abandoned_ || abandon;
  if (releaseScheduled_) return;
  releaseScheduled_ = true;
  // A turn later: the composer that took the keyboard shows its owner's text first, and a click
  // has been handled.
  QTimer::singleShot(0, this, [this] { platform::runGuarded([this] { release(); }); });
}

bool ComposerKeyHold::eventFilter(QObject* watched, QEvent* event) {
  if (!armed_) return false;
  if (event->type() == QEvent::InputMethod) {
    // Sent by the desktop's input context to the focus object, an item of the window.
    QQuickItem* item = platform::applicationItem(watched);
    if (item == nullptr || !window_ || item->window() != window_) return false;
    if (!releaseScheduled_ && !awaitsNewChat() && mayType()) return false;
    held_.emplace_back(event->clone());
    return true;
  }
  // Compared as objects: the window may be on its way out, past its own destructor.
  if (watched != windowObject_) return false;
  switch (event->type()) {
    case QEvent::KeyPress: {
      if (!releaseScheduled_ && !awaitsNewChat() && mayType()) return false;
      auto* key = static_cast<QKeyEvent*>(event);
      heldPresses_.push_back(key->key());
      held_.emplace_back(key->clone());
      return true;
    }
    case QEvent::KeyRelease: {
      auto* key = static_cast<QKeyEvent*>(event);
      const auto press = std::find(heldPresses_.begin(), heldPresses_.end(), key->key());
      if (press == heldPresses_.end()) return false;
      heldPresses_.erase(press);
      held_.emplace_back(key->clone());
      return true;
    }
    case QEvent::MouseButtonPress:
      // The click is the window's as ever; once it has been handled the hold ends.
      scheduleRelease(true);
      return false;
    default:
      return false;
  }
}

void ComposerKeyHold::release() {
  releaseScheduled_ = false;
  if (!armed_ || !window_) return;
  const platform::KeyFocus focus = platform::keyFocusOf(window_);
  // The composer of the new chat, or, once no new chat is coming, of a new chat already shown
  // (what was typed goes into its draft, as it would have without the hold).
  const bool composerHolds = focus.kind == FocusKind::Composer && composerStays();
  const bool intoComposer = composerHolds && (!awaitsNewChat() || (abandoned_ && showsANewChat()));
  if (!intoComposer && !abandoned_) {
    // Still on the way (the new chat has not shown, or the keyboard is between composers),
    // unless another field, a sheet or a popup took the keyboard.
    const bool elsewhere = focus.kind == FocusKind::EditableText ||
                           platform::keyLayerOf(window_->activeFocusItem()) != nullptr;
    if (!elsewhere) return;
  }
  std::vector<std::unique_ptr<QEvent>> held = std::exchange(held_, {});
  end();
  // Anywhere but the new chat's composer, what was typed for it is dropped.
  if (!intoComposer) return;
  for (const auto& event : held) {
    if (!window_) return;
    if (event->type() == QEvent::InputMethod) {
      // To the focus object, as the input context sends it.
      if (QQuickItem* focus = window_->activeFocusItem()) QCoreApplication::sendEvent(focus, event.get());
    } else {
      QCoreApplication::sendEvent(window_, event.get());
    }
  }
}

void ComposerKeyHold::stopWaitingForPopup() {
  if (!waitsForPopup_) return;
  waitsForPopup_ = false;
  bound_.stop();
  if (chat_) chat_->stopAwaitingNewChat();
  chat_ = nullptr;
}

void ComposerKeyHold::end() {
  armed_ = false;
  abandoned_ = false;
  endRest();
  bound_.stop();
  disconnect(shownWatch_);
  if (chat_) chat_->stopAwaitingNewChat();
  chat_ = nullptr;
  heldPresses_.clear();
  QCoreApplication::instance()->removeEventFilter(this);
}

}  // namespace vorla::app
